/*
 * Pins down the table of languages and what hangs off each row: lookup by id, detection from names
 * and content, hover texts and the reference pages. Detection weighs several sources, and its
 * cases are arranged in pairs that differ in one input to show which source wins. Hover texts and
 * pages are compared with literal strings, so a change of wording or layout in the tables shows up
 * here as a failure.
 */
#include "text/lang/help.hpp"
#include "text/lang/language.hpp"

#include <gtest/gtest.h>

namespace text::lang {
namespace {

using context::TokenKind;
using Lines = std::vector<std::string_view>;

// Position matters as well as content: the first and last rows are pinned, so adding or moving a
// language means updating the count and the indexes. Ids are compared with their case, so "C"
// finds nothing although "c" does.
TEST(LanguageTable, NineteenRowsInOrderFoundByExactId) {
    ASSERT_EQ(languages().size(), 19u);
    EXPECT_EQ(languages()[0]->id, "6502-assembly");
    EXPECT_EQ(languages()[18], &c::LANGUAGE);
    EXPECT_EQ(language("c"), &c::LANGUAGE);
    EXPECT_EQ(language("C"), nullptr);
    EXPECT_EQ(language("basic-65")->name, "BASIC 65");
    EXPECT_EQ(modern::JAVASCRIPT.quotes.size(), 3u);
    EXPECT_TRUE(modern::PYTHON.indented_blocks);
    EXPECT_EQ(modern::YAML.opening_words.size(), 6u);
    EXPECT_EQ(asm6502::LANGUAGE.help_pages[0].title, "6502/6510 Instruction Set");
}

struct ShebangCase {
    const char* line;
    const Language* expected;
};

// Each case passes one first line and compares row addresses, with nullptr standing for a line
// that names no known interpreter.
class Shebangs : public testing::TestWithParam<ShebangCase> {};

TEST_P(Shebangs, Language) {
    EXPECT_EQ(language_for_shebang(GetParam().line), GetParam().expected) << GetParam().line;
}

// After env, the -S option is skipped but an assignment such as FOO=1 is not, so that line finds
// nothing. Blanks after "#!" and arguments after the program do no harm. A version may follow the
// name, as in perl5.36, but python3.x and pythonw are refused because letters follow where only a
// version may stand. Plain sh counts as Bash, while dash has no row.
INSTANTIATE_TEST_SUITE_P(
    Lines, Shebangs,
    testing::Values(ShebangCase{"#!/usr/bin/env -S python3 -u", &modern::PYTHON},
                    ShebangCase{"#!/usr/bin/env", nullptr}, ShebangCase{"#!/bin/sh", &modern::BASH},
                    ShebangCase{"#!/usr/bin/perl5.36", &modern::PERL}, ShebangCase{"#!/usr/bin/python3.x", nullptr},
                    ShebangCase{"#!  /usr/local/bin/node", &modern::JAVASCRIPT},
                    ShebangCase{"#!/usr/bin/env FOO=1 python3", nullptr},
                    ShebangCase{"#!/usr/bin/zsh -f", &modern::ZSH},
                    ShebangCase{"#!/usr/bin/nodejs", &modern::JAVASCRIPT}, ShebangCase{"#!/bin/dash", nullptr},
                    ShebangCase{"# not a shebang", nullptr}, ShebangCase{"#!/usr/bin/pythonw", nullptr}));

// What follows the base name must be empty or a complete version: "3.12" and "5" pass, a lone dot
// or a trailing letter does not.
TEST(Interpreters, VersionedNames) {
    EXPECT_TRUE(versioned_interpreter("python", "python"));
    EXPECT_TRUE(versioned_interpreter("python3.12", "python"));
    EXPECT_TRUE(versioned_interpreter("perl5", "perl"));
    EXPECT_FALSE(versioned_interpreter("python.", "python"));
    EXPECT_FALSE(versioned_interpreter("python3a", "python"));
    EXPECT_FALSE(versioned_interpreter("pythonw", "python"));
}

TEST(Detection, StartupNamesShebangsExtensionsAndSniffers) {
    EXPECT_EQ(language_for_shell_startup(".bashrc"), &modern::BASH);
    EXPECT_EQ(language_for_shell_startup("bashrc"), nullptr);
    EXPECT_EQ(language_for_shell_startup("config.fish"), &modern::FISH);
    const Lines zsh_script{"#!/bin/zsh", "echo hi"};
    // The shebang outranks the extension here: a file ending in SH whose first line names zsh is
    // Zsh.
    EXPECT_EQ(detect_language({.file_name = "run.SH", .sample_lines = zsh_script}), &modern::ZSH);
    // Startup names must match the whole file name, after the folders are dropped. With .py
    // appended the name is no longer .bashrc, so the extension decides.
    EXPECT_EQ(detect_language({.file_name = "/home/u/.bashrc.py"}), &modern::PYTHON);
    EXPECT_EQ(detect_language({.file_name = "/home/u/.bashrc"}), &modern::BASH);
    EXPECT_EQ(detect_language({.file_name = "main.C"}), &c::LANGUAGE);
    // The same zsh lines give nothing under .md but Zsh for a name without an extension, so
    // content does not rescue every name whose extension has no language.
    EXPECT_EQ(detect_language({.file_name = "notes.md", .sample_lines = zsh_script}), nullptr);
    EXPECT_EQ(detect_language({.file_name = "tool", .sample_lines = zsh_script}), &modern::ZSH);
    EXPECT_EQ(detect_language({.file_name = "demo.asm"}), &asm6502::LANGUAGE);
    // Several assembler dialects can claim .asm; the preferred row settles which one is returned,
    // and without it the answer is the 6502 row.
    EXPECT_EQ(detect_language({.file_name = "demo.asm", .preferred = &acme6502::LANGUAGE}), &acme6502::LANGUAGE);
    const std::string_view own[] = {"x65"};
    EXPECT_EQ(detect_language({.file_name = "demo.x65", .assembler_extensions = own}), &asm6502::LANGUAGE);
    // A caller's own list replaces the usual assembler extensions rather than adding to them, so
    // .asm stops matching once only x65 is listed.
    EXPECT_EQ(detect_language({.file_name = "demo.asm", .assembler_extensions = own}), nullptr);
    // A setting written with its dot, in capitals, names the same extension.
    const std::string_view dotted[] = {".ASM", "..S"};
    EXPECT_EQ(detect_language({.file_name = "demo.asm", .assembler_extensions = dotted}), &asm6502::LANGUAGE);
    EXPECT_EQ(detect_language({.file_name = "demo.s", .assembler_extensions = dotted}), &asm6502::LANGUAGE);
    // With no extension and no shebang, the numbered lines themselves have to identify the
    // program.
    const Lines basic{"10 PRINT \"HI\"", "20 ? 1", "30 A(1)=2"};
    EXPECT_EQ(detect_language({.file_name = "PROGRAM", .sample_lines = basic}), &basic::LANGUAGE);
}

TEST(Sniffers, Asm65xxCountsAndThreshold) {
    const Lines five{"  lda #$01",
                     "  sta $d020",
                     "; comment",
                     "this is plain prose here",
                     "more prose words here ok",
                     "and some more prose text",
                     ""};
    EXPECT_TRUE(asm6502::LANGUAGE.looks_like(five)); // 5 counted, 2 assembly-like
    // Half of these lines look like assembly, a larger share than the two in five above, yet the
    // answer is no: four counted lines are too few.
    const Lines four{"  lda #$01", "  sta $d020", "prose prose prose prose", "more prose words here ok"};
    EXPECT_FALSE(asm6502::LANGUAGE.looks_like(four));
}

TEST(Sniffers, M68000AndC) {
    const Lines m68{"start:",         "        move.l  d0,d1", "        rts",
                    "        dc.w 1", "loop    dbra d0,loop",  "        nop"};
    EXPECT_TRUE(asm68000::LANGUAGE.looks_like(m68));
    const Lines c{"#include <stdio.h>", "", "int main(void)", "{", "    printf(\"hi\");", "    return 0;", "}"};
    EXPECT_TRUE(c::LANGUAGE.looks_like(c));
    // The sniffers must also keep apart: the 68000 sample accepted above may not pass as C.
    EXPECT_FALSE(c::LANGUAGE.looks_like(m68));
}

TEST(Sniffers, BasicAndBasic65) {
    EXPECT_TRUE(basic::LANGUAGE.looks_like(Lines{"10 PRINT \"A\"", "20 ?\"B\"", "30 A(1) = 2"}));
    // Each refused sample breaks one rule: the line number 10 repeats, 64000 is above the highest
    // line number, 63999, and the last line has a number but no statement.
    EXPECT_FALSE(basic::LANGUAGE.looks_like(Lines{"10 PRINT", "10 PRINT", "30 END"}));
    EXPECT_FALSE(basic::LANGUAGE.looks_like(Lines{"10 PRINT", "20 PRINT", "64000 END"}));
    EXPECT_FALSE(basic::LANGUAGE.looks_like(Lines{"10 PRINT", "20 PRINT", "30"}));
    // This program and the next differ only in the string "DOWN" after the first PRINT, and that
    // alone turns the answer to BASIC 65.
    EXPECT_FALSE(basic::LANGUAGE_BASIC65.looks_like(Lines{"10 PRINT", "20 PRINT", "30 END"}));
    EXPECT_TRUE(basic::LANGUAGE_BASIC65.looks_like(Lines{"10 PRINT \"DOWN\"", "20 PRINT", "30 END"}));
}

TEST(Hover, SixtyFiveOhTwoAndFortyFiveGs02) {
    const auto lda = asm6502::LANGUAGE.hover_for(TokenKind::Mnemonic, "LdA");
    ASSERT_TRUE(lda);
    EXPECT_EQ(lda->title, "LDA");
    EXPECT_EQ(lda->lines[0], "Load accumulator with memory");
    // Flags are fixed-width text with a dash for each one left alone. The 6502 string has seven
    // places and the 45GS02 string below has eight, so the two cannot be compared by position.
    EXPECT_EQ(lda->lines[1], "Flags N----Z-");
    EXPECT_EQ(lda->lines[2], "Immediate      $A9  2B  2cy");
    // Two heading lines, the summary and the flags, come before one line for each of the eight
    // addressing modes of LDA.
    EXPECT_EQ(lda->lines.size(), 2u + 8u);
    const auto adc = asm6502::help::describe_mnemonic("adc");
    EXPECT_EQ(adc->flags, "NV---ZC");
    EXPECT_EQ(adc->modes.back().mode, "(Indirect),Y");
    // Cycles are kept as text because of the star, which marks the extra cycle taken when indexing
    // crosses a page.
    EXPECT_EQ(adc->modes.back().cycles, "5*");
    const auto gs = asm45gs02::LANGUAGE.hover_for(TokenKind::Mnemonic, "lda");
    EXPECT_EQ(gs->lines[1], "Flags N-----Z-");
    EXPECT_EQ(gs->lines[2], "Since: 6502");
    const auto ldq = asm45gs02::LANGUAGE.hover_for(TokenKind::Mnemonic, "LDQ");
    EXPECT_EQ(ldq->lines.back(), "Q is A/X/Y/Z combined (A lsb, Z msb).");
    EXPECT_EQ(asm6502::LANGUAGE.hover_for(TokenKind::IllegalMnemonic, "sbc2")->title, "SBC2 (illegal opcode)");
    const auto dop = acme6502::LANGUAGE.hover_for(TokenKind::IllegalMnemonic, "dop");
    EXPECT_EQ(dop->lines.back(), "Needs `!cpu 6510` in ACME.");
    // The token kind takes part in the lookup: a label spelled like an instruction gets no hover.
    EXPECT_FALSE(asm6502::LANGUAGE.hover_for(TokenKind::Label, "lda"));
}

TEST(Hover, M68000BasicAndC) {
    const auto move = asm68000::LANGUAGE.hover_for(TokenKind::Mnemonic, "move.l");
    ASSERT_TRUE(move);
    EXPECT_EQ(move->title, "MOVE.L");
    EXPECT_EQ(move->lines.back(), "Since: 68000");
    // A size suffix is checked, not just cut off: .l is kept in the title above, while the unknown
    // .z gives no hover at all.
    EXPECT_FALSE(asm68000::LANGUAGE.hover_for(TokenKind::Mnemonic, "move.z"));
    // The five places are X, N, Z, V and C in that order, and U marks a flag left undefined, here
    // N and V.
    EXPECT_EQ(asm68000::help::describe_mnemonic("abcd")->flags, "XUZUC");
    const auto print = basic::LANGUAGE.hover_for(TokenKind::Mnemonic, "?");
    ASSERT_TRUE(print);
    EXPECT_EQ(print->title, "? (PRINT)");
    EXPECT_EQ(print->lines.back(), "`?` is the ROM's abbreviation for PRINT.");
    // GRAPHIC belongs to BASIC 65 alone, so the same word has a hover in one dialect and none in
    // the other.
    EXPECT_FALSE(basic::LANGUAGE.hover_for(TokenKind::Mnemonic, "GRAPHIC"));
    EXPECT_TRUE(basic::LANGUAGE_BASIC65.hover_for(TokenKind::Mnemonic, "graphic"));
    EXPECT_EQ(c::LANGUAGE.hover_for(TokenKind::Keyword, "__chip")->lines.back(), "vbcc extension — not portable C.");
    EXPECT_FALSE(c::LANGUAGE.hover_for(TokenKind::Keyword, "while"));
}

TEST(ReferencePages, BuiltFromTheTables) {
    const std::string& page6502 = asm6502::LANGUAGE.help_pages[0].body();
    EXPECT_TRUE(page6502.starts_with("# 6502/6510 Instruction Set\n"));
    EXPECT_NE(page6502.find("### ADC — Add memory to accumulator with carry\n\nFlags `NV---ZC`\n\n"),
              std::string::npos);
    // The columns are mode, opcode in hex, bytes and cycles; this is the same ADC entry whose
    // cycles the hover test reads as "5*".
    EXPECT_NE(page6502.find("| (Indirect),Y | 71 | 2 | 5* |"), std::string::npos);
    EXPECT_NE(
        page6502.find("| SHA | Alias of AHX: stores A & X & (high byte of address + 1) to memory. Unstable on some "
                      "hardware revisions. |"),
        std::string::npos);
    EXPECT_EQ(&asm6502::LANGUAGE.help_pages[0].body(), &page6502); // built once
    const std::string& gs = asm45gs02::help::instruction_set_page();
    EXPECT_NE(gs.find("## MEGA65\n\nThe 32-bit Q pseudo-register operations.\n"), std::string::npos);
    // The words are in character order, which puts !08 first and !8 after !32. The two spaces
    // before the line end are a Markdown line break and part of the expected text.
    EXPECT_NE(gs.find("`!08` · `!16` · `!24` · `!32` · `!8` · `!addr` · `!address` · `!al`  \n"), std::string::npos);
    EXPECT_NE(asm68000::help::instruction_set_page().find("| ABCD | 68000 | XUZUC | Add Decimal with Extend |"),
              std::string::npos);
    const std::string& v2 = basic::help::keyword_page();
    EXPECT_NE(v2.find("## Program flow\n\n- **`END`** — "), std::string::npos);
    EXPECT_NE(basic::help::keyword_page_basic65().find("## Sound & music\n"), std::string::npos);
}

} // namespace
} // namespace text::lang
