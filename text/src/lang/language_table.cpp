/*
 * Builds the constant row that describes each language and offers the rows as an ordered list. Two
 * helpers fill a row: one for languages with a named grammar, one for the retro dialects, which
 * also bring a sniffer, hover help and mostly help pages. The few rows that differ from the plain
 * grammar form are adjusted by a small callback before they become constant. Rows hold spans into
 * the arrays of this file, so those arrays need static storage. Detection takes the first match,
 * which makes the order of the list part of its behaviour.
 */
#include "lang/sniffers.hpp"
#include "text/lang/help.hpp"
#include "text/lang/language.hpp"

#include <array>

namespace text::lang {
namespace {

using namespace std::string_view_literals;

constexpr std::array<char32_t, 2> DQ_APOS{U'"', U'\''};
constexpr std::array<char32_t, 1> DQ{U'"'};
constexpr std::array<char32_t, 3> DQ_APOS_BACK{U'"', U'\'', U'`'};

// Holds all the extensions of EXT_65XX and more. As the 6502 row comes first in the list, the
// other 65xx rows win by extension only when they are the preferred language.
constexpr std::array EXT_6502{"asm"sv, "s"sv, "a"sv, "inc"sv, "a65"sv, "s65"sv, "kick"sv, "src"sv};
constexpr std::array EXT_65XX{"asm"sv, "s"sv, "a"sv, "inc"sv, "a65"sv, "src"sv};
constexpr std::array EXT_68000{"s"sv, "asm"sv, "i"sv, "a68"sv, "68k"sv, "src"sv};
// Shared by both BASIC rows, so a .bas file goes to the V2 row unless BASIC 65 is preferred.
constexpr std::array EXT_BASIC{"bas"sv, "basic"sv, "b"sv};
constexpr std::array EXT_BASH{"sh"sv, "bash"sv};
constexpr std::array EXT_ZSH{"zsh"sv};
constexpr std::array EXT_FISH{"fish"sv};
constexpr std::array EXT_YAML{"yaml"sv, "yml"sv};
constexpr std::array EXT_JSON{"json"sv};
constexpr std::array EXT_PYTHON{"py"sv, "pyw"sv};
constexpr std::array EXT_PERL{"pl"sv, "pm"sv, "t"sv};
constexpr std::array EXT_HTML{"html"sv, "htm"sv};
constexpr std::array EXT_PHP{"php"sv, "phtml"sv};
constexpr std::array EXT_JS{"js"sv, "mjs"sv, "cjs"sv};
constexpr std::array EXT_CSS{"css"sv};
constexpr std::array EXT_RUST{"rs"sv};
constexpr std::array EXT_C{"c"sv, "h"sv};

constexpr std::array SHELL_OPENING{"then"sv, "do"sv, "in"sv, "else"sv};
// A fish block starts with its keyword and has no "then" or "do" after the condition, so these
// words go into block_keywords and not into opening_words as for Bash and Zsh.
constexpr std::array FISH_BLOCKS{"if"sv, "else"sv, "for"sv, "while"sv, "function"sv, "switch"sv, "case"sv, "begin"sv};
// The YAML block scalar markers, with and without the sign that controls trailing newlines; the
// indented text follows on the next lines.
constexpr std::array YAML_OPENING{"|"sv, ">"sv, "|-"sv, "|+"sv, ">-"sv, ">+"sv};

// The page arrays stand above the rows because objects in one file are initialized from top to
// bottom, and the rows take spans of them.
const std::array PAGES_6502{CatalogPage{"6502/6510 Instruction Set", &asm6502::help::instruction_set_page}};
const std::array PAGES_45GS02{CatalogPage{"45GS02 Instruction Set", &asm45gs02::help::instruction_set_page}};
const std::array PAGES_68000{CatalogPage{"68000 Instruction Set", &asm68000::help::instruction_set_page}};
const std::array PAGES_BASIC{CatalogPage{"Commodore BASIC V2 Keywords", &basic::help::keyword_page}};
const std::array PAGES_BASIC65{CatalogPage{"MEGA65 BASIC 65 Keywords", &basic::help::keyword_page_basic65}};

// The id serves both as the row's key and as the name of the grammar, so changing one changes the
// other. The sniffer and hover slots get functions that find nothing, which keeps the pointers
// non-null.
Language grammar_row(std::string_view id, std::string_view name, std::span<const std::string_view> extensions,
                     std::span<const char32_t> quotes) {
    return Language{
        .syntax = SyntaxEngine::named_grammar(id),
        .id = id,
        .name = name,
        .extensions = extensions,
        .quotes = quotes,
        .help_pages = {},
        .sniff = &no_sniff,
        .hover = &no_hover,
        .opening_words = {},
        .block_keywords = {},
        .indented_blocks = false,
    };
}

// The designated initializers must stay in the order in which Language declares its members, here
// and in grammar_row, or the code does not compile.
Language retro_row(RetroDialect dialect, std::string_view id, std::string_view name,
                   std::span<const std::string_view> extensions, std::span<const char32_t> quotes,
                   std::span<const CatalogPage> pages, SniffFn sniff, HoverFn hover) {
    return Language{
        .syntax = SyntaxEngine::retro(dialect),
        .id = id,
        .name = name,
        .extensions = extensions,
        .quotes = quotes,
        .help_pages = pages,
        .sniff = sniff,
        .hover = hover,
        .opening_words = {},
        .block_keywords = {},
        .indented_blocks = false,
    };
}

// Works on its own copy and returns it, so a constant row can be adjusted within its initializer.
// The callback has to take the row by reference; one that takes it by value would compile and
// change nothing.
template <typename F> Language with(Language row, F change) {
    change(row);
    return row;
}

} // namespace

bool no_sniff(std::span<const std::string_view>) {
    return false;
}
std::optional<Hover> no_hover(context::TokenKind, std::string_view) {
    return std::nullopt;
}

const Language asm6502::LANGUAGE = retro_row(RetroDialect::Asm6502, "6502-assembly", "6502", EXT_6502, DQ_APOS,
                                             PAGES_6502, &sniff::asm6502, &asm6502::help::hover);
const Language asm45gs02::LANGUAGE = retro_row(RetroDialect::Asm45gs02, "45gs02-assembly", "45GS02", EXT_65XX, DQ_APOS,
                                               PAGES_45GS02, &sniff::asm45gs02, &asm45gs02::help::hover);
// ACME has no help pages of its own, hence the empty span, but it does have hover help.
const Language acme6502::LANGUAGE = retro_row(RetroDialect::Acme6502, "6502-acme-assembly", "6502 (ACME)", EXT_65XX,
                                              DQ_APOS, {}, &sniff::acme6502, &acme6502::help::hover);
const Language asm68000::LANGUAGE = retro_row(RetroDialect::Asm68000, "68000-assembly", "68000", EXT_68000, DQ_APOS,
                                              PAGES_68000, &sniff::asm68000, &asm68000::help::hover);
const Language basic::LANGUAGE = retro_row(RetroDialect::BasicV2, "basic", "BASIC", EXT_BASIC, DQ, PAGES_BASIC,
                                           &sniff::basic_v2, &basic::help::hover);
const Language basic::LANGUAGE_BASIC65 = retro_row(RetroDialect::Basic65, "basic-65", "BASIC 65", EXT_BASIC, DQ,
                                                   PAGES_BASIC65, &sniff::basic65, &basic::help::hover_basic65);

const Language modern::BASH =
    with(grammar_row("bash", "Bash", EXT_BASH, DQ_APOS), [](Language& l) { l.opening_words = SHELL_OPENING; });
const Language modern::ZSH =
    with(grammar_row("zsh", "Zsh", EXT_ZSH, DQ_APOS), [](Language& l) { l.opening_words = SHELL_OPENING; });
const Language modern::FISH =
    with(grammar_row("fish", "Fish", EXT_FISH, DQ_APOS), [](Language& l) { l.block_keywords = FISH_BLOCKS; });
const Language modern::YAML = with(grammar_row("yaml", "YAML", EXT_YAML, DQ_APOS), [](Language& l) {
    l.opening_words = YAML_OPENING;
    l.indented_blocks = true;
});
const Language modern::JSON = grammar_row("json", "JSON", EXT_JSON, DQ);
const Language modern::PYTHON =
    with(grammar_row("python", "Python", EXT_PYTHON, DQ_APOS), [](Language& l) { l.indented_blocks = true; });
const Language modern::PERL = grammar_row("perl", "Perl", EXT_PERL, DQ_APOS);
const Language modern::HTML = grammar_row("html", "HTML", EXT_HTML, DQ_APOS);
const Language modern::PHP = grammar_row("php", "PHP", EXT_PHP, DQ_APOS);
const Language modern::JAVASCRIPT = grammar_row("javascript", "JavaScript", EXT_JS, DQ_APOS_BACK);
const Language modern::CSS = grammar_row("css", "CSS", EXT_CSS, DQ_APOS);
// An apostrophe also starts a lifetime in Rust, as in &'a str, so only the double quote is listed.
const Language modern::RUST = grammar_row("rust", "Rust", EXT_RUST, DQ);
// Of the rows built from a named grammar, this one alone replaces the empty sniffer and hover, so
// C can also be recognized by content.
const Language c::LANGUAGE = with(grammar_row("c", "C", EXT_C, DQ_APOS), [](Language& l) {
    l.sniff = &sniff::c;
    l.hover = &c::help::hover;
});

// The size is written out: an extra row fails to compile, but a row removed without lowering 19
// would leave a null pointer at the end, which the loops over this list dereference. The array
// holds only addresses, while the rows themselves may be initialized at start-up, so static
// initializers in other files should not read row fields through it.
std::span<const Language* const> languages() {
    static const std::array<const Language*, 19> rows{
        &asm6502::LANGUAGE,  &asm45gs02::LANGUAGE, &acme6502::LANGUAGE,
        &asm68000::LANGUAGE, &basic::LANGUAGE,     &basic::LANGUAGE_BASIC65,
        &modern::BASH,       &modern::ZSH,         &modern::FISH,
        &modern::YAML,       &modern::JSON,        &modern::PYTHON,
        &modern::PERL,       &modern::HTML,        &modern::PHP,
        &modern::JAVASCRIPT, &modern::CSS,         &modern::RUST,
        &c::LANGUAGE};
    return rows;
}

// The match is exact and case-sensitive; an unknown id gives null, which the caller has to handle.
const Language* language(std::string_view id) {
    for (const Language* row : languages())
        if (row->id == id)
            return row;
    return nullptr;
}

} // namespace text::lang
