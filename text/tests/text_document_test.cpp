/*
 * Checks that a TextDocument keeps its buffer free of carriage returns while remembering which
 * ending each line break had, and writes those endings back in to_bytes. Documents come from
 * from_text, which refuses carriage returns, or from decoded bytes, whose breaks all become line
 * feeds in the buffer. Edits, undo and redo must move text and format together, so many tests
 * compare the written bytes as well as the buffer text. The later tests cover document numbers,
 * newline counts, operators and pastes, including the caps on large counts.
 */
#include <text/text_document.hpp>

#include <gtest/gtest.h>

#include "support/char_range.hpp"

namespace text {
namespace {

using test::range;

// Builds the expected endings of a text with mixed breaks, one entry per break in text order. A
// text whose breaks all agree is compared with LineEndings::uniform instead.
LineEndings per_break(std::vector<LineEnding> list) {
    return LineEndings{LineEndings::PerBreak{std::move(list)}};
}

TEST(TextDocument, CarriageReturnsAreRefused) {
    auto made = TextDocument::from_text("a\rb");
    ASSERT_FALSE(made);
    EXPECT_EQ(debug_string(made.error()), "UnexpectedCarriageReturn");
    TextDocument doc = *TextDocument::from_text("ab");
    // A carriage return is refused even as part of a CR LF pair, and the whole replacement is
    // dropped, including its x.
    auto refused = doc.replace(range(0, 1), "x\r\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(doc.buffer().text().to_string(), "ab");
    EXPECT_EQ(doc.revision(), Revision(0));
}

TEST(TextDocument, RangeErrorsNameTheRange) {
    TextDocument doc = *TextDocument::from_text("abcde");
    auto refused = doc.replace(range(2, 9), "");
    ASSERT_FALSE(refused);
    // The buffer's own range error is passed on inside the document error, hence the Range(...)
    // around it.
    EXPECT_EQ(debug_string(refused.error()), "Range(OutOfBounds { end: CharOffset(9), len: 5 })");
}

TEST(TextDocument, NewBreaksTakeTheEndingOfTheirLine) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("a\r\nb")));
    // Offset 1 is the end of the first line, which ends in CR LF, so the plain line feed inserted
    // there is written as CR LF too.
    ASSERT_TRUE(doc.replace(range(1, 1), "\n"));
    EXPECT_EQ(doc.buffer().text().to_string(), "a\n\nb");
    EXPECT_EQ(doc.format().line_endings, LineEndings::uniform(LineEnding::CrLf));
    EXPECT_EQ(*doc.to_bytes(), "a\r\n\r\nb");
}

TEST(TextDocument, JoiningLinesDropsTheirEndingsAndUndoBringsThemBack) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("a\nb\r\nc")));
    ASSERT_EQ(doc.format().line_endings, per_break({LineEnding::Lf, LineEnding::CrLf}));
    // Removes the first line feed and its Lf entry with it. Only the CrLf entry is left, so the
    // format becomes uniform.
    ASSERT_TRUE(doc.replace(range(1, 2), ""));
    EXPECT_EQ(doc.format().line_endings, LineEndings::uniform(LineEnding::CrLf));
    EXPECT_EQ(*doc.to_bytes(), "ab\r\nc");
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.buffer().text().to_string(), "a\nb\nc");
    EXPECT_EQ(doc.format().line_endings, per_break({LineEnding::Lf, LineEnding::CrLf}));
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(*doc.to_bytes(), "ab\r\nc");
}

TEST(TextDocument, ALastCrBreakDeletedStillGivesCrForNewBreaks) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("x\r")));
    // This deletes the only break. The format still has to remember Cr, or the line feed inserted
    // below would have no ending to follow.
    ASSERT_TRUE(doc.replace(range(1, 2), ""));
    EXPECT_EQ(doc.format().line_endings, LineEndings::uniform(LineEnding::Cr));
    ASSERT_TRUE(doc.replace(range(1, 1), "\n"));
    EXPECT_EQ(*doc.to_bytes(), "x\r");
}

TEST(TextDocument, PastedLinesTakeTheEndingOfTheLineTheyLandIn) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("a\nb\r\nc")));
    // Offset 2 is the start of the line b, which ends in CR LF. Both pasted breaks take that
    // ending, although the break just before them is a plain line feed.
    ASSERT_TRUE(doc.replace(range(2, 2), "x\ny\n"));
    EXPECT_EQ(*doc.to_bytes(), "a\nx\r\ny\r\nb\r\nc");
    // Replaces the a and the only Lf break, leaving three CR LF breaks.
    ASSERT_TRUE(doc.replace(range(0, 2), "A"));
    EXPECT_EQ(doc.format().line_endings, LineEndings::uniform(LineEnding::CrLf))
        << "with the odd ending edited away the file has one ending again";
    EXPECT_EQ(*doc.to_bytes(), "Ax\r\ny\r\nb\r\nc");
}

