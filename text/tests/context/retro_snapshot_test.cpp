/*
 * Checks which checkpoints a RetroSnapshot preparation leaves, how a later one continues from
 * them, and how an edit moves tokens. A prepare call takes the previous snapshot, or null, and
 * returns a new one or an error, so the tests chain calls by passing the last result on. A
 * checkpoint maps a line number to a flag telling whether that line begins inside a block comment.
 * A range is recorded as done once its lines have been scanned.
 */
#include "text/context/retro_snapshot.hpp"

#include <gtest/gtest.h>

namespace text::context {
namespace {

using namespace std::chrono_literals;
using lang::RetroDialect;

auto later() {
    return std::chrono::steady_clock::now() + 10s;
}

std::string lines(std::size_t count, std::string_view each) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += std::string(each) + "\n";
    return out;
}

TEST(RetroSnapshot, RangeInLine1000ScansFromZeroAndLeavesCheckpoints) {
    const Rope text = Rope::from(lines(1200, "  lda #$01"));
    const std::size_t start = text.char_after_break(1000).value;
    auto s = RetroSnapshot::prepare(RetroDialect::Asm6502, text, nullptr, {{start, start + 5}}, later());
    ASSERT_TRUE(s);
    std::vector<std::size_t> keys;
    for (const auto& [line, flag] : s->checkpoints())
        keys.push_back(line);
    EXPECT_EQ(keys, (std::vector<std::size_t>{0, 256, 512, 768, 1001}));
    EXPECT_EQ(s->tokens().front().start.value, 2u); // line 0 was tokenized as well
    EXPECT_EQ(s->ranges(), (ScalarRanges{{start, start + 5}}));
    // Asking again for a contained range adds nothing.
    auto again = RetroSnapshot::prepare(RetroDialect::Asm6502, text, &*s, {{start + 1, start + 2}}, later());
    EXPECT_EQ(again->tokens(), s->tokens());
}

TEST(RetroSnapshot, BlockCommentStateComesFromCheckpoints) {
    std::string source = lines(10, "  nop") + "/* open\n" + lines(300, "  lda #1") + "*/ rts\n";
    const Rope text = Rope::from(source);
    const std::size_t line300 = text.char_after_break(300).value;
    auto first = RetroSnapshot::prepare(RetroDialect::Asm6502, text, nullptr, {{0, 10}}, later());
    ASSERT_TRUE(first);
    auto s = RetroSnapshot::prepare(RetroDialect::Asm6502, text, &*first, {{line300, line300 + 3}}, later());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->checkpoints().at(256));
    EXPECT_EQ(s->context_at("6502-assembly", line300 + 2).kind, ContextKind::Comment);
    const std::size_t last = text.char_after_break(311).value;
    auto end = RetroSnapshot::prepare(RetroDialect::Asm6502, text, &*s, {{last, last + 6}}, later());
    EXPECT_EQ(end->context_at("6502-assembly", last).kind, ContextKind::Comment);
    EXPECT_EQ(end->context_at("6502-assembly", last + 4).kind, ContextKind::Code);
}

TEST(RetroSnapshot, LineCapLeavesTheRangeUnrecorded) {
    const Rope text = Rope::from(lines(50010, "x"));
    auto s = RetroSnapshot::prepare(RetroDialect::BasicV2, text, nullptr, {{0, text.len_chars()}}, later());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->ranges().empty());
    EXPECT_TRUE(s->checkpoints().contains(50000));
}

TEST(RetroSnapshot, EmptyDocumentAndRangeErrors) {
    const Rope empty;
    EXPECT_TRUE(RetroSnapshot::prepare(RetroDialect::BasicV2, empty, nullptr, {{0, 0}}, later()));
    EXPECT_EQ(RetroSnapshot::prepare(RetroDialect::BasicV2, empty, nullptr, {{0, 1}}, later()).error(),
              "requested scalar range 0..1 is outside document length 0");
}

TEST(RetroSnapshot, APreparationPastItsDeadlineKeepsItsLinesAndTheNextGoesOn) {
    const Rope text = Rope::from(lines(3, "10 PRINT \"HI\""));
    const ScalarRange last{text.char_after_break(2).value, text.char_after_break(2).value + 8};
    std::optional<RetroSnapshot> s;
    for (std::size_t line = 1; line <= 3; ++line) {
        auto next = RetroSnapshot::prepare(RetroDialect::BasicV2, text, s ? &*s : nullptr, {last},
                                           std::chrono::steady_clock::now());
        ASSERT_TRUE(next);
        s = std::move(*next);
        EXPECT_TRUE(s->checkpoints().contains(line)) << line;
        EXPECT_EQ(s->ranges().empty(), line < 3) << line;
    }
    auto whole = RetroSnapshot::prepare(RetroDialect::BasicV2, text, nullptr, {last}, later());
    EXPECT_EQ(s->tokens(), whole->tokens());
}

TEST(RetroSnapshot, EditMovesTokensAndDropsLaterCheckpoints) {
    const Rope text = Rope::from(lines(600, "10 PRINT \"HELLO\""));
    auto s = RetroSnapshot::prepare(RetroDialect::BasicV2, text, nullptr, {{0, text.len_chars()}}, later());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->checkpoints().contains(512));
    // Replace from inside the first string to the line break by one character: the string's part before
    // the edit keeps its colour, the rest of the text moves on.
    s->edit(0, CharEdit{11, 17, 18});
    EXPECT_TRUE(s->stale());
    EXPECT_EQ(s->checkpoints().size(), 1u);
    // Tokens 0 and 1 are the line number and PRINT; token 2 is the string, 9..16 before the edit.
    EXPECT_EQ(s->tokens()[2].start.value, 9u);
    EXPECT_EQ(s->tokens()[2].end.value, 11u);   // cut at the edit's start
    // It began at 17 and moves by new end minus old end, 18 - 17 = 1.
    EXPECT_EQ(s->tokens()[3].start.value, 18u); // the next line's number moved
    // Typing inside a token extends it.
    s->edit(0, CharEdit{10, 10, 11});
    EXPECT_EQ(s->tokens()[2].end.value, 12u);
    auto later_edit = RetroSnapshot::prepare(RetroDialect::BasicV2, text, nullptr, {{0, text.len_chars()}}, later());
    later_edit->edit(300, CharEdit{5000, 5000, 5001});
    EXPECT_TRUE(later_edit->checkpoints().contains(256));
    EXPECT_FALSE(later_edit->checkpoints().contains(512));
    // A stale prior keeps only its checkpoints.
    auto next = RetroSnapshot::prepare(RetroDialect::BasicV2, text, &*later_edit, {{0, 3}}, later());
    EXPECT_EQ(next->ranges(), (ScalarRanges{{0, 3}}));
}

} // namespace
} // namespace text::context
