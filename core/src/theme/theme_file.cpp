/*
 * Reads a user theme from TOML and lays it over a base theme. ThemeFile::parse fills optional
 * fields, so a key left out stays distinguishable from one that is set, and stops at the first
 * error with its line and column. resolve_chained then starts from the base named by extends,
 * copies what the file sets, and derives further colours from the keys set in this same file.
 * Tables of member pointers drive both halves, so one row covers reading a colour and applying it.
 * A base that is not built in is loaded through load_from_chained, which comes back here with a
 * longer chain.
 */
#include <core/json/error.hpp>
#include <core/try.hpp>
#include <core/theme/hex.hpp>
#include <core/theme/theme_file.hpp>
#include <core/theme/themes.hpp>

#include "theme/toml_bounds.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <functional>

namespace core::theme {
namespace {

// Ties a key in the file to the optional slot parse fills and to the Theme member resolve_chained
// writes.
struct ColorKey {
    std::string_view key;
    std::optional<Color> ThemeFile::*file;
    Color Theme::*theme;
};

// A new interface colour needs a row here, or parse rejects its key as unknown. The order of the
// rows is also the order in which unknown_key passes on the accepted names.
constexpr ColorKey interface_keys[] = {
    {"bg", &ThemeFile::bg, &Theme::bg},
    {"surface", &ThemeFile::surface, &Theme::surface},
    {"surface_2", &ThemeFile::surface_2, &Theme::surface_2},
    {"border", &ThemeFile::border, &Theme::border},
    {"fg", &ThemeFile::fg, &Theme::fg},
    {"muted", &ThemeFile::muted, &Theme::muted},
    {"scrim", &ThemeFile::scrim, &Theme::scrim},
    {"accent", &ThemeFile::accent, &Theme::accent},
    {"accent_2", &ThemeFile::accent_2, &Theme::accent_2},
    {"accent_3", &ThemeFile::accent_3, &Theme::accent_3},
    {"danger", &ThemeFile::danger, &Theme::danger},
    {"attention", &ThemeFile::attention, &Theme::attention},
    {"ok", &ThemeFile::ok, &Theme::ok},
    {"cursor", &ThemeFile::cursor, &Theme::cursor},
    {"selection", &ThemeFile::selection, &Theme::selection},
    {"boundary_ok", &ThemeFile::boundary_ok, &Theme::boundary_ok},
    {"boundary_err", &ThemeFile::boundary_err, &Theme::boundary_err},
    {"boundary_neutral", &ThemeFile::boundary_neutral, &Theme::boundary_neutral},
};

// The same pairing for one palette; the rows serve both ansi and ansi_bright.
struct AnsiKey {
    std::string_view key;
    std::optional<Color> AnsiFile::*file;
    Color Ansi::*theme;
};

constexpr AnsiKey ansi_keys[] = {
    {"black", &AnsiFile::black, &Ansi::black}, {"red", &AnsiFile::red, &Ansi::red},
    {"green", &AnsiFile::green, &Ansi::green}, {"yellow", &AnsiFile::yellow, &Ansi::yellow},
    {"blue", &AnsiFile::blue, &Ansi::blue},    {"magenta", &AnsiFile::magenta, &Ansi::magenta},
    {"cyan", &AnsiFile::cyan, &Ansi::cyan},    {"white", &AnsiFile::white, &Ansi::white},
};

// A syntax slot with the interface key it follows when the file leaves the slot out.
struct SyntaxKey {
    std::string_view key;
    std::optional<Color> SyntaxFile::*file;
    Color Syntax::*theme;
    std::optional<Color> ThemeFile::*source;
};

constexpr SyntaxKey syntax_keys[] = {
    {"comment", &SyntaxFile::comment, &Syntax::comment, &ThemeFile::muted},
    {"string", &SyntaxFile::string, &Syntax::string, &ThemeFile::ok},
    {"number", &SyntaxFile::number, &Syntax::number, &ThemeFile::accent_3},
    {"mnemonic", &SyntaxFile::mnemonic, &Syntax::mnemonic, &ThemeFile::accent},
    {"illegal_mnemonic", &SyntaxFile::illegal_mnemonic, &Syntax::illegal_mnemonic, &ThemeFile::danger},
    {"directive", &SyntaxFile::directive, &Syntax::directive, &ThemeFile::accent_2},
    {"label", &SyntaxFile::label, &Syntax::label, &ThemeFile::fg},
};

using Failure = std::string;

Failure at(const toml::source_region& where, std::string_view message) {
    return fmt::format("line {}, column {}: {}", where.begin.line, where.begin.column, message);
}

std::string describe(const toml::node& node) {
    if (auto s = node.as_string()) {
        return json::describe_string(s->get());
    }
    if (auto i = node.as_integer()) {
        return json::describe_signed(i->get());
    }
    if (auto f = node.as_floating_point()) {
        return json::describe_float(f->get());
    }
    if (auto b = node.as_boolean()) {
        return json::describe_bool(b->get());
    }
    if (node.is_array()) {
        return "sequence";
    }
    if (node.is_table()) {
        return "map";
    }
    // The kinds tested above leave only TOML's date, time and date-time values.
    return "datetime";
}

Failure wrong_type(const toml::node& node, std::string_view expected) {
    return at(node.source(), json::invalid_type(describe(node), expected).message);
}

// Failures point at the value itself, whether it is no string or a string that hex::parse refuses.
std::expected<Color, Failure> read_color(const toml::node& node) {
    auto s = node.as_string();
    if (s == nullptr) {
        return std::unexpected(wrong_type(node, "a colour text like \"#2ee6d6\""));
    }
    auto color = hex::parse(s->get());
    if (!color) {
        return std::unexpected(at(node.source(), color.error().text()));
    }
    return *color;
}

std::expected<std::string, Failure> read_text(const toml::node& node) {
    auto s = node.as_string();
    if (s == nullptr) {
        return std::unexpected(wrong_type(node, "a string"));
    }
    return s->get();
}

std::expected<std::vector<Color>, Failure> read_colors(const toml::node& node) {
    auto array = node.as_array();
    if (array == nullptr) {
        return std::unexpected(wrong_type(node, "a sequence"));
    }
    std::vector<Color> colors;
    for (const toml::node& item : *array) {
        colors.push_back(TAMLORE_TRY(read_color(item)));
    }
    return colors;
}

// The table's entries in the order they stand in the file.
std::vector<std::pair<std::string_view, const toml::node*>> in_file_order(const toml::table& table) {
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    for (const auto& [key, node] : table) {
        entries.emplace_back(key.str(), &node);
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        const auto& pa = a.second->source().begin;
        const auto& pb = b.second->source().begin;
        // Line first, then column, for keys that share a line as in an inline table.
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// Finds where the key stands rather than its value, so that an unknown key is reported at its own
// name. The region of the table is the fallback, and the reference returned points into the table.
const toml::source_region& key_region(const toml::table& table, std::string_view name) {
    for (const auto& [key, node] : table) {
        if (key.str() == name) {
            return key.source();
        }
    }
    return table.source();
}

// Builds the error for a key that no row knows. The names offered run in the order before, rows,
// after, which lets parse add the keys it handles outside interface_keys.
template <class Keys>
Failure unknown_key(const toml::table& table, std::string_view key, const Keys& keys,
                    std::initializer_list<std::string_view> before = {},
                    std::initializer_list<std::string_view> after = {}) {
    std::vector<std::string_view> names(before);
    for (const auto& k : keys) {
        names.push_back(k.key);
    }
    names.insert(names.end(), after.begin(), after.end());
    return at(key_region(table, key), json::unknown_field(key, names).message);
}

std::expected<AnsiFile, Failure> read_ansi(const toml::node& node) {
    auto table = node.as_table();
    if (table == nullptr) {
        return std::unexpected(wrong_type(node, "struct AnsiFile"));
    }
    AnsiFile file;
    for (const auto& [key, value] : in_file_order(*table)) {
        // The key is looked up before its value is read, so an unknown key is reported even if its
        // value is no colour.
        auto slot = std::find_if(std::begin(ansi_keys), std::end(ansi_keys), [&](auto& k) { return k.key == key; });
        if (slot == std::end(ansi_keys)) {
            return std::unexpected(unknown_key(*table, key, ansi_keys));
        }
        auto c = TAMLORE_TRY(read_color(*value));
        // Slots without a key in the table stay empty, and resolve_chained leaves those colours as
        // the base has them.
        file.*(slot->file) = c;
    }
    return file;
}

std::expected<SyntaxFile, Failure> read_syntax(const toml::node& node) {
    auto table = node.as_table();
    if (table == nullptr) {
        return std::unexpected(wrong_type(node, "struct SyntaxFile"));
    }
    // Slots left empty here can still follow an interface colour in resolve_chained.
    SyntaxFile file;
    for (const auto& [key, value] : in_file_order(*table)) {
        auto slot = std::find_if(std::begin(syntax_keys), std::end(syntax_keys), [&](auto& k) { return k.key == key; });
        if (slot == std::end(syntax_keys)) {
            return std::unexpected(unknown_key(*table, key, syntax_keys));
        }
        auto c = TAMLORE_TRY(read_color(*value));
        file.*(slot->file) = c;
    }
    return file;
}

// Bridges a read function and an optional field: it returns the failure, or nothing once the value
// is stored. On failure the field keeps what it had.
template <class T, class F> std::optional<Failure> assign(std::optional<T>& into, F&& result) {
    if (!result) {
        return result.error();
    }
    into = std::move(*result);
    return std::nullopt;
}

} // namespace

std::expected<ThemeFile, std::string> ThemeFile::parse(std::string_view text) {
    // Runs before the TOML parser, so text beyond the bounds never reaches it.
    if (auto beyond = detail::beyond_toml_bounds(text)) {
        return std::unexpected(std::move(*beyond));
    }
    toml::table table;
    try {
        // toml++ reports a syntax error by throwing here; it is caught at once and turned into the
        // same form of message as the other failures.
        table = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return std::unexpected(at(e.source(), e.description()));
    }
    ThemeFile file;
    // The entries refer to the table above, while the values stored in file are copies, so the
    // result does not depend on the table.
    for (const auto& [key, value] : in_file_order(table)) {
        std::optional<Failure> failure;
        if (key == "name") {
            failure = assign(file.name, read_text(*value));
        } else if (key == "extends") {
            failure = assign(file.extends, read_text(*value));
        } else if (key == "tab_palette") {
            failure = assign(file.tab_palette, read_colors(*value));
        } else if (key == "group_colors") {
            failure = assign(file.group_colors, read_colors(*value));
        } else if (key == "ansi") {
            failure = assign(file.ansi, read_ansi(*value));
        } else if (key == "ansi_bright") {
            failure = assign(file.ansi_bright, read_ansi(*value));
        } else if (key == "syntax") {
            failure = assign(file.syntax, read_syntax(*value));
        } else {
            auto slot = std::find_if(std::begin(interface_keys), std::end(interface_keys),
                                     [&](auto& k) { return k.key == key; });
            if (slot == std::end(interface_keys)) {
                return std::unexpected(unknown_key(table, key, interface_keys, {"name", "extends"},
                                                   {"tab_palette", "group_colors", "ansi", "ansi_bright", "syntax"}));
            }
            failure = assign(file.*(slot->file), read_color(*value));
        }
        if (failure) {
            return std::unexpected(*failure);
        }
    }
    return file;
}

std::expected<Theme, ThemeError> ThemeFile::resolve_chained(const std::filesystem::path& folder,
                                                            const std::vector<std::string>& chain) const {
    // The order below matters: base first, then the colours set here, then what is derived from
    // them.
    Theme theme;
    if (!extends) {
        theme = Theme::neon_retro();
    } else if (auto builtin = Theme::builtin(*extends)) {
        theme = std::move(*builtin);
    } else {
        auto base = load_from_chained(folder, *extends, chain);
        if (!base) {
            // A cycle is passed on unchanged, so its message shows the full path. Any other
            // failure of the base is reported under the name given in extends.
            if (base.error().kind == ThemeError::Kind::Cycle) {
                return std::unexpected(base.error());
            }
            return std::unexpected(ThemeError{ThemeError::Kind::UnknownBase, *extends});
        }
        theme = std::move(*base);
    }
    if (name) {
        // Holds only when a file is resolved directly; load_from_chained afterwards sets the name
        // from the file's name.
        theme.name = *name;
    }
    for (const ColorKey& k : interface_keys) {
        if (this->*(k.file)) {
            theme.*(k.theme) = *(this->*(k.file));
        }
    }
    // Each row holds a colour's own key, its slot in the theme and the key it follows.
    const std::pair<std::optional<Color> ThemeFile::*, std::pair<Color Theme::*, std::optional<Color> ThemeFile::*>>
        derived[] = {{&ThemeFile::cursor, {&Theme::cursor, &ThemeFile::accent}},
                     {&ThemeFile::boundary_ok, {&Theme::boundary_ok, &ThemeFile::accent}},
                     {&ThemeFile::boundary_err, {&Theme::boundary_err, &ThemeFile::danger}},
                     {&ThemeFile::boundary_neutral, {&Theme::boundary_neutral, &ThemeFile::muted}}};
    for (const auto& [own, rule] : derived) {
        // Both tests look at this file, not at the base. If the base pins a cursor and this file
        // sets only accent, the cursor moves to the new accent; if neither key is set, the base's
        // cursor stays.
        if (!(this->*own) && this->*(rule.second)) {
            theme.*(rule.first) = *(this->*(rule.second));
        }
    }
    if (tab_palette) {
        // A key that is present but empty is an error, unlike a key left out, which keeps or
        // derives the palette.
        if (tab_palette->empty()) {
            return std::unexpected(ThemeError{ThemeError::Kind::EmptyList, "tab_palette"});
        }
        theme.tab_palette = *tab_palette;
    } else if (accent || accent_2 || accent_3) {
        // Reads the resolved accents, so the interface colours must already be copied. If only
        // accent is set, the other two come from the base.
        std::vector<Color> palette{theme.accent, theme.accent_2, theme.accent_3};
        // The colours after the third are kept: a base palette of eight stays at eight, and one of
        // two grows to three.
        for (std::size_t i = 3; i < theme.tab_palette.size(); ++i) {
            palette.push_back(theme.tab_palette[i]);
        }
        theme.tab_palette = std::move(palette);
    }
    if (group_colors) {
        if (group_colors->empty()) {
            return std::unexpected(ThemeError{ThemeError::Kind::EmptyList, "group_colors"});
        }
        theme.group_colors = *group_colors;
    }
    // The pairs hold pointers so that the loop writes into theme itself. The merge goes colour by
    // colour: an [ansi] table with only red leaves the base's other seven as they are.
    for (const auto& [file_part, theme_part] :
         {std::pair{&ansi, &theme.ansi}, std::pair{&ansi_bright, &theme.ansi_bright}}) {
        if (!*file_part) {
            continue;
        }
        for (const AnsiKey& k : ansi_keys) {
            if ((**file_part).*(k.file)) {
                (*theme_part).*(k.theme) = *((**file_part).*(k.file));
            }
        }
    }
    for (const SyntaxKey& k : syntax_keys) {
        // The slot's own key wins, then the interface key it follows if this file sets it, else
        // the base's colour stays. A file with only accent changes the mnemonic colour and no
        // other syntax slot.
        if (syntax && (*syntax).*(k.file)) {
            theme.syntax.*(k.theme) = *((*syntax).*(k.file));
        } else if (this->*(k.source)) {
            theme.syntax.*(k.theme) = *(this->*(k.source));
        }
    }
    return theme;
}

} // namespace core::theme
