#pragma once

// The fixed table of the nineteen languages the editor knows, and the lookups by id, by a script's #! line
// and by the names of shell start-up files.

#include "text/context/token.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace text::lang {

enum class RetroDialect : std::uint8_t {
    Asm6502 = 0,
    Asm45gs02 = 1,
    Acme6502 = 2,
    Asm68000 = 3,
    BasicV2 = 4,
    Basic65 = 5,
};

// How a language is coloured: an own tokenizer for a retro dialect, or a named tree-sitter grammar.
struct SyntaxEngine {
    enum class Kind : std::uint8_t { Retro, Grammar };
    Kind kind = Kind::Grammar;
    RetroDialect dialect = RetroDialect::Asm6502; // Retro only
    std::string_view grammar;                     // Grammar only

    static constexpr SyntaxEngine retro(RetroDialect d) { return {Kind::Retro, d, {}}; }
    static constexpr SyntaxEngine named_grammar(std::string_view name) { return {Kind::Grammar, {}, name}; }
    constexpr bool is_retro() const { return kind == Kind::Retro; }
};

// A built-in reference page: its Markdown is built on first request and kept.
struct CatalogPage {
    std::string_view title;
    const std::string& (*builder)() = nullptr;
    const std::string& body() const { return builder(); }
};

struct Hover {
    std::string title;
    std::vector<std::string> lines;
    friend bool operator==(const Hover&, const Hover&) = default;
};

using SniffFn = bool (*)(std::span<const std::string_view> lines);
using HoverFn = std::optional<Hover> (*)(context::TokenKind kind, std::string_view text);

struct Language {
    SyntaxEngine syntax;
    std::string_view id;
    std::string_view name;
    std::span<const std::string_view> extensions;
    std::span<const char32_t> quotes;
    std::span<const CatalogPage> help_pages;
    SniffFn sniff = nullptr;
    HoverFn hover = nullptr;
    std::span<const std::string_view> opening_words;
    std::span<const std::string_view> block_keywords;
    bool indented_blocks = false;

    bool looks_like(std::span<const std::string_view> lines) const { return sniff(lines); }
    std::optional<Hover> hover_for(context::TokenKind kind, std::string_view text) const { return hover(kind, text); }
};

bool no_sniff(std::span<const std::string_view> lines);
std::optional<Hover> no_hover(context::TokenKind kind, std::string_view text);

// The nineteen rows in priority order.
std::span<const Language* const> languages();

// Exact, case-sensitive lookup by id.
const Language* language(std::string_view id);

const Language* language_for_shebang(std::string_view first_line);
bool versioned_interpreter(std::string_view name, std::string_view base);
const Language* language_for_shell_startup(std::string_view file_name);

// The editor's choice of a language for a file: name, extension, #! line and content sniffers in the
// documented order. `assembler_extensions` replaces the four assembly rows' own lists when not empty.
struct DetectionInput {
    std::string_view file_name;
    std::span<const std::string_view> sample_lines; // at most the first 200 lines, without line breaks
    const Language* preferred = nullptr;
    std::span<const std::string_view> assembler_extensions;
};
const Language* detect_language(const DetectionInput& input);

namespace asm6502 {
extern const Language LANGUAGE;
}
namespace asm45gs02 {
extern const Language LANGUAGE;
}
namespace acme6502 {
extern const Language LANGUAGE;
}
namespace asm68000 {
extern const Language LANGUAGE;
}
namespace basic {
extern const Language LANGUAGE;
extern const Language LANGUAGE_BASIC65;
} // namespace basic
namespace modern {
extern const Language BASH, ZSH, FISH, YAML, JSON, PYTHON, PERL, HTML, PHP, JAVASCRIPT, CSS, RUST;
}
namespace c {
extern const Language LANGUAGE;
}

} // namespace text::lang