// History keeps only the steps that changed the format; steps that did not sit between them.
TEST(TextDocument, UndoAndRedoRestoreFormatsAcrossMixedSteps) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("a\nb\r\nc\nd")));
    struct Step {
        CharRange range;
        std::string text;
        bool changes_format;
    };
    // The endings start as Lf, CrLf, Lf. The second step deletes the first break, leaving CrLf,
    // Lf, and the fourth deletes the next one, leaving a uniform Lf. The insertions around them
    // leave the format alone. Each range counts the characters inserted by earlier steps.
    const std::vector<Step> steps = {{range(0, 0), "x", false},
                                     {range(2, 3), "", true},
                                     {range(0, 0), "y", false},
                                     {range(4, 5), "", true},
                                     {range(0, 0), "z", false}};
    // Entry i holds the bytes after i steps, so entry 0 is the untouched document and there is one
    // more entry than steps.
    std::vector<std::string> bytes{*doc.to_bytes()};
    for (const Step& step : steps) {
        TextFormat before = doc.format();
        ASSERT_TRUE(doc.replace(step.range, step.text));
        EXPECT_EQ(before.line_endings != doc.format().line_endings, step.changes_format) << *doc.to_bytes();
        bytes.push_back(*doc.to_bytes());
    }
    // The index drops before the body runs, so the body sees 4 down to 0, and undoing step i must
    // give entry i.
    for (std::size_t i = steps.size(); i-- > 0;) {
        ASSERT_TRUE(doc.undo());
        EXPECT_EQ(*doc.to_bytes(), bytes[i]);
    }
    EXPECT_FALSE(doc.undo());
    for (std::size_t i = 1; i <= steps.size(); ++i) {
        ASSERT_TRUE(doc.redo());
        EXPECT_EQ(*doc.to_bytes(), bytes[i]);
    }
    EXPECT_FALSE(doc.redo());
    ASSERT_TRUE(doc.undo());
    ASSERT_TRUE(doc.undo());
    // Two undos have left the document after step 3. The copy must carry both undo and redo
    // history: redo takes it to entry 4, and two undos then take it to entry 2.
    TextDocument copy = doc;
    ASSERT_TRUE(copy.redo());
    EXPECT_EQ(*copy.to_bytes(), bytes[4]);
    ASSERT_TRUE(copy.undo());
    ASSERT_TRUE(copy.undo());
    EXPECT_EQ(*copy.to_bytes(), bytes[2]);
}

TEST(TextDocument, AGroupUndoesTextAndFormatInOneStep) {
    TextDocument doc = TextDocument::from_decoded(codec::decode(std::string_view("a\nb\r\nc")));
    TextFormat before = doc.format();
    doc.begin_undo_group();
    // Only this edit of the group changes the format, so undoing the group has to look past the
    // two later insertions to restore it.
    ASSERT_TRUE(doc.replace(range(1, 2), ""));
    ASSERT_TRUE(doc.replace(range(0, 0), "x"));
    ASSERT_TRUE(doc.replace(range(0, 0), "y"));
    doc.end_undo_group();
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.buffer().text().to_string(), "a\nb\nc");
    EXPECT_EQ(doc.format(), before);
    // A second undo finds nothing, which shows that the three edits were a single step.
    EXPECT_FALSE(doc.undo());
}

TEST(TextDocument, UnchangedReplacementsLeaveHistoryAlone) {
    TextDocument doc = *TextDocument::from_text("abc");
    auto outcome = doc.replace(range(1, 2), "b");
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->is_edited());
    // Replacing b with b leaves no step behind, so there is nothing to undo.
    EXPECT_FALSE(doc.undo());
}

TEST(TextDocument, EveryDocumentGetsItsOwnNumberAndClonesKeepIt) {
    TextDocument a;
    TextDocument b;
    EXPECT_NE(a.id(), b.id());
    EXPECT_GE(a.id(), 1u);
    // Copying keeps the number but not a shared text: the insertion into the copy below leaves a
    // empty.
    TextDocument copy = a;
    EXPECT_EQ(copy.id(), a.id());
    ASSERT_TRUE(copy.replace(range(0, 0), "x"));
    EXPECT_EQ(a.buffer().len_chars(), 0u) << "a clone is independent";
}

TEST(TextDocument, NewlineCounts) {
    TextDocument doc = *TextDocument::from_text("a\nb\nc");
    EXPECT_EQ(doc.newlines_before(CharOffset(2)), 1u);
    // An offset past the end is not an error here; it counts every line feed in the text.
    EXPECT_EQ(doc.newlines_before(CharOffset(99)), 2u);
    EXPECT_EQ(doc.newlines_in(CharOffset(0), CharOffset(5)), 2u);
    EXPECT_EQ(doc.newlines_in(CharOffset(3), CharOffset(3)), 0u);
}

