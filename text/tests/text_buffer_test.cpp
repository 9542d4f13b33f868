/*
 * Pins down how a TextBuffer maps character offsets to lines and columns, which positions and
 * ranges it refuses, and how revisions move with undo and redo. Each test builds small buffers
 * from literals, acts on them and compares the result, or the error with the numbers it carries.
 * Offsets count characters, and the offset equal to the length is still a valid position. Undo
 * returns to an earlier revision number, while a new edit takes one that was not used before. The
 * last test needs over 4 GiB of address space and skips itself without it.
 */
#include <text/text_buffer.hpp>

#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include "support/char_range.hpp"

#include <sys/mman.h>

namespace text {
namespace {

using test::range;

TEST(TextBufferLines, EmptyBufferHasOneEmptyLine) {
    TextBuffer buffer;
    EXPECT_EQ(buffer.len_chars(), 0u);
    EXPECT_EQ(buffer.len_lines(), 1u);
    // An empty last line counts for len_lines but not for content_lines, so the empty buffer has
    // one line and no content lines.
    EXPECT_EQ(buffer.content_lines(), 0u);
    EXPECT_EQ(buffer.position_at(CharOffset(0)), (TextPosition{LineNo(0), 0}));
    EXPECT_EQ(buffer.line_extent(LineNo(0)), (LineExtent{CharOffset(0), CharOffset(0), CharOffset(0)}));
    EXPECT_EQ(buffer.offset_at(LineNo(0), 0), CharOffset(0));
    auto error = buffer.offset_at(LineNo(1), 0);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error(), (PositionError{PositionError::LineOutOfBounds{LineNo(1), 1}}));
    EXPECT_EQ(debug_string(error.error()), "LineOutOfBounds { line: 1, line_count: 1 }");
}

TEST(TextBufferLines, PositionsAndExtentsOfTwoLines) {
    TextBuffer buffer("ab\ncd");
    struct Case {
        std::size_t offset;
        TextPosition position;
    };
    // Offset 2 is the line feed itself, which belongs to the line it ends. Offset 3 starts the
    // next line, and offset 5 is the end of the text.
    for (Case c : {Case{2, {LineNo(0), 2}}, Case{3, {LineNo(1), 0}}, Case{5, {LineNo(1), 2}}}) {
        EXPECT_EQ(buffer.position_at(CharOffset(c.offset)), c.position) << c.offset;
    }
    auto past = buffer.position_at(CharOffset(6));
    ASSERT_FALSE(past);
    EXPECT_EQ(debug_string(past.error()), "OffsetOutOfBounds { offset: CharOffset(6), len: 5 }");
    // The three offsets are the line's start, the end of its content and the start of the next
    // line. Here the line feed lies between 2 and 3.
    EXPECT_EQ(buffer.line_extent(LineNo(0)), (LineExtent{CharOffset(0), CharOffset(2), CharOffset(3)}));
    auto column = buffer.offset_at(LineNo(0), 3);
    ASSERT_FALSE(column);
    EXPECT_EQ(column.error(), (PositionError{PositionError::ColumnOutOfBounds{TextPosition{LineNo(0), 3}, 2}}));
    EXPECT_EQ(buffer.offset_at(LineNo(1), 2), CharOffset(5));
    EXPECT_EQ(buffer.line_content(LineNo(1)), std::string_view("cd"));
}

TEST(TextBufferLines, TrailingLineFeedStartsAnEmptyLastLine) {
    TextBuffer buffer("ab\n");
    EXPECT_EQ(buffer.len_lines(), 2u);
    // After a final line feed all three offsets of the last line meet at the text length, 3.
    EXPECT_EQ(buffer.line_extent(LineNo(1)), (LineExtent{CharOffset(3), CharOffset(3), CharOffset(3)}));
    EXPECT_EQ(buffer.content_lines(), 1u);
    EXPECT_EQ(TextBuffer("a").content_lines(), 1u);
    EXPECT_EQ(TextBuffer("a\nb").content_lines(), 2u);
}

TEST(TextBufferLines, RareBreaksCountAsLinesAndStayInTheLineText) {
    // The second literal is split because a hex escape takes in every hex digit that follows, and
    // the letter b is one. Its three escaped bytes form one character, so both texts have the same
    // offsets.
    for (std::string_view text : {std::string_view("a\fb\nc"), std::string_view("a\xE2\x80\xA8"
                                                                                "b\nc")}) {
        TextBuffer buffer(text);
        EXPECT_EQ(buffer.len_lines(), 3u);
        LineExtent first = buffer.line_extent(LineNo(0));
        EXPECT_EQ(first.end, first.next) << "the break stays inside the line's text";
        EXPECT_EQ(first.next, CharOffset(2));
        EXPECT_EQ(buffer.position_at(CharOffset(1))->line, LineNo(0));
        EXPECT_EQ(buffer.position_at(CharOffset(2))->line, LineNo(1));
    }
}

TEST(TextBufferLines, OffsetsCountCharacters) {
    // Seven bytes make three characters here: one of two bytes, one of four, and the x at offset
    // 2.
    TextBuffer buffer("\xC3\xA9\xF0\x9F\x98\x80x");
    EXPECT_EQ(buffer.len_chars(), 3u);
    EXPECT_EQ(buffer.char_at(CharOffset(2)), U'x');
}

TEST(TextBufferSelection, EndsAtTheTextEndAreValid) {
    TextBuffer buffer("abc");
    auto ok = buffer.selection(CharOffset(3), CharOffset(3));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->revision, Revision(0));
    // Both ends lie past the length 3, and the error names the first of them, 4.
    auto bad = buffer.selection(CharOffset(4), CharOffset(9));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (SelectionError{SelectionError::OutOfBounds{CharOffset(4), 3}}));
}

