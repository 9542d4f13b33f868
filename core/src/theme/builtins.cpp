/*
 * Turns the embedded theme files into Theme values and hands out copies of them. The first request
 * for any built-in parses all nine files into one static table, which later calls only read. The
 * files go through ThemeFile::parse, but each field is then required rather than inherited, and a
 * gap ends in fatal. The named accessors pick a theme by position, builtin() by the name written
 * inside the file.
 */
#include <core/fatal.hpp>
#include <core/theme/theme.hpp>
#include <core/theme/theme_file.hpp>

#include "theme/builtin_files.hpp"

#include <array>
#include <string>

namespace core::theme {
namespace {

// The files under core/themes/, in lookup order.
constexpr std::array<std::string_view, 9> builtin_file_names{
    "neon-retro.toml", "cyberpunk.toml", "amber.toml",         "green.toml",        "typewriter.toml",
    "c64.toml",        "workbench.toml", "workbench-3.3.toml", "workbench-1.2.toml"};

// The dereference relies on fatal not returning. T is deduced, so one check serves colours,
// strings, lists and nested tables.
template <class T> const T& builtin_field(const std::optional<T>& field) {
    if (!field)
        fatal("a built-in theme file leaves out a colour");
    return *field;
}

// Serves both the normal and the bright palette. The values are placed by position, so their order
// has to match the members of Ansi.
Ansi builtin_ansi(const std::optional<AnsiFile>& file) {
    const AnsiFile& a = builtin_field(file);
    return Ansi{builtin_field(a.black), builtin_field(a.red),     builtin_field(a.green), builtin_field(a.yellow),
                builtin_field(a.blue),  builtin_field(a.magenta), builtin_field(a.cyan),  builtin_field(a.white)};
}

// A built-in names every colour itself, so it needs no base to fill from.
Theme builtin_from_file(std::string_view file_name) {
    // The file is parsed but not resolved, so the derivations in resolve_chained do not apply: a
    // missing cursor is fatal here, not taken from accent.
    auto parsed = ThemeFile::parse(builtin_theme_file(file_name));
    if (!parsed)
        fatal("a built-in theme file does not parse");
    const ThemeFile& f = *parsed;
    const SyntaxFile& s = builtin_field(f.syntax);
    Theme theme;
    theme.name = builtin_field(f.name);
    theme.bg = builtin_field(f.bg);
    theme.surface = builtin_field(f.surface);
    theme.surface_2 = builtin_field(f.surface_2);
    theme.border = builtin_field(f.border);
    theme.fg = builtin_field(f.fg);
    theme.muted = builtin_field(f.muted);
    theme.scrim = builtin_field(f.scrim);
    theme.accent = builtin_field(f.accent);
    theme.accent_2 = builtin_field(f.accent_2);
    theme.accent_3 = builtin_field(f.accent_3);
    theme.danger = builtin_field(f.danger);
    theme.attention = builtin_field(f.attention);
    theme.ok = builtin_field(f.ok);
    theme.cursor = builtin_field(f.cursor);
    theme.selection = builtin_field(f.selection);
    theme.boundary_ok = builtin_field(f.boundary_ok);
    theme.boundary_err = builtin_field(f.boundary_err);
    theme.boundary_neutral = builtin_field(f.boundary_neutral);
    theme.ansi = builtin_ansi(f.ansi);
    theme.ansi_bright = builtin_ansi(f.ansi_bright);
    theme.syntax = Syntax{builtin_field(s.comment),  builtin_field(s.string),           builtin_field(s.number),
                          builtin_field(s.mnemonic), builtin_field(s.illegal_mnemonic), builtin_field(s.directive),
                          builtin_field(s.label)};
    theme.tab_palette = builtin_field(f.tab_palette);
    theme.group_colors = builtin_field(f.group_colors);
    return theme;
}

// Read once, the first time any built-in is asked for.
const std::vector<Theme>& builtin_table() {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for it.
    static const std::vector<Theme> table = [] {
        std::vector<Theme> themes;
        for (std::string_view name : builtin_file_names) {
            themes.push_back(builtin_from_file(name));
        }
        return themes;
    }();
    return table;
}

} // namespace

Theme Theme::neon_retro() {
    // The index is the position in builtin_file_names, so a change of order there has to be
    // repeated in these accessors: 0 is neon-retro.toml, 8 is workbench-1.2.toml.
    return builtin_table()[0];
}

Theme Theme::cyberpunk() {
    return builtin_table()[1];
}

Theme Theme::amber() {
    return builtin_table()[2];
}

Theme Theme::green() {
    return builtin_table()[3];
}

Theme Theme::typewriter() {
    return builtin_table()[4];
}

Theme Theme::c64() {
    return builtin_table()[5];
}

Theme Theme::workbench() {
    return builtin_table()[6];
}

Theme Theme::workbench_33() {
    return builtin_table()[7];
}

Theme Theme::workbench_12() {
    return builtin_table()[8];
}

std::vector<Theme> Theme::builtins() {
    return builtin_table();
}

std::optional<Theme> Theme::builtin(std::string_view name) {
    for (const Theme& theme : builtin_table()) {
        // The match is exact and case-sensitive, against the name field of the parsed file.
        if (theme.name == name) {
            return theme;
        }
    }
    return std::nullopt;
}

} // namespace core::theme
