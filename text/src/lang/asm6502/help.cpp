/*
 * Answers help requests for three languages: plain 6502 assembly, the ACME dialect and C with vbcc
 * extensions. Each hover function takes a token kind and its text, looks the text up in a constant
 * table and returns nothing when the kind or the word is not covered. The ACME hover builds on the
 * 6502 one: it passes other token kinds straight through and uses the shared illegal-opcode table
 * when its own short table has no match. The 6502 part also renders its whole tables as a Markdown
 * page, built once on demand.
 */
#include "lang/asm6502/tables.hpp"
#include "lang/chars.hpp"

#include <fmt/format.h>

namespace text::lang {

namespace asm6502::help {

// The span points into a constant table with static storage, so callers may keep it.
std::span<const Instruction6502> instructions() {
    return detail::INSTRUCTIONS;
}
std::span<const Described> illegal_opcodes() {
    return detail::ILLEGAL;
}

// Table names are upper case, so the word is raised first and lda finds LDA. The result points
// into the constant table and needs no freeing; null means the word is not a documented
// instruction.
const Instruction6502* describe_mnemonic(std::string_view word) {
    const std::string upper = chars::upper_ascii(word);
    for (const auto& row : detail::INSTRUCTIONS)
        if (row.name == upper)
            return &row;
    return nullptr;
}

// Aliases have rows of their own, so one exact match on the upper-cased word is enough and no
// alias has to be followed.
const Described* describe_illegal(std::string_view word) {
    const std::string upper = chars::upper_ascii(word);
    for (const auto& row : detail::ILLEGAL)
        if (row.name == upper)
            return &row;
    return nullptr;
}

std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    if (kind == context::TokenKind::Mnemonic) {
        const Instruction6502* row = describe_mnemonic(text);
        if (!row)
            return std::nullopt;
        Hover answer{chars::upper_ascii(text), {std::string(row->summary), fmt::format("Flags {}", row->flags)}};
        // One line per addressing mode, with the mode name padded to 14 columns so that the
        // opcodes line up in a fixed-width font. For ADC the first one shows Immediate, then $69,
        // 2B and 2cy.
        for (const auto& mode : row->modes)
            answer.lines.push_back(
                fmt::format("{:<14} ${}  {}B  {}cy", mode.mode, mode.opcode, mode.bytes, mode.cycles));
        return answer;
    }
    if (kind == context::TokenKind::IllegalMnemonic) {
        const Described* row = describe_illegal(text);
        if (!row)
            return std::nullopt;
        return Hover{fmt::format("{} (illegal opcode)", chars::upper_ascii(text)), {std::string(row->description)}};
    }
    return std::nullopt;
}

namespace {

// Sections come out in table order, so reordering INSTRUCTIONS or ILLEGAL reorders the page. The
// legend in the opening text describes the seven-character flag strings and the star on cycle
// counts, and has to change together with them.
std::string build_instruction_set() {
    std::string page =
        "# 6502/6510 Instruction Set\n\n"
        "Every documented instruction of the 6502 and of the C64's 6510, with its addressing modes, opcodes, "
        "sizes and cycle counts, followed by the undocumented opcodes that assemblers accept.\n\n"
        "A cycle count marked `*` takes one cycle more when the access crosses a page boundary (for a branch: "
        "when it is taken, and once more when it lands on another page).\n\n"
        "The flag column has seven slots, `N V B D I Z C` (negative, overflow, break, decimal, interrupt "
        "disable, zero, carry): a letter means the instruction sets that flag from its result, `0` or `1` that "
        "it clears or sets it, and `-` that it leaves it alone.\n\n"
        "## Legal instructions\n\n";
    for (const auto& row : detail::INSTRUCTIONS) {
        page += fmt::format("### {} — {}\n\n", row.name, row.summary);
        page += fmt::format("Flags `{}`\n\n", row.flags);
        page += "| Mode | Opcode | Bytes | Cycles |\n|---|---|---|---|\n";
        for (const auto& mode : row.modes)
            page += fmt::format("| {} | {} | {} | {} |\n", mode.mode, mode.opcode, mode.bytes, mode.cycles);
        page += "\n";
    }
    page += "## Illegal / undocumented opcodes\n\n"
            "The NMOS 6502 decodes its unused opcodes into combinations of documented operations. Several names "
            "describe the same opcode; unstable ones depend on the chip revision and on bus timing.\n\n"
            "| Mnemonic | Behavior |\n|---|---|\n";
    for (const auto& row : detail::ILLEGAL)
        page += fmt::format("| {} | {} |\n", row.name, row.description);
    page += "\n## Sources\n\n"
            "Opcodes, instruction sizes and cycle counts of the legal instructions follow the Commodore 64 "
            "Programmer's Reference Guide, Appendix L (6510 microprocessor instruction set).\n";
    return page;
}

} // namespace

const std::string& instruction_set_page() {
    // Initialization of a local static runs once even when several threads make the first call
    // together, and later calls just return the finished string.
    static const std::string INSTRUCTION_SET = build_instruction_set();
    return INSTRUCTION_SET;
}

} // namespace asm6502::help