TEST(TextBufferHistory, ReplacingWithTheSameTextChangesNothing) {
    TextBuffer buffer("abc");
    ASSERT_TRUE(buffer.replace(range(0, 1), "x"));
    // Character 1 is already b, so the buffer stays at revision 1 with the single undo step of the
    // edit above.
    auto outcome = buffer.replace(range(1, 2), "b");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, ReplaceOutcome::unchanged());
    EXPECT_EQ(buffer.revision(), Revision(1));
    EXPECT_EQ(buffer.undo_depth(), 1u);
}

TEST(TextBufferHistory, EachEditIsOneUndoStepWithTheGroupClosed) {
    TextBuffer buffer("abc");
    EXPECT_EQ(*buffer.replace(range(3, 3), "d"), ReplaceOutcome::edited(Revision(1)));
    EXPECT_EQ(*buffer.replace(range(4, 4), "e"), ReplaceOutcome::edited(Revision(2)));
    // No group is open, so the two adjacent insertions are not merged and need one undo each.
    ASSERT_TRUE(buffer.undo());
    EXPECT_EQ(buffer.text().to_string(), "abcd");
    ASSERT_TRUE(buffer.undo());
    EXPECT_EQ(buffer.text().to_string(), "abc");
    EXPECT_EQ(buffer.revision(), Revision(0));
    EXPECT_FALSE(buffer.undo());
}

TEST(TextBufferHistory, AGroupUndoesAndRedoesAsOneStep) {
    TextBuffer buffer("abc");
    buffer.open_group();
    ASSERT_TRUE(buffer.replace(range(3, 3), "d"));
    ASSERT_TRUE(buffer.replace(range(4, 4), "e"));
    // The group is still open here; undo takes back both of its edits without a close_group call
    // first.
    ASSERT_TRUE(buffer.undo());
    EXPECT_EQ(buffer.text().to_string(), "abc");
    ASSERT_TRUE(buffer.redo());
    EXPECT_EQ(buffer.text().to_string(), "abcde");
    EXPECT_EQ(buffer.revision(), Revision(2));
}

TEST(TextBufferHistory, ANewEditAfterUndoDropsRedo) {
    TextBuffer buffer("abc");
    ASSERT_TRUE(buffer.replace(range(0, 1), "x"));
    ASSERT_TRUE(buffer.undo());
    ASSERT_TRUE(buffer.replace(range(0, 1), "y"));
    // The edit to y replaced the undone edit to x, so there is nothing left to redo.
    EXPECT_FALSE(buffer.redo());
}

TEST(TextBufferHistory, AnEmptyGroupRecordsNothing) {
    TextBuffer buffer("abc");
    buffer.open_group();
    buffer.close_group();
    EXPECT_EQ(buffer.undo_depth(), 0u);
}

TEST(TextBufferHistory, RangesPastTheEndAreRefused) {
    TextBuffer buffer("abcde");
    // The start, 2, is inside the text, but the range is refused as a whole and not cut down to
    // the length 5.
    auto outcome = buffer.replace(range(2, 9), "x");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), (RangeError{RangeError::OutOfBounds{CharOffset(9), 5}}));
    EXPECT_EQ(debug_string(outcome.error()), "OutOfBounds { end: CharOffset(9), len: 5 }");
    EXPECT_EQ(buffer.revision(), Revision(0));
}

