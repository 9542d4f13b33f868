/*
 * Turns 45GS02 mnemonics into hover text and into a Markdown reference page. Both go through
 * describe_mnemonic, which looks first in the rows added by later CPU generations and then falls
 * back on the 6502 table of asm6502::help, widening that table's flag column from seven slots to
 * eight. The page is built on first request and kept, and a mnemonic it lists without a
 * description stops the program.
 */
#include "lang/asm45gs02/tables.hpp"
#include "lang/chars.hpp"
#include "text/lang/asm65xx/syntax.hpp"
#include "text/lang/help.hpp"

#include <core/fatal.hpp>

#include <algorithm>
#include <fmt/format.h>

namespace text::lang::asm45gs02::help {
namespace {

struct Generation {
    std::string_view name;
    std::string_view description;
};

// The name is both the section heading and the key that members() compares with a row's
// generation, so it must match the tables exactly. The order here is the order of the sections on
// the page.
constexpr std::array<Generation, 6> GENERATIONS{{
    {"6502", "The base set, minus `nop` (see above)."},
    {"65C02", "CMOS additions: stack operations for X and Y, store zero, test-and-set/reset, branch always."},
    {"R65C02", "Rockwell bit operations on zero-page bytes: branch on bit, set and reset bit."},
    {"65CE02", "Commodore's 65CE02: the Z register, the base page register, 16-bit branches and word operations."},
    {"4502", "The C65's memory mapper."},
    {"MEGA65", "The 32-bit Q pseudo-register operations."},
}};

// The 6502 group is worked out by keeping the scanner's mnemonics that the 6502 table also knows;
// the other groups are the rows of ADDITIONS tagged with that generation, in table order. An
// unknown generation gives an empty list.
std::vector<std::string_view> members(std::string_view generation) {
    std::vector<std::string_view> names;
    if (generation == "6502") {
        for (auto name : asm65xx::mnemonics_45gs02())
            if (asm6502::help::describe_mnemonic(name))
                names.push_back(name);
        return names;
    }
    for (const auto& row : detail::ADDITIONS)
        if (row.generation == generation)
            names.push_back(row.name);
    return names;
}

std::string build_instruction_set() {
    std::string page =
        "# 45GS02 Instruction Set (ACME)\n\n"
        "The MEGA65's 45GS02, grouped by the CPU generation that introduced each instruction. ACME accepts all "
        "of them under `!cpu m65`. `nop` is absent: on the 45GS02 its opcode $EA is the prefix of the 32-bit "
        "indirect addressing mode, and `bitq`/`asrq` are not listed either.\n\n"
        "The flag column has eight slots, `N V E B D I Z C` (negative, overflow, extended stack disable, break, "
        "decimal, interrupt disable, zero, carry). Q is the 32-bit register made of A, X, Y and Z (A the least "
        "significant byte, Z the most significant).\n\n";
    for (const auto& generation : GENERATIONS) {
        page += fmt::format("## {}\n\n{}\n\n", generation.name, generation.description);
        page += "| Mnemonic | Summary | Flags |\n|---|---|---|\n";
        for (auto name : members(generation.name)) {
            const auto row = describe_mnemonic(name);
            // A 6502 name reaches this point through the whole scanner list, while
            // describe_mnemonic accepts just its first 55 entries or an ADDITIONS row, so a
            // reordered list would end here.
            if (!row)
                core::fatal("every scanner mnemonic is documented");
            page += fmt::format("| {} | {} | {} |\n", chars::upper_ascii(name), row->summary, row->flags);
        }
        page += "\n";
    }
    page += "## Pseudo opcodes\n\nACME's pseudo opcodes start with `!`:\n\n";
    // Sorting needs a copy of the views, since the scanner's own list must keep its order.
    std::vector<std::string_view> bang(asm65xx::bang_directives().begin(), asm65xx::bang_directives().end());
    std::sort(bang.begin(), bang.end());
    // Eight names go on a row and std::min cuts the last one short: ten names give a row of eight
    // and a row of two.
    for (std::size_t i = 0; i < bang.size(); i += 8) {
        std::string line;
        for (std::size_t k = i; k < std::min(i + 8, bang.size()); ++k) {
            if (k > i)
                line += " · ";
            line += fmt::format("`!{}`", bang[k]);
        }
        // Two spaces before the newline are Markdown's hard line break; without them the rows
        // would flow together.
        page += line + "  \n";
    }
    page += "\n## Sources\n\n"
            "Summaries and flag rows follow the instruction appendix of the MEGA65 Book; the 6502 base rows come "
            "from the 6502/6510 page.\n";
    return page;
}

} // namespace

std::optional<Instruction45gs02> describe_mnemonic(std::string_view word) {
    const std::string lower = chars::lower_ascii(word);
    for (const auto& row : detail::ADDITIONS)
        if (row.name == lower)
            return Instruction45gs02{std::string(row.name), std::string(row.summary), std::string(row.generation),
                                     std::string(row.flags)};
    // These 55 entries have to be the 6502 names without nop, so the scanner list must keep them
    // at its front and hold at least that many.
    const auto base = asm65xx::mnemonics_45gs02().first(55);
    if (!chars::contains(base, lower))
        return std::nullopt;
    const Instruction6502* row = asm6502::help::describe_mnemonic(lower);
    if (!row)
        return std::nullopt;
    std::string flags(row->flags);
    // The 6502 rows have no slot for E, which sits third here, so a dash goes in at index 2:
    // NV---ZC becomes NV----ZC.
    flags.insert(flags.begin() + 2, '-');
    return Instruction45gs02{lower, std::string(row->summary), "6502", flags};
}

std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    if (kind != context::TokenKind::Mnemonic)
        return std::nullopt;
    const auto row = describe_mnemonic(text);
    if (!row)
        return std::nullopt;
    Hover answer{chars::upper_ascii(text), {row->summary}};
    // A row may carry no flag text, and then the line is left out rather than shown blank.
    if (!row->flags.empty())
        answer.lines.push_back(fmt::format("Flags {}", row->flags));
    answer.lines.push_back(fmt::format("Since: {}", row->generation));
    if (row->generation == "MEGA65")
        answer.lines.push_back("Q is A/X/Y/Z combined (A lsb, Z msb).");
    return answer;
}

const std::string& instruction_set_page() {
    // The local static is built once, on the first call, and the returned reference stays valid
    // until the program shuts down.
    static const std::string INSTRUCTION_SET = build_instruction_set();
    return INSTRUCTION_SET;
}

} // namespace text::lang::asm45gs02::help