namespace acme6502::help {
namespace {

// These names are lower case, unlike those in the shared illegal-opcode table, because the hover
// below compares them with a lowered word. None of the three occurs in the shared table, so
// neither lookup hides a row of the other.
constexpr std::array<Described, 3> ACME_EXTRA{{
    {"dop", "Double NOP: reads an operand byte and does nothing (opcodes $04, $14, $34, $44, $54, $64, $74, $80, "
            "$82, $89, $C2, $D4, $E2, $F4)."},
    {"top", "Triple NOP: reads a two-byte absolute operand and does nothing (opcodes $0C, $1C, $3C, $5C, $7C, "
            "$DC, $FC)."},
    {"jam", "Halts the processor until a reset (also known as KIL or HLT)."},
}};

} // namespace

std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    // Legal mnemonics need no ACME wording, so they get the plain 6502 answer with its modes and
    // cycles; kinds unknown to that function come back empty.
    if (kind != context::TokenKind::IllegalMnemonic)
        return asm6502::help::hover(kind, text);
    const std::string lower = chars::lower_ascii(text);
    std::string_view description;
    for (const auto& row : ACME_EXTRA)
        if (row.name == lower)
            description = row.description;
    // An empty description means that no ACME row matched, so a row added above must have a
    // non-empty text or it would be passed over. For slo this leads to the shared table, while jam
    // is answered without it.
    if (description.empty()) {
        const Described* row = asm6502::help::describe_illegal(text);
        if (!row)
            return std::nullopt;
        description = row->description;
    }
    return Hover{fmt::format("{} (illegal opcode)", chars::upper_ascii(text)),
                 {std::string(description), "Needs `!cpu 6510` in ACME."}};
}

} // namespace acme6502::help

namespace c::help {
namespace {

// The declared size must equal the number of rows: too small does not compile, and too large would
// leave blank rows at the end. Lookup is linear, so the order by length and then by name has no
// effect on results.
constexpr std::array<Described, 23> VBCC{{
    {"__far", "Places the object in far memory or makes the pointer a far pointer."},
    {"__reg", "Passes the argument in the named register, for example __reg(\"d0\")."},
    {"__attr", "Adds an attribute string of the target to the declaration."},
    {"__chip", "Places the object in Amiga chip memory, reachable by the custom chips."},
    {"__near", "Places the object in near memory, addressed relative to the small-data base register."},
    {"__entry", "Marks an entry point that must be kept even when nothing calls it."},
    {"__vattr", "Adds an attribute of the target that is appended to the declaration's others."},
    {"__fp0ret", "Returns floating-point results in the FPU register fp0."},
    {"__saveds", "Loads the small-data base register on entry so the function can be called from outside."},
    {"__typeof", "The type of an expression, usable wherever a type name is."},
    {"__alignof", "The alignment of a type or expression in bytes."},
    {"__regargs", "Passes the function's arguments in registers."},
    {"__section", "Places the object in the named section, for example __section(\"CODE\")."},
    {"__stdargs", "Passes the function's arguments on the stack."},
    {"__offsetof", "The offset in bytes of a member within its structure."},
    {"__readsmem", "Tells the optimizer which memory an inline assembly function reads."},
    {"__regsused", "Tells the optimizer which registers a function changes."},
    {"__varsused", "Tells the optimizer which variables a function reads."},
    {"__vbccargs", "Passes the function's arguments the way vbcc does by default."},
    {"__interrupt", "Makes the function an interrupt handler that saves every register it uses."},
    {"__writesmem", "Tells the optimizer which memory an inline assembly function writes."},
    {"__varsmodified", "Tells the optimizer which variables a function changes."},
    {"__amigainterrupt", "Makes the function an AmigaOS interrupt server (result in the Z flag)."},
}};

} // namespace

// The comparison is exact, without case folding, because C identifiers are case-sensitive: __far
// is found and __FAR is not.
const Described* describe_extension(std::string_view word) {
    for (const auto& row : VBCC)
        if (row.name == word)
            return &row;
    return nullptr;
}

std::optional<Hover> hover(context::TokenKind kind, std::string_view text) {
    // Two token kinds can carry an extension name. An ordinary keyword such as while passes this
    // test too, but has no row in the table and so yields no hover.
    if (kind != context::TokenKind::IllegalMnemonic && kind != context::TokenKind::Keyword)
        return std::nullopt;
    const Described* row = describe_extension(text);
    if (!row)
        return std::nullopt;
    return Hover{std::string(text), {std::string(row->description), "vbcc extension — not portable C."}};
}

} // namespace c::help

} // namespace text::lang