TEST(TextBufferHistory, ReversedRangesCannotBeBuilt) {
    // This calls make directly because the range helper puts its ends in order and could never
    // produce a reversed pair.
    auto reversed = CharRange::make(CharOffset(4), CharOffset(2));
    ASSERT_FALSE(reversed);
    EXPECT_EQ(debug_string(reversed.error()), "Reversed { start: CharOffset(4), end: CharOffset(2) }");
}

// One revision names one text: undo restores old numbers, and no edit ever reuses a number, not even
// one that recreates an earlier text.
TEST(TextBufferHistory, RevisionsNeverRepeat) {
    TextBuffer buffer("a");
    std::vector<std::uint64_t> taken;
    for (int round = 0; round < 50; ++round) {
        auto outcome = buffer.replace(range(0, 1), round % 2 ? "a" : "b");
        // Some rounds change nothing and take no number. Round 3 writes a and undoes it, which
        // leaves b, so round 4 replaces b with b.
        if (outcome && outcome->is_edited())
            taken.push_back(outcome->revision.value);
        if (round % 3 == 0)
            buffer.undo();
        // The result is ignored because there may be nothing to redo: in round 14 a fresh edit has
        // just been made.
        if (round % 7 == 0)
            buffer.redo();
    }
    std::vector<std::uint64_t> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal numbers would be neighbours, so finding no equal pair proves there are
    // no repeats.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(sorted, taken) << "numbers only grow";
}

TEST(TextBufferHistory, UndoRestoresTheSavedRevision) {
    TextBuffer buffer("abc");
    Revision saved = buffer.revision();
    ASSERT_TRUE(buffer.replace(range(0, 0), "x"));
    ASSERT_TRUE(buffer.undo());
    EXPECT_EQ(buffer.revision(), saved);
    // The first insertion took revision 1 and undo went back to 0, yet the same insertion now gets
    // 2, not 1 again.
    ASSERT_TRUE(buffer.replace(range(0, 0), "x"));
    EXPECT_EQ(buffer.revision(), Revision(2)) << "recreating a text still takes a fresh number";
}

// Zero bytes the size of the largest rope plus one, mapped without memory behind them.
class OversizedText {
  public:
    OversizedText() {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // A failed mmap returns MAP_FAILED, which is not null. Keeping data_ null in that case
        // lets mapped() and the destructor tell whether there is a mapping.
        if (p != MAP_FAILED)
            data_ = static_cast<const char*>(p);
    }
    ~OversizedText() {
        if (data_)
            munmap(const_cast<char*>(data_), size_);
    }
    // The object owns its mapping; a copy would unmap the same pages a second time.
    OversizedText(const OversizedText&) = delete;
    OversizedText& operator=(const OversizedText&) = delete;
    bool mapped() const { return data_ != nullptr; }
    // Call this only when mapped() is true, and do not use the view after the object is gone,
    // since it points straight into the mapping.
    std::string_view view() const { return std::string_view(data_, size_); }

  private:
    std::size_t size_ = Rope::kMaxBytes + 1;
    const char* data_ = nullptr;
};

// Counts are kept in 32 bits: text past 4 GiB is refused when it is loaded or inserted, leaving the buffer
// and its history as they were.
TEST(TextBufferHistory, TextsPastTheLargestRopeAreRefused) {
    OversizedText huge;
    if (!huge.mapped())
        GTEST_SKIP() << "cannot map 4 GiB of address space";
    const RangeError too_large{RangeError::TooLarge{Rope::kMaxBytes + 1, Rope::kMaxBytes}};

    auto loaded = TextDocument::from_text(huge.view());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), DocumentError{too_large});
    EXPECT_EQ(debug_string(loaded.error()), "Range(TooLarge { bytes: 4294967296, limit: 4294967295 })");

    TextBuffer buffer("abc");
    // The range covers the whole text, so finding abc afterwards shows that nothing was removed
    // before the insertion was refused.
    auto inserted = buffer.replace(range(0, 3), huge.view());
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error(), too_large);
    EXPECT_EQ(buffer.text().to_string(), "abc");
    EXPECT_EQ(buffer.undo_depth(), 0u);
    EXPECT_EQ(buffer.revision(), Revision());
}

} // namespace
} // namespace text
