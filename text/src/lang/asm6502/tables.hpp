/*
 * Holds constant data in three layers: one array of addressing modes per instruction, a table of
 * instructions that refers to those arrays, and a separate table of undocumented opcodes. The mode
 * arrays must come before the instruction table that names them. Lookups elsewhere compare
 * upper-cased words with the names, and the hover and page code print the texts as they stand, so
 * spelling and flag layout matter. The arrays are namespace-scope constants with internal linkage,
 * so each source file that includes them has its own copy; compare rows by name, not by address.
 */
#pragma once

// The documented 6502 instruction set and the undocumented opcodes, as the hover and the page show them.

#include "text/lang/help.hpp"

#include <array>

namespace text::lang::asm6502::help::detail {

// A row gives mode, opcode in hex without the dollar sign, cycles and bytes. Cycles are text
// because of the star for a possible extra cycle; bytes are a number. The low five opcode bits
// choose the mode and the top three the operation: ADC is $60 plus $09 for Immediate, giving $69,
// or plus $1D for Absolute,X, giving $7D. AND, CMP, EOR, LDA, ORA and SBC use the same eight
// offsets, which makes a mistyped row easy to spot.
constexpr std::array<Instruction6502Mode, 8> MODES_ADC{{
    {"Immediate", "69", "2", 2},
    {"Zero Page", "65", "3", 2},
    {"Zero Page,X", "75", "4", 2},
    {"Absolute", "6D", "4", 3},
    {"Absolute,X", "7D", "4*", 3},
    {"Absolute,Y", "79", "4*", 3},
    {"(Indirect,X)", "61", "6", 2},
    {"(Indirect),Y", "71", "5*", 2},
}};
// The base is $20 here, so Zero Page is $20 plus $05, or $25, and each opcode lies $40 below its
// ADC counterpart.
constexpr std::array<Instruction6502Mode, 8> MODES_AND{{
    {"Immediate", "29", "2", 2},
    {"Zero Page", "25", "3", 2},
    {"Zero Page,X", "35", "4", 2},
    {"Absolute", "2D", "4", 3},
    {"Absolute,X", "3D", "4*", 3},
    {"Absolute,Y", "39", "4*", 3},
    {"(Indirect,X)", "21", "6", 2},
    {"(Indirect),Y", "31", "5*", 2},
}};
// The four shifts and rotates share the offsets $0A, $06, $16, $0E and $1E, on the bases $00 for
// ASL, $20 for ROL, $40 for LSR and $60 for ROR. The memory forms read, change and write back, so
// Zero Page takes 5 cycles where a load takes 3. Absolute,X has no star because its 7 cycles
// already include the indexing step, page crossing or not.
constexpr std::array<Instruction6502Mode, 5> MODES_ASL{{
    {"Accumulator", "0A", "2", 1},
    {"Zero Page", "06", "5", 2},
    {"Zero Page,X", "16", "6", 2},
    {"Absolute", "0E", "6", 3},
    {"Absolute,X", "1E", "7", 3},
}};
// The two bytes are the opcode and a signed offset counted from the next instruction, which
// reaches from -128 to +127. The star covers up to two extra cycles for a branch: 2 when not
// taken, 3 when taken and 4 when the target lies on another page.
constexpr std::array<Instruction6502Mode, 1> MODES_BCC{{
    {"Relative", "90", "2*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BCS{{
    {"Relative", "B0", "2*", 2},
}};
// Branch opcodes run from $10 to $F0 in steps of $20, in the order BPL, BMI, BVC, BVS, BCC, BCS,
// BNE, BEQ. The top two bits select the flag and the next one the value that takes the branch.
constexpr std::array<Instruction6502Mode, 1> MODES_BEQ{{
    {"Relative", "F0", "2*", 2},
}};
// The 6502 has just these two forms; immediate and indexed BIT came with later processors and do
// not belong in this table.
constexpr std::array<Instruction6502Mode, 2> MODES_BIT{{
    {"Zero Page", "24", "3", 2},
    {"Absolute", "2C", "4", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BMI{{
    {"Relative", "30", "2*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BNE{{
    {"Relative", "D0", "2*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BPL{{
    {"Relative", "10", "2*", 2},
}};
// One byte counts the opcode alone, yet the return address that BRK pushes lies two bytes past the
// opcode, so an RTI skips the byte that follows it.
constexpr std::array<Instruction6502Mode, 1> MODES_BRK{{
    {"Implied", "00", "7", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BVC{{
    {"Relative", "50", "2*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_BVS{{
    {"Relative", "70", "2*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_CLC{{
    {"Implied", "18", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_CLD{{
    {"Implied", "D8", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_CLI{{
    {"Implied", "58", "2", 1},
}};
// Overflow can be cleared but not set by an instruction of its own, so this array has no
// counterpart like those of SEC, SED and SEI.
constexpr std::array<Instruction6502Mode, 1> MODES_CLV{{
    {"Implied", "B8", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 8> MODES_CMP{{
    {"Immediate", "C9", "2", 2},
    {"Zero Page", "C5", "3", 2},
    {"Zero Page,X", "D5", "4", 2},
    {"Absolute", "CD", "4", 3},
    {"Absolute,X", "DD", "4*", 3},
    {"Absolute,Y", "D9", "4*", 3},
    {"(Indirect,X)", "C1", "6", 2},
    {"(Indirect),Y", "D1", "5*", 2},
}};
// The index compares have no indexed forms, and their Immediate opcode ends in 0 rather than 9, so
// the ADC offsets do not apply.
constexpr std::array<Instruction6502Mode, 3> MODES_CPX{{
    {"Immediate", "E0", "2", 2},
    {"Zero Page", "E4", "3", 2},
    {"Absolute", "EC", "4", 3},
}};
constexpr std::array<Instruction6502Mode, 3> MODES_CPY{{
    {"Immediate", "C0", "2", 2},
    {"Zero Page", "C4", "3", 2},
    {"Absolute", "CC", "4", 3},
}};
// There is no Accumulator row, since the 6502 can step X and Y but not A in a single instruction.
// Timing follows the memory forms of the shifts.
constexpr std::array<Instruction6502Mode, 4> MODES_DEC{{
    {"Zero Page", "C6", "5", 2},
    {"Zero Page,X", "D6", "6", 2},
    {"Absolute", "CE", "6", 3},
    {"Absolute,X", "DE", "7", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_DEX{{
    {"Implied", "CA", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_DEY{{
    {"Implied", "88", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 8> MODES_EOR{{
    {"Immediate", "49", "2", 2},
    {"Zero Page", "45", "3", 2},
    {"Zero Page,X", "55", "4", 2},
    {"Absolute", "4D", "4", 3},
    {"Absolute,X", "5D", "4*", 3},
    {"Absolute,Y", "59", "4*", 3},
    {"(Indirect,X)", "41", "6", 2},
    {"(Indirect),Y", "51", "5*", 2},
}};
constexpr std::array<Instruction6502Mode, 4> MODES_INC{{
    {"Zero Page", "E6", "5", 2},
    {"Zero Page,X", "F6", "6", 2},
    {"Absolute", "EE", "6", 3},
    {"Absolute,X", "FE", "7", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_INX{{
    {"Implied", "E8", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_INY{{
    {"Implied", "C8", "2", 1},
}};
// A jump reads no data at its target, so Absolute takes 3 cycles against 4 for a load. Indirect
// spends two more on fetching the target address from memory, which makes 5.
constexpr std::array<Instruction6502Mode, 2> MODES_JMP{{
    {"Absolute", "4C", "3", 3},
    {"Indirect", "6C", "5", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_JSR{{
    {"Absolute", "20", "6", 3},
}};
constexpr std::array<Instruction6502Mode, 8> MODES_LDA{{
    {"Immediate", "A9", "2", 2},
    {"Zero Page", "A5", "3", 2},
    {"Zero Page,X", "B5", "4", 2},
    {"Absolute", "AD", "4", 3},
    {"Absolute,X", "BD", "4*", 3},
    {"Absolute,Y", "B9", "4*", 3},
    {"(Indirect,X)", "A1", "6", 2},
    {"(Indirect),Y", "B1", "5*", 2},
}};
// X cannot index its own load, so the indexed forms use Y: Zero Page,Y and Absolute,Y stand where
// LDY has the X forms.
constexpr std::array<Instruction6502Mode, 5> MODES_LDX{{
    {"Immediate", "A2", "2", 2},
    {"Zero Page", "A6", "3", 2},
    {"Zero Page,Y", "B6", "4", 2},
    {"Absolute", "AE", "4", 3},
    {"Absolute,Y", "BE", "4*", 3},
}};
constexpr std::array<Instruction6502Mode, 5> MODES_LDY{{
    {"Immediate", "A0", "2", 2},
    {"Zero Page", "A4", "3", 2},
    {"Zero Page,X", "B4", "4", 2},
    {"Absolute", "AC", "4", 3},
    {"Absolute,X", "BC", "4*", 3},
}};
constexpr std::array<Instruction6502Mode, 5> MODES_LSR{{
    {"Accumulator", "4A", "2", 1},
    {"Zero Page", "46", "5", 2},
    {"Zero Page,X", "56", "6", 2},
    {"Absolute", "4E", "6", 3},
    {"Absolute,X", "5E", "7", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_NOP{{
    {"Implied", "EA", "2", 1},
}};
// With a base of $00 the opcodes are the bare mode offsets of the group: $09 Immediate, $05 Zero
// Page, $01 for (Indirect,X) and so on.
constexpr std::array<Instruction6502Mode, 8> MODES_ORA{{
    {"Immediate", "09", "2", 2},
    {"Zero Page", "05", "3", 2},
    {"Zero Page,X", "15", "4", 2},
    {"Absolute", "0D", "4", 3},
    {"Absolute,X", "1D", "4*", 3},
    {"Absolute,Y", "19", "4*", 3},
    {"(Indirect,X)", "01", "6", 2},
    {"(Indirect),Y", "11", "5*", 2},
}};
// A push takes 3 cycles and a pull 4, because a pull has to move the stack pointer before it can
// read; PHP and PLP differ in the same way.
constexpr std::array<Instruction6502Mode, 1> MODES_PHA{{
    {"Implied", "48", "3", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_PHP{{
    {"Implied", "08", "3", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_PLA{{
    {"Implied", "68", "4", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_PLP{{
    {"Implied", "28", "4", 1},
}};
constexpr std::array<Instruction6502Mode, 5> MODES_ROL{{
    {"Accumulator", "2A", "2", 1},
    {"Zero Page", "26", "5", 2},
    {"Zero Page,X", "36", "6", 2},
    {"Absolute", "2E", "6", 3},
    {"Absolute,X", "3E", "7", 3},
}};
constexpr std::array<Instruction6502Mode, 5> MODES_ROR{{
    {"Accumulator", "6A", "2", 1},
    {"Zero Page", "66", "5", 2},
    {"Zero Page,X", "76", "6", 2},
    {"Absolute", "6E", "6", 3},
    {"Absolute,X", "7E", "7", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_RTI{{
    {"Implied", "40", "6", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_RTS{{
    {"Implied", "60", "6", 1},
}};
constexpr std::array<Instruction6502Mode, 8> MODES_SBC{{
    {"Immediate", "E9", "2", 2},
    {"Zero Page", "E5", "3", 2},
    {"Zero Page,X", "F5", "4", 2},
    {"Absolute", "ED", "4", 3},
    {"Absolute,X", "FD", "4*", 3},
    {"Absolute,Y", "F9", "4*", 3},
    {"(Indirect,X)", "E1", "6", 2},
    {"(Indirect),Y", "F1", "5*", 2},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_SEC{{
    {"Implied", "38", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_SED{{
    {"Implied", "F8", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_SEI{{
    {"Implied", "78", "2", 1},
}};
// A store has no Immediate form, hence seven rows instead of eight. The indexed stores have no
// star: the processor must settle the final address before it writes, so Absolute,X always costs 5
// cycles and (Indirect),Y 6, where a load takes 4 or 5 and 5 or 6.
constexpr std::array<Instruction6502Mode, 7> MODES_STA{{
    {"Zero Page", "85", "3", 2},
    {"Zero Page,X", "95", "4", 2},
    {"Absolute", "8D", "4", 3},
    {"Absolute,X", "9D", "5", 3},
    {"Absolute,Y", "99", "5", 3},
    {"(Indirect,X)", "81", "6", 2},
    {"(Indirect),Y", "91", "6", 2},
}};
// Zero Page,Y is the one indexed form, and unlike LDX there is no Absolute,Y.
constexpr std::array<Instruction6502Mode, 3> MODES_STX{{
    {"Zero Page", "86", "3", 2},
    {"Zero Page,Y", "96", "4", 2},
    {"Absolute", "8E", "4", 3},
}};
// This mirrors STX with X as the index, and there is no Absolute,X either.
constexpr std::array<Instruction6502Mode, 3> MODES_STY{{
    {"Zero Page", "84", "3", 2},
    {"Zero Page,X", "94", "4", 2},
    {"Absolute", "8C", "4", 3},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TAX{{
    {"Implied", "AA", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TAY{{
    {"Implied", "A8", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TSX{{
    {"Implied", "BA", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TXA{{
    {"Implied", "8A", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TXS{{
    {"Implied", "9A", "2", 1},
}};
constexpr std::array<Instruction6502Mode, 1> MODES_TYA{{
    {"Implied", "98", "2", 1},
}};

// Names are upper case and unique, since lookup raises the word and takes the first match. The
// flag text must have exactly seven characters in the order N V B D I Z C, because the 45GS02 help
// inserts a slot at index 2. BRK, for example, has --B-1--, with the 1 in the slot for I. LSR
// shows 0 for N because a zero is shifted into bit 7, and TXS leaves the flags alone although TSX
// sets N and Z. Each row must name its own mode array; the compiler would accept a wrong one.
constexpr std::array<Instruction6502, 56> INSTRUCTIONS{{
    {"ADC", "Add memory to accumulator with carry", "NV---ZC", MODES_ADC},
    {"AND", "AND memory with accumulator", "N----Z-", MODES_AND},
    {"ASL", "Shift left one bit (memory or accumulator)", "N----ZC", MODES_ASL},
    {"BCC", "Branch on carry clear", "-------", MODES_BCC},
    {"BCS", "Branch on carry set", "-------", MODES_BCS},
    {"BEQ", "Branch on result zero", "-------", MODES_BEQ},
    {"BIT", "Test bits in memory with accumulator", "NV---Z-", MODES_BIT},
    {"BMI", "Branch on result minus", "-------", MODES_BMI},
    {"BNE", "Branch on result not zero", "-------", MODES_BNE},
    {"BPL", "Branch on result plus", "-------", MODES_BPL},
    {"BRK", "Force break", "--B-1--", MODES_BRK},
    {"BVC", "Branch on overflow clear", "-------", MODES_BVC},
    {"BVS", "Branch on overflow set", "-------", MODES_BVS},
    {"CLC", "Clear carry flag", "------0", MODES_CLC},
    {"CLD", "Clear decimal mode", "---0---", MODES_CLD},
    {"CLI", "Clear interrupt disable bit", "----0--", MODES_CLI},
    {"CLV", "Clear overflow flag", "-0-----", MODES_CLV},
    {"CMP", "Compare memory and accumulator", "N----ZC", MODES_CMP},
    {"CPX", "Compare memory and index X", "N----ZC", MODES_CPX},
    {"CPY", "Compare memory and index Y", "N----ZC", MODES_CPY},
    {"DEC", "Decrement memory by one", "N----Z-", MODES_DEC},
    {"DEX", "Decrement index X by one", "N----Z-", MODES_DEX},
    {"DEY", "Decrement index Y by one", "N----Z-", MODES_DEY},
    {"EOR", "Exclusive-OR memory with accumulator", "N----Z-", MODES_EOR},
    {"INC", "Increment memory by one", "N----Z-", MODES_INC},
    {"INX", "Increment index X by one", "N----Z-", MODES_INX},
    {"INY", "Increment index Y by one", "N----Z-", MODES_INY},
    {"JMP", "Jump to new location", "-------", MODES_JMP},
    {"JSR", "Jump to new location saving return address", "-------", MODES_JSR},
    {"LDA", "Load accumulator with memory", "N----Z-", MODES_LDA},
    {"LDX", "Load index X with memory", "N----Z-", MODES_LDX},
    {"LDY", "Load index Y with memory", "N----Z-", MODES_LDY},
    {"LSR", "Shift right one bit (memory or accumulator)", "0----ZC", MODES_LSR},
    {"NOP", "No operation", "-------", MODES_NOP},
    {"ORA", "OR memory with accumulator", "N----Z-", MODES_ORA},
    {"PHA", "Push accumulator on stack", "-------", MODES_PHA},
    {"PHP", "Push processor status on stack", "-------", MODES_PHP},
    {"PLA", "Pull accumulator from stack", "N----Z-", MODES_PLA},
    {"PLP", "Pull processor status from stack", "NVBDIZC", MODES_PLP},
    {"ROL", "Rotate one bit left (memory or accumulator)", "N----ZC", MODES_ROL},
    {"ROR", "Rotate one bit right (memory or accumulator)", "N----ZC", MODES_ROR},
    {"RTI", "Return from interrupt", "NVBDIZC", MODES_RTI},
    {"RTS", "Return from subroutine", "-------", MODES_RTS},
    {"SBC", "Subtract memory from accumulator with borrow", "NV---ZC", MODES_SBC},
    {"SEC", "Set carry flag", "------1", MODES_SEC},
    {"SED", "Set decimal mode", "---1---", MODES_SED},
    {"SEI", "Set interrupt disable status", "----1--", MODES_SEI},
    {"STA", "Store accumulator in memory", "-------", MODES_STA},
    {"STX", "Store index X in memory", "-------", MODES_STX},
    {"STY", "Store index Y in memory", "-------", MODES_STY},
    {"TAX", "Transfer accumulator to index X", "N----Z-", MODES_TAX},
    {"TAY", "Transfer accumulator to index Y", "N----Z-", MODES_TAY},
    {"TSX", "Transfer stack pointer to index X", "N----Z-", MODES_TSX},
    {"TXA", "Transfer index X to accumulator", "N----Z-", MODES_TXA},
    {"TXS", "Transfer index X to stack pointer", "-------", MODES_TXS},
    {"TYA", "Transfer index Y to accumulator", "N----Z-", MODES_TYA},
}};

// Each alias is a full row with its text repeated, because the lookup compares names and does not
// follow references; a change to ALR therefore has to be made in ASR as well. A description must
// not be empty, since the page and both assembler hovers show it as it is. Names go in upper case,
// or the upper-cased search word would never match. ANC2 and SBC2 end in a digit to tell the
// second opcode from the one listed under the plain name.
constexpr std::array<Described, 31> ILLEGAL{{
    {"AHX", "Stores A & X & (high byte of address + 1) to memory. Unstable on some hardware revisions."},
    {"SHA", "Alias of AHX: stores A & X & (high byte of address + 1) to memory. Unstable on some hardware revisions."},
    {"ALR", "AND with immediate, then shift the accumulator right one bit."},
    {"ASR", "Alias of ALR: AND with immediate, then shift the accumulator right one bit."},
    {"ANC", "AND with immediate and copy bit 7 of the result into carry."},
    {"ANC2", "Alias of ANC using the second opcode ($2B)."},
    {"ARR", "AND with immediate, then rotate the accumulator right; C and V come from bits 6 and 5."},
    {"AXS", "Stores (A & X) minus immediate into X, setting flags like CMP."},
    {"SBX", "Alias of AXS: stores (A & X) minus immediate into X, setting flags like CMP."},
    {"DCP", "Decrements memory, then compares the result with A."},
    {"DCM", "Alias of DCP: decrements memory, then compares the result with A."},
    {"ISC", "Increments memory, then subtracts the result from A with borrow."},
    {"INS", "Alias of ISC: increments memory, then subtracts the result from A with borrow."},
    {"ISB", "Alias of ISC: increments memory, then subtracts the result from A with borrow."},
    {"LAS", "Loads A, X and the stack pointer with memory AND the stack pointer."},
    {"LAE", "Alias of LAS: loads A, X and the stack pointer with memory AND the stack pointer."},
    {"LDS", "Alias of LAS: loads A, X and the stack pointer with memory AND the stack pointer."},
    {"LAX", "Loads A and X with the same memory value."},
    {"LXA", "Loads A and X with (A | magic constant) & immediate. Unstable."},
    {"RLA", "Rotates memory left, then ANDs the result with A."},
    {"RRA", "Rotates memory right, then adds the result to A with carry."},
    {"SAX", "Stores A & X to memory."},
    {"SBC2", "Alias of SBC immediate using the undocumented opcode $EB."},
    {"SHX", "Stores X & (high byte of address + 1) to memory. Unstable on page crossing."},
    {"SHY", "Stores Y & (high byte of address + 1) to memory. Unstable on page crossing."},
    {"SLO", "Shifts memory left, then ORs the result with A."},
    {"SRE", "Shifts memory right, then EORs the result with A."},
    {"TAS", "Sets the stack pointer to A & X, then stores SP & (high byte of address + 1). Unstable."},
    {"SHS", "Alias of TAS: sets the stack pointer to A & X, then stores SP & (high byte of address + 1)."},
    {"XAA", "Transfers X to A, then ANDs with immediate (A | magic constant). Highly unstable."},
    {"ANE", "Alias of XAA: transfers X to A, then ANDs with immediate (A | magic constant). Highly unstable."},
}};

} // namespace text::lang::asm6502::help::detail
