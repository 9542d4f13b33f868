/*
 * Provides hover texts and reference pages for two BASIC dialects, V2 and BASIC 65. Each dialect
 * has its own keyword table, and thin public functions pick the table and hand it to shared
 * helpers: one finds a row, one shapes the hover answer, one renders a page. Pages are built once
 * on demand and then reused.
 */
#include "lang/basic/tables.hpp"
#include "lang/chars.hpp"

#include <fmt/format.h>

namespace text::lang::basic::help {
namespace {

// Compares against upper-case table entries, so the word may come in any case; a question mark is
// looked up as PRINT. The result points into the table itself, so the caller does not own it, and
// null means the word is unknown.
const Keyword* find(std::span<const Keyword> table, std::string_view word) {
    const std::string upper = word == "?" ? std::string("PRINT") : chars::upper_ascii(word);
    // The loop variable must stay a reference, since its address is returned.
    for (const auto& row : table)
        if (row.keyword == upper)
            return &row;
    return nullptr;
}

// Takes the row already looked up, which may be null. Only Mnemonic tokens get an answer, so a
// variable or a string that happens to spell a keyword stays silent.
std::optional<Hover> answer(const Keyword* row, context::TokenKind kind, std::string_view text) {
    if (kind != context::TokenKind::Mnemonic || !row)
        return std::nullopt;
    if (text == "?")
        return Hover{
            "? (PRINT)",
            {std::string(row->summary), std::string(row->category), "`?` is the ROM's abbreviation for PRINT."}};
    return Hover{chars::upper_ascii(text), {std::string(row->summary), std::string(row->category)}};
}

// Goes through the whole table once per category, so sections follow the order of categories and
// the entries inside them keep table order. A row whose category text matches no listed category
// is silently left off the page, and a category without rows still gets its heading.
std::string build(std::string_view heading, std::string_view introduction, std::span<const Keyword> table,
                  std::span<const std::string_view> categories, std::string_view sources) {
    std::string page = fmt::format("# {}\n\n{}\n\n", heading, introduction);
    for (auto category : categories) {
        page += fmt::format("## {}\n\n", category);
        for (const auto& row : table)
            if (row.category == category)
                page += fmt::format("- **`{}`** — {}\n", row.keyword, row.summary);
        page += "\n";
    }
    page += fmt::format("## Sources\n\n{}\n", sources);
    return page;
}

using namespace std::string_view_literals;
// These strings must equal the category field of the table rows exactly, because build compares
// them as text. They also fix the order of the sections.
constexpr std::array V2_CATEGORIES{"Program flow"sv,    "Variables & data"sv, "Input & output"sv,
                                   "Numbers & logic"sv, "Strings"sv,          "System"sv};
// The six V2 categories in the same order, plus graphics, sound and disk placed before System.
constexpr std::array BASIC65_CATEGORIES{"Program flow"sv,    "Variables & data"sv, "Input & output"sv,
                                        "Numbers & logic"sv, "Strings"sv,          "Graphics & screen"sv,
                                        "Sound & music"sv,   "Disk & files"sv,     "System"sv};

std::string build_keyword_page() {
    return build("Commodore BASIC V2 Keywords",
                 "Every keyword of the Commodore 64's BASIC V2, grouped by what it does. Keywords may be typed "
                 "without spaces; `?` is accepted for PRINT.",
                 detail::KEYWORDS_V2, V2_CATEGORIES,
                 "The summaries follow the Commodore 64 User's Guide and the Commodore 64 Programmer's Reference "
                 "Guide.");
}

std::string build_keyword_page_basic65() {
    return build("MEGA65 BASIC 65 Keywords",
                 "Every keyword of the MEGA65's BASIC 65, grouped by what it does. BASIC 65 keeps the keywords of "
                 "BASIC V2 and adds structured loops, graphics, sound and disk commands.",
                 detail::KEYWORDS_BASIC65, BASIC65_CATEGORIES,
                 "The summaries follow the MEGA65 BASIC 65 Reference Manual.");
}

} // namespace

const Keyword* describe_keyword(std::string_view word) {
    return find(detail::KEYWORDS_V2, word);
}
const Keyword* describe_keyword_basic65(std::string_view word) {
    return find(detail::KEYWORDS_BASIC65, word);
}

// The lookup runs before the kind is known to fit; answer discards the row when the token is not a
// Mnemonic.
std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    return answer(describe_keyword(text), kind, text);
}

std::optional<Hover> hover_basic65(context::TokenKind kind, std::string_view text) {
    return answer(describe_keyword_basic65(text), kind, text);
}

const std::string& keyword_page() {
    // The page is rendered on the first call only; later calls return the same string.
    static const std::string KEYWORD_PAGE = build_keyword_page();
    return KEYWORD_PAGE;
}

const std::string& keyword_page_basic65() {
    static const std::string KEYWORD_PAGE_BASIC65 = build_keyword_page_basic65();
    return KEYWORD_PAGE_BASIC65;
}

} // namespace text::lang::basic::help
