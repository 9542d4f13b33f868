#pragma once

// Theme files: TOML in the tool's themes folder, naming a base with `extends` and overriding colours.

#include <core/theme/theme.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core::theme {

struct ThemeError {
    enum class Kind { NotFound, ReadFailed, Invalid, UnknownBase, EmptyList, Cycle };
    Kind kind;
    std::string payload;

    // "no theme named 'x'", "could not read theme file: …", "invalid theme file: …",
    // "extends = \"x\", but no such theme exists", "tab_palette must not be empty",
    // "extends forms a cycle: a -> b -> a"
    std::string text() const;
    friend bool operator==(const ThemeError&, const ThemeError&) = default;
};

struct AnsiFile {
    std::optional<Color> black, red, green, yellow, blue, magenta, cyan, white;
};

struct SyntaxFile {
    std::optional<Color> comment, string, number, mnemonic, illegal_mnemonic, directive, label;
};

struct ThemeFile {
    std::optional<std::string> name;
    std::optional<std::string> extends;
    std::optional<Color> bg, surface, surface_2, border, fg, muted, scrim, accent, accent_2, accent_3, danger,
        attention, ok, cursor, selection, boundary_ok, boundary_err, boundary_neutral;
    std::optional<std::vector<Color>> tab_palette;
    std::optional<std::vector<Color>> group_colors;
    std::optional<AnsiFile> ansi;
    std::optional<AnsiFile> ansi_bright;
    std::optional<SyntaxFile> syntax;

    // Strict: unknown keys, wrong types and bad colours fail with the reader's one-line message
    // ("line 3, column 1: unknown field `acent`, expected one of …").
    static std::expected<ThemeFile, std::string> parse(std::string_view text);

    // The theme on top of the file's base; `chain` holds the names already on the extends chain.
    std::expected<Theme, ThemeError> resolve_chained(const std::filesystem::path& folder,
                                                     const std::vector<std::string>& chain) const;
};

} // namespace core::theme