TEST(TextDocument, ChangeOfLinesLeavesOneEmptyLine) {
    TextDocument middle = *TextDocument::from_text("a\nbb\nc");
    auto lines = middle.buffer().text_object(CharOffset(2), TextObject::Lines, 1);
    auto changed = middle.apply_operator(*lines, Operator::Change);
    ASSERT_TRUE(changed);
    // The object covers bb and its line feed. Change keeps a line feed so that the line stays, yet
    // the text it returns still includes one.
    EXPECT_EQ(middle.buffer().text().to_string(), "a\n\nc");
    EXPECT_EQ(changed->caret, CharOffset(2));
    EXPECT_EQ(changed->text, "bb\n");

    TextDocument last = *TextDocument::from_text("ab\ncd");
    auto last_lines = last.buffer().text_object(CharOffset(4), TextObject::Lines, 1);
    // The last line has no line feed of its own, so its range starts at the one before it, offset
    // 2. Change still leaves that line feed, and the caret lands on the empty line at 3.
    ASSERT_EQ(last_lines->range, range(2, 5));
    auto last_changed = last.apply_operator(*last_lines, Operator::Change);
    EXPECT_EQ(last.buffer().text().to_string(), "ab\n");
    EXPECT_EQ(last_changed->caret, CharOffset(3));
}

TEST(TextDocument, YankEditsNothing) {
    TextDocument doc = *TextDocument::from_text("foo bar");
    auto word = doc.buffer().text_object(CharOffset(5), TextObject::InnerWord, 1);
    auto yanked = doc.apply_operator(*word, Operator::Yank);
    ASSERT_TRUE(yanked);
    // A yank returns the text but carries no edit outcome, and the revision stays at 0.
    EXPECT_FALSE(yanked->outcome);
    EXPECT_EQ(yanked->text, "bar");
    EXPECT_EQ(doc.revision(), Revision(0));
}

TEST(TextDocument, PastesWholeLinesAfterTheLastLine) {
    TextDocument doc = *TextDocument::from_text("ab");
    // The last line has no line feed to paste behind, so the entry's own one goes in front: a line
    // feed and x are inserted at 2, and the caret goes to the x at 3.
    auto pasted = doc.paste(CharOffset(0), RegisterEntry::make("x\n", true), PasteSide::After, 1);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(doc.buffer().text().to_string(), "ab\nx");
    EXPECT_EQ(pasted->caret, CharOffset(3));
    EXPECT_EQ(pasted->inserted, range(2, 4));
}

TEST(TextDocument, CharacterPasteAtALineEndGoesBeforeItsLineFeed) {
    TextDocument doc = *TextDocument::from_text("ab\ncd");
    // Offset 2 is the line feed. Pasting behind it would put the X at the start of the next line.
    ASSERT_TRUE(doc.paste(CharOffset(2), RegisterEntry::make("X", false), PasteSide::After, 1));
    EXPECT_EQ(doc.buffer().text().to_string(), "abX\ncd");
}

// A mistyped count must not build a gigantic text: counts are capped.
TEST(TextDocument, HugePasteCountsAreCapped) {
    TextDocument doc = *TextDocument::from_text("ab");
    auto pasted = doc.paste(CharOffset(0), RegisterEntry::make("xyz", false), PasteSide::After, 4000000000u);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(doc.buffer().len_chars(), 2u + 3u * kMaxCount);
    // A second cap limits the bytes. The entry is 1 MiB long, so a large count multiplies quickly,
    // and paste_plan only works out the text without editing the document.
    auto plan = doc.buffer().paste_plan(CharOffset(0), RegisterEntry::make(std::string(1 << 20, 'q'), false),
                                        PasteSide::Before, 4000000000u);
    ASSERT_TRUE(plan);
    EXPECT_LE(plan->text.size(), kMaxPasteBytes);
    // The paste above made the line longer than kMaxCount, so the motion is stopped by the cap and
    // not by the end of the text.
    auto motion = doc.buffer().motion(CharOffset(0), Motion::Right, 4000000000u);
    EXPECT_EQ(motion->offset, CharOffset(kMaxCount));
}

TEST(TextDocument, PastePastTheEndIsAPositionError) {
    TextDocument doc = *TextDocument::from_text("ab");
    // Offset 2, the end of the text, is the last valid one. The error arrives as a position error,
    // not a range error, because a paste is given a single offset.
    auto pasted = doc.paste(CharOffset(3), RegisterEntry::make("x", false), PasteSide::After, 1);
    ASSERT_FALSE(pasted);
    EXPECT_EQ(debug_string(pasted.error()), "Position(OffsetOutOfBounds { offset: CharOffset(3), len: 2 })");
}

} // namespace
} // namespace text
