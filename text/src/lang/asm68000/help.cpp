/*
 * Answers help requests about 68000 instructions from the table detail::INSTRUCTIONS. A hover
 * request passes through describe_mnemonic, which normalises the word and finds its row, and the
 * row is then turned into display lines. The reference page is rendered from the same table, so a
 * new row shows up in both places.
 */
#include "lang/asm68000/tables.hpp"
#include "lang/chars.hpp"
#include "text/lang/help.hpp"

#include <fmt/format.h>

namespace text::lang::asm68000::help {
namespace {

bool is_size_letter(char c) {
    return std::string_view("bdlpqswx").find(c) != std::string_view::npos;
}

std::string build_page() {
    std::string page =
        "# 68000 Instruction Set\n\n"
        "The instructions of the 68000 family in Motorola syntax, as vasm accepts them. `Since` names the first "
        "CPU (or the 68881/68882 FPU) that has the instruction.\n\n"
        "The flag column has five slots, `X N Z V C` (extend, negative, zero, overflow, carry): a letter means "
        "the flag is set from the result, `U` that it is undefined afterwards, `0` or `1` that it is cleared or "
        "set, and `-` that it is not affected. FPU instructions leave the column blank: they set the FPU's own "
        "condition codes instead.\n\n"
        "| Mnemonic | Since | Flags | Summary |\n|---|---|---|---|\n";
    // Rows appear in table order; nothing is sorted here. Names are stored in lower case and
    // raised only for display.
    for (const auto& row : detail::INSTRUCTIONS)
        page += fmt::format("| {} | {} | {} | {} |\n", chars::upper_ascii(row.name), row.since, row.flags, row.summary);
    page += "\n## Sources\n\n"
            "The mnemonic set is the one vasm accepts in Motorola syntax; summaries and condition-code rows follow "
            "Motorola's M68000 Family Programmer's Reference Manual.\n";
    return page;
}

} // namespace

// A size suffix is cut only when exactly one size letter follows the first dot. For move.l the dot
// is at 4 and 4 + 2 equals the length 6, so move is looked up; move.lw stays whole and finds
// nothing.
std::optional<Instruction68000> describe_mnemonic(std::string_view word) {
    std::string lower = chars::lower_ascii(word);
    const auto dot = lower.find('.');
    if (dot != std::string::npos && dot + 2 == lower.size() && is_size_letter(lower[dot + 1]))
        lower.resize(dot);
    for (const auto& row : detail::INSTRUCTIONS)
        if (row.name == lower)
            return Instruction68000{std::string(row.name), std::string(row.summary), row.since, row.flags};
    return std::nullopt;
}

std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    if (kind != context::TokenKind::Mnemonic)
        return std::nullopt;
    const auto row = describe_mnemonic(text);
    if (!row)
        return std::nullopt;
    // The title keeps the suffix the user wrote, so move.l is shown as MOVE.L although the row
    // found is the one for move.
    Hover answer{chars::upper_ascii(text), {row->summary}};
    // FPU rows have an empty flag field, and a line without any flags would only confuse.
    if (!row->flags.empty())
        answer.lines.push_back(fmt::format("Flags {}  (X N Z V C)", row->flags));
    answer.lines.push_back(fmt::format("Since: {}", row->since));
    return answer;
}

const std::string& instruction_set_page() {
    // Built on the first call and kept; initialisation of a local static is thread-safe, and the
    // returned reference stays valid until the program exits.
    static const std::string PAGE = build_page();
    return PAGE;
}

} // namespace text::lang::asm68000::help
