/*
 * Feeds single lines to the tokenizers for 65xx assembly, 68000 assembly, BASIC and C, and
 * compares the tokens with a string that describe builds from them as kind and text. Text that
 * gets no token is absent from that string, so an empty expectation means nothing on the line was
 * recognised. The 65xx and C tokenizers also take and return whether a block comment is open, and
 * the caller must hand that flag from one line to the next; the other two look at a line by
 * itself.
 */
#include "lang/token_text.hpp"
#include "text/lang/asm65xx/syntax.hpp"
#include "text/lang/asm68000/syntax.hpp"
#include "text/lang/basic/syntax.hpp"
#include "text/lang/c/syntax.hpp"

#include <gtest/gtest.h>

namespace text::lang {
namespace {

using testing_support::describe;

struct LineCase {
    const asm65xx::AsmDialect* dialect;
    std::u32string line;
    std::string expected;
};

class AsmLines : public testing::TestWithParam<LineCase> {};

TEST_P(AsmLines, Tokenize) {
    const auto& c = GetParam();
    // The false says that no block comment is open when the line starts, so every case here stands
    // alone.
    EXPECT_EQ(describe(c.line, asm65xx::tokenize_line_with_state(c.line, false, *c.dialect).tokens), c.expected);
}

// Many lines appear to show a dialect difference. In ASM6502 a semicolon starts no comment, so
// "lax" after it is still coloured, whereas ACME6502 takes the rest of the line. "loop &17" has a
// label and a prefixed number only in ACME6502. There a leading "--" is a label, but the "-" of
// "-1" is not. ASM45GS02 does not know nop as a mnemonic: indented it yields nothing, in the first
// column it becomes a label.
INSTANTIATE_TEST_SUITE_P(
    Dialects, AsmLines,
    testing::Values(
        LineCase{&asm65xx::ASM6502, U"    lda #$ff // load", "Mnemonic:lda Number:$ff Comment:// load"},
        LineCase{&asm65xx::ASM6502, U"start: sta $d020,x", "Label:start Mnemonic:sta Number:$d020"},
        LineCase{&asm65xx::ASM6502, U"  .byte 1, 2.5, %0101", "Directive:.byte Number:1 Number:2.5 Number:%0101"},
        LineCase{&asm65xx::ASM6502, U".unknown 3", "Number:3"},
        LineCase{&asm65xx::ASM6502, U"#import \"lib.asm\"", "Directive:#import String:\"lib.asm\""},
        LineCase{&asm65xx::ASM6502, U"  .text @\"a\\\"b\" ; x", "Directive:.text String:@\"a\\\"b\""},
        LineCase{&asm65xx::ASM6502, U"!loop: dex", "Label:!loop: Mnemonic:dex"},
        LineCase{&asm65xx::ASM6502, U"  sbc2 #1 ; lax", "IllegalMnemonic:sbc2 Number:1 IllegalMnemonic:lax"},
        LineCase{&asm65xx::ASM6502, U"loop &17", "Number:17"},
        LineCase{&asm65xx::ACME6502, U"loop &17", "Label:loop Number:&17"},
        LineCase{&asm65xx::ACME6502, U"-- bne --", "Label:-- Mnemonic:bne"},
        LineCase{&asm65xx::ACME6502, U"-1", "Number:1"},
        LineCase{&asm65xx::ACME6502, U"  !byte $01 ; data", "Directive:!byte Number:$01 Comment:; data"},
        LineCase{&asm65xx::ACME6502, U"  !nonsense 1", "Number:1"},
        LineCase{&asm65xx::ACME6502, U".local: rts", "Label:.local: Mnemonic:rts"},
        LineCase{&asm65xx::ACME6502, U"@cheap jmp @cheap", "Label:@cheap Mnemonic:jmp Label:@cheap"},
        LineCase{&asm65xx::ACME6502, U"  dop $12", "IllegalMnemonic:dop Number:$12"},
        LineCase{&asm65xx::ASM45GS02, U"  nop", ""}, LineCase{&asm65xx::ASM45GS02, U"nop", "Label:nop"},
        LineCase{&asm65xx::ASM45GS02, U"  ldq ($02),z", "Mnemonic:ldq Number:$02"},
        LineCase{&asm65xx::ASM45GS02, U"  bbr3 $fe, skip", "Mnemonic:bbr3 Number:$fe"}));

TEST(AsmBlockComments, OpenCommentCarriesToTheNextLine) {
    const std::u32string first = U"  lda #1 /* start";
    auto a = asm65xx::tokenize_line_with_state(first, false, asm65xx::ASM6502);
    EXPECT_TRUE(a.ends_in_block_comment);
    EXPECT_EQ(describe(first, a.tokens), "Mnemonic:lda Number:1 Comment:/* start");
    const std::u32string middle = U"  still comment";
    auto b = asm65xx::tokenize_line_with_state(middle, true, asm65xx::ASM6502);
    EXPECT_TRUE(b.ends_in_block_comment);
    EXPECT_EQ(describe(middle, b.tokens), "Comment:  still comment");
    const std::u32string last = U"end */ rts";
    auto c = asm65xx::tokenize_line_with_state(last, true, asm65xx::ASM6502);
    EXPECT_FALSE(c.ends_in_block_comment);
    EXPECT_EQ(describe(last, c.tokens), "Comment:end */ Mnemonic:rts");
    // ACME has no block comments: the same opening is plain text.
    EXPECT_FALSE(asm65xx::tokenize_line_with_state(first, false, asm65xx::ACME6502).ends_in_block_comment);
}

struct M68Case {
    std::u32string line;
    std::string expected;
};

class M68Lines : public testing::TestWithParam<M68Case> {};

TEST_P(M68Lines, Tokenize) {
    EXPECT_EQ(describe(GetParam().line, asm68000::syntax::tokenize_line(GetParam().line)), GetParam().expected);
}

// A numbered local label such as 1$ is recognised both where it is defined and as an operand,
// while .loop is coloured only at its definition. The star opens a comment in the first column. An
// unknown size as in move.z drops the whole word, and registers never get a token in these cases.
INSTANTIATE_TEST_SUITE_P(
    Lines, M68Lines,
    testing::Values(M68Case{U"start:  move.l  #$10,d0 ; go", "Label:start: Mnemonic:move.l Number:$10 Comment:; go"},
                    M68Case{U"1$      dbra d0,1$", "Label:1$ Mnemonic:dbra Label:1$"},
                    M68Case{U"        dc.w 12,%101", "Directive:dc.w Number:12 Number:%101"},
                    M68Case{U"        move.z d0,d1", ""}, M68Case{U"* a comment line", "Comment:* a comment line"},
                    M68Case{U".loop   bra.s .loop", "Label:.loop Mnemonic:bra.s"},
                    M68Case{U"label   rts", "Label:label Mnemonic:rts"},
                    M68Case{U"        lea \"x\",a0", "Mnemonic:lea String:\"x\""}));

// Case is ignored, and a suffix must be a single known size letter: .l and .x pass, .z and .ll do
// not. Directives accept a size too, as xref.l shows.
TEST(M68Words, SizeSuffixesAndCase) {
    EXPECT_TRUE(asm68000::syntax::is_mnemonic("MOVE.L"));
    EXPECT_TRUE(asm68000::syntax::is_mnemonic("fmove.x"));
    EXPECT_FALSE(asm68000::syntax::is_mnemonic("move.z"));
    EXPECT_FALSE(asm68000::syntax::is_mnemonic("move.ll"));
    EXPECT_TRUE(asm68000::syntax::is_directive("DC.B"));
    EXPECT_TRUE(asm68000::syntax::is_directive("xref.l"));
    EXPECT_FALSE(asm68000::syntax::is_directive("rts"));
}

struct BasicCase {
    bool basic65;
    std::u32string line;
    std::string expected;
};

class BasicLines : public testing::TestWithParam<BasicCase> {};

TEST_P(BasicLines, Tokenize) {
    const auto& c = GetParam();
    // The keyword set is the only thing that differs between the two dialects; the same tokenize
    // function serves both.
    const auto keywords = c.basic65 ? basic::syntax::keywords_basic65() : basic::syntax::keywords_v2();
    EXPECT_EQ(describe(c.line, basic::syntax::tokenize(c.line, keywords)), c.expected);
}

// Keywords need no blanks around them, so FORI=1TO10 splits into FOR, 1, TO and 10, yet BASIC 65
// reads FORMAT as one word and not as FOR. The 1 in A1 belongs to the variable. DATA hides its
// items up to a colon outside quotes, so "A:B" does not end it. REM with nothing after it gives no
// empty comment. An exponent needs digits, so .5e yields only .5.
INSTANTIATE_TEST_SUITE_P(
    Lines, BasicLines,
    testing::Values(BasicCase{false, U"10 FORI=1TO10:PRINTI",
                              "Label:10 Mnemonic:FOR Number:1 Mnemonic:TO Number:10 Mnemonic:PRINT"},
                    BasicCase{false, U"20 A1=2", "Label:20 Number:2"},
                    BasicCase{false, U"30 DATA 1,\"A:B\",3:PRINT", "Label:30 Mnemonic:DATA Mnemonic:PRINT"},
                    BasicCase{false, U"40 REM hello", "Label:40 Mnemonic:REM Comment: hello"},
                    BasicCase{false, U"50 PRINT:REM", "Label:50 Mnemonic:PRINT Mnemonic:REM"},
                    BasicCase{false, U"60 GOSUB 100", "Label:60 Mnemonic:GOSUB Number:100"},
                    BasicCase{false, U"70 ? \"HI\" 1.5E+3", "Label:70 Mnemonic:? String:\"HI\" Number:1.5E+3"},
                    BasicCase{false, U"80 x=.5e", "Label:80 Number:.5"},
                    BasicCase{false, U"90 graphic 1", "Label:90 Number:1"},
                    BasicCase{true, U"90 graphic 1", "Label:90 Mnemonic:graphic Number:1"},
                    BasicCase{true, U"10 FORMAT", "Label:10 Mnemonic:FORMAT"}));

// Kinds are reused for C: a type name such as ULONG is a Mnemonic, the __chip extension an
// IllegalMnemonic and NULL a Number. The header name in angle brackets counts as a string after
// #include.
TEST(CLineTokenizer, KeywordsTypesExtensionsAndPreprocessor) {
    const std::u32string include = U"#include <exec/types.h>";
    EXPECT_EQ(describe(include, c::syntax::tokenize_line_with_state(include, false).tokens),
              "Directive:#include String:<exec/types.h>");
    const std::u32string decl = U"ULONG __chip buf[2] = {NULL}; // x";
    EXPECT_EQ(describe(decl, c::syntax::tokenize_line_with_state(decl, false).tokens),
              "Mnemonic:ULONG IllegalMnemonic:__chip Number:2 Number:NULL Comment:// x");
    // The sign after p belongs to the hexadecimal number, so 0x1p+3 stays one token.
    const std::u32string label = U"again: x = 0x1p+3;";
    EXPECT_EQ(describe(label, c::syntax::tokenize_line_with_state(label, false).tokens), "Label:again: Number:0x1p+3");
    // A name before a double colon must not be taken for a label, unlike "again:" above.
    const std::u32string scope = U"a::b";
    EXPECT_EQ(describe(scope, c::syntax::tokenize_line_with_state(scope, false).tokens), "");
    const std::u32string open = U"int x; /* open";
    EXPECT_TRUE(c::syntax::tokenize_line_with_state(open, false).ends_in_block_comment);
}

} // namespace
} // namespace text::lang
