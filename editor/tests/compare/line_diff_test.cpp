/*
 * Checks that diffs computed on text buffers number and split lines as the buffers do, and that a
 * diff updated after an edit matches one made from scratch. The reference reads lines out of the
 * buffer one by one and feeds them to the general diff, so it shares no line splitting with
 * diff_pair. The last tests drive DiffMemo through its cycle: start_job hands out the texts and a
 * base, diff_pair computes, finish stores the answer, and get returns what should be drawn.
 */
#include <editor/comparison/diff/line_diff.hpp>
#include <editor/comparison/diff/pair_diff.hpp>

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BufferLineDiff, NumbersLinesAsTheBufferDoes) {
    // The pairs cover empty texts, a final line feed present on one side only, differing line
    // counts and texts made only of blank lines.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},       {"a\nb\n", "a\nc\n"}, {"a\nb", "a\nb\n"}, {"one\ntwo\nthree\n", "zero\none\nthree\nfour"},
        {"\n\n", "\n"},
    };
    for (const auto& [old_text, new_text] : cases) {
        auto ours = editor::compare::line_diff(text::TextBuffer(old_text), text::TextBuffer(new_text));
        auto plain = diff::diff_texts(old_text, new_text);
        EXPECT_EQ(ours.changes, plain.changes) << old_text << " | " << new_text;
        // The totals must follow the buffer's own count, since other code addresses lines by those
        // numbers.
        EXPECT_EQ(ours.a_lines, text::TextBuffer(old_text).content_lines());
        EXPECT_EQ(ours.b_lines, text::TextBuffer(new_text).content_lines());
    }
}

// Every break the buffer knows ends a line, and each line is what line_content gives for it.
TEST(BufferLineDiff, LinesAreTheBuffersLinesForEveryBreak) {
    // Some literals are split because a hex escape swallows any hex digits after it: "\x0b"
    // followed directly by "b" would be read as one longer escape. The last text begins its
    // characters with the same lead bytes as the multi-byte breaks but holds no break, so a check
    // of lead bytes alone would split it wrongly.
    const std::string texts[] = {
        "a\nb\n",
        "a\x0b"
        "b\x0c"
        "c",
        "a\xc2\x85"
        "b\n",
        "x\xe2\x80\xa8y\xe2\x80\xa9z",
        "\xc3\xa9\n\n",
        "one\x0b",
        "tail\xe2\x80\xa9",
        "\n",
        "\xc2\xa9\xe2\x80\xa0",
    };
    // Nine texts against nine, each also against itself, make 81 pairs, so breaks of different
    // kinds meet on opposite sides.
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            text::TextBuffer old_text(a);
            text::TextBuffer new_text(b);
            auto own_lines = [](const text::TextBuffer& buffer) {
                std::vector<std::string> out;
                for (std::size_t i = 0; i < buffer.content_lines(); ++i)
                    out.push_back(buffer.line_content(text::LineNo(i)).to_string());
                return out;
            };
            auto old_lines = own_lines(old_text);
            auto new_lines = own_lines(new_text);
            // Lines are compared by content without their break, so "a\n" and "a\x0b" both
            // contribute the line "a".
            auto expected = diff::diff(diff::lines(old_lines), diff::lines(new_lines));
            auto ours = editor::compare::line_diff(old_text, new_text);
            EXPECT_EQ(ours.changes, expected.changes) << a << " | " << b;
            EXPECT_EQ(ours.a_lines, old_lines.size());
            EXPECT_EQ(ours.b_lines, new_lines.size());
        }
    }
}

// A pane pair's diff made from the one before an edit equals the diff of the whole texts, whatever the edit
// does to the lines (typing, splitting and joining lines, every kind of line break, the final line feed); and
// the memo draws the last diff until a job's answer for the current texts arrives.
using editor::compare::diff_pair;
using editor::compare::DiffMemo;

// The diff as the buffer numbers its lines, read line by line through the buffer itself.
diff::Diff whole_line_diff(const text::TextBuffer& old_text, const text::TextBuffer& new_text) {
    auto own_lines = [](const text::TextBuffer& buffer) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < buffer.content_lines(); ++i)
            out.push_back(buffer.line_content(text::LineNo(i)).to_string());
        return out;
    };
    auto a = own_lines(old_text);
    auto b = own_lines(new_text);
    return diff::diff(diff::lines(std::span<const std::string>(a)), diff::lines(std::span<const std::string>(b)));
}

// Gives 400 distinct rows. The tests for other breaks run in order and the first match wins: rows
// 5 and 102 end in the next-line character, 7 and 96 in the line separator, 9 and 92 in a vertical
// tab. Row 399 ends in a plain line feed.
std::string pair_baseline() {
    std::string out;
    for (int i = 0; i < 400; ++i) {
        out += "        lda #" + std::to_string(i) + "  ; row";
        // Now and then a line ends in another break than a line feed.
        out += i % 97 == 5 ? "\xc2\x85" : i % 89 == 7 ? "\xe2\x80\xa8" : i % 83 == 9 ? "\x0b" : "\n";
    }
    return out;
}

std::string pair_changed(std::string text) {
    // Adds a line after the first line feed at or beyond byte 2000, then about every 1900 bytes,
    // four in total for the baseline. The size is read again on each pass because the text grows.
    // The search can't come up empty, since the baseline's last row ends in a line feed.
    for (std::size_t at = 2000; at + 40 < text.size(); at += 1900)
        text.insert(text.find('\n', at) + 1, "        nop ; added\n");
    return text;
}

// Offsets count characters, not bytes, which matters once multi-byte breaks precede them. The
// function returns void because ASSERT macros need that; a failed one leaves only this helper, and
// the calling test carries on.
void replace_chars(text::TextBuffer& buffer, std::size_t start, std::size_t end, std::string_view with) {
    auto range = text::CharRange::make(text::CharOffset(start), text::CharOffset(end));
    ASSERT_TRUE(range.has_value());
    ASSERT_TRUE(buffer.replace(*range, with).has_value());
}

struct PairEdit {
    const char* name;
    std::size_t start; // characters; a start past the end means the end
    std::size_t removed;
    std::string inserted;
};

// The edits build on each other, each applied to the text the one before left behind. "delete
// across the first line break", for instance, removes the "top\n" inserted earlier plus the "L"
// after it. Reordering the table changes what its entries do.
TEST(PairDiff, EachEditDiffedFromTheLastDiffEqualsTheWholeDiff) {
    const text::TextBuffer old_text(pair_baseline());
    text::TextBuffer new_text(pair_changed(pair_baseline()));
    // A null base asks for a diff of the whole texts, which gives the chain its starting point.
    auto state = diff_pair(old_text.text(), new_text.text(), nullptr);
    ASSERT_EQ(state->diff->diff.changes, whole_line_diff(old_text, new_text).changes);
    constexpr std::size_t end = static_cast<std::size_t>(-1);
    const PairEdit edits[] = {
        {"type a character inside a line", 5000, 0, "x"},
        {"type a line break, splitting the line", 5003, 0, "\n"},
        {"take the break out again, joining the lines", 5003, 1, ""},
        {"delete across three lines", 8000, 90, ""},
        {"paste lines", 3000, 0, "one\ntwo\nthree\n"},
        {"type a next-line break", 9100, 0, "\xc2\x85"},
        {"type a line separator", 9200, 0, "\xe2\x80\xa8"},
        {"type a vertical tab", 9300, 0, "\x0b"},
        {"edit the first character", 0, 1, "L"},
        {"insert before everything", 0, 0, "top\n"},
        {"drop the final line feed", end, 1, ""},
        {"append after the last line", end, 0, "\nlast line"},
        {"put a final line feed back", end, 0, "\n"},
        {"delete across the first line break", 0, 5, ""},
        {"replace a stretch holding several hunks", 2000, 6000, "short\n"},
        {"empty the text", 0, end, ""},
        {"fill it again", 0, 0, pair_changed(pair_baseline())},
    };
    for (const PairEdit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::size_t length = new_text.len_chars();
        // Clipping start and length keeps each range inside the current text. That lets "empty the
        // text" ask for the largest possible count from 0 and remove exactly what is there.
        std::size_t start = std::min(e.start, length);
        std::size_t removed = std::min(e.removed, length - start);
        if (e.start == end)
            start = length - removed;
        replace_chars(new_text, start, start + removed, e.inserted);
        auto next = diff_pair(old_text.text(), new_text.text(), state.get());
        // Computed afresh from both buffers after each edit, so a mistake in the chained state
        // can't leak into the expected value.
        const diff::Diff whole = whole_line_diff(old_text, new_text);
        EXPECT_EQ(next->diff->diff.changes, whole.changes);
        EXPECT_EQ(next->diff->diff.a_lines, whole.a_lines);
        EXPECT_EQ(next->diff->diff.b_lines, whole.b_lines);
        // Hunks are stored beside the changes in the state, so they are compared separately, with
        // zero context lines.
        EXPECT_EQ(next->diff->hunks, whole.hunks(0));
        EXPECT_EQ(editor::compare::line_diff(old_text, new_text).changes, whole.changes);
        // The updated state becomes the next base, so a wrong result would also upset later edits
        // instead of being hidden by a fresh start.
        state = next;
    }
}

// Equal results alone wouldn't show that any work was saved. The `whole` flag does: it is set for
// the diff without a base and must be clear after five characters typed inside the text.
TEST(PairDiff, AnEditDiffsOnlyTheStretchItTouches) {
    const text::TextBuffer old_text(pair_baseline());
    text::TextBuffer new_text(pair_changed(pair_baseline()));
    auto state = diff_pair(old_text.text(), new_text.text(), nullptr);
    EXPECT_TRUE(state->diff->whole);
    replace_chars(new_text, 5000, 5000, "typed");
    auto next = diff_pair(old_text.text(), new_text.text(), state.get());
    EXPECT_FALSE(next->diff->whole);
    EXPECT_EQ(next->diff->diff.changes, whole_line_diff(old_text, new_text).changes);
}

// Jobs are run by hand here: the test calls diff_pair itself between start_job and finish, which
// lets it place an edit at an exact moment. At most one job is open at a time, and start_job also
// gives nothing when the stored diff already matches the texts.
TEST(PairDiff, TheMemoDrawsTheLastDiffUntilAJobAnswersForTheCurrentTexts) {
    const text::TextBuffer old_text(pair_baseline());
    text::TextBuffer new_text(pair_changed(pair_baseline()));
    DiffMemo memo;
    EXPECT_EQ(memo.get(old_text, new_text), nullptr) << "a new pair is drawn undiffed until its first job answers";
    auto opening = memo.start_job(old_text, new_text);
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->base, nullptr) << "a new pair is diffed whole";
    EXPECT_FALSE(memo.start_job(old_text, new_text)) << "one job at a time";
    // Starting a job doesn't change what is drawn; with no earlier answer that is still nothing.
    EXPECT_EQ(memo.get(old_text, new_text), nullptr);
    EXPECT_FALSE(memo.current(old_text, new_text));
    memo.finish(old_text, new_text, diff_pair(opening->old_text, opening->new_text, nullptr));
    auto first = memo.get(old_text, new_text);
    ASSERT_TRUE(first);
    EXPECT_TRUE(memo.current(old_text, new_text));
    EXPECT_EQ(first->diff.changes, whole_line_diff(old_text, new_text).changes);
    EXPECT_FALSE(memo.start_job(old_text, new_text)) << "nothing lags";

    replace_chars(new_text, 100, 100, "a\n");
    // The same pointer is expected, not merely an equal diff: an edit alone must not replace what
    // is drawn.
    EXPECT_EQ(memo.get(old_text, new_text), first) << "the last diff stays drawn";
    auto job = memo.start_job(old_text, new_text);
    ASSERT_TRUE(job);
    EXPECT_FALSE(memo.start_job(old_text, new_text)) << "one job at a time";
    // Works on the texts the job carries, with the diff the memo held as its base.
    auto answer = diff_pair(job->old_text, job->new_text, job->base.get());

    // Typed on before the answer came: the answer is for an older text and is not drawn.
    replace_chars(new_text, 100, 100, "b\n");
    memo.finish(old_text, new_text, answer);
    // The late answer is not drawn, yet it isn't thrown away either: the next start_job offers it
    // as the base, leaving a shorter way to the current text.
    EXPECT_EQ(memo.get(old_text, new_text), first);
    auto again = memo.start_job(old_text, new_text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->base, answer) << "the next job starts from the newer answer";
    memo.finish(old_text, new_text, diff_pair(again->old_text, again->new_text, again->base.get()));
    EXPECT_EQ(memo.get(old_text, new_text)->diff.changes, whole_line_diff(old_text, new_text).changes);

    // What must act on the current text brings the diff up to date at once.
    replace_chars(new_text, 0, 0, "c\n");
    // settle needs no start_job or finish around it; its result already covers the line just
    // inserted.
    EXPECT_EQ(memo.settle(old_text, new_text)->diff.changes, whole_line_diff(old_text, new_text).changes);
}

// The exception to the rule for late answers: with nothing drawn yet, an outdated first diff is
// shown rather than none.
TEST(PairDiff, ANewPairsFirstDiffIsDrawnEvenWhenTheTextChangedMeanwhile) {
    const text::TextBuffer old_text(pair_baseline());
    text::TextBuffer new_text(pair_changed(pair_baseline()));
    DiffMemo memo;
    auto opening = memo.start_job(old_text, new_text);
    ASSERT_TRUE(opening);
    replace_chars(new_text, 100, 100, "typed\n");
    // The job still holds the text from before the edit, so its answer lacks the typed line.
    memo.finish(old_text, new_text, diff_pair(opening->old_text, opening->new_text, nullptr));
    ASSERT_TRUE(memo.get(old_text, new_text)) << "the first answer is drawn until the next one comes";
    // get and current answer different questions: a diff can be there to draw while not matching
    // the texts. Code that needs exact positions must check current or use settle.
    EXPECT_FALSE(memo.current(old_text, new_text));
    auto next = memo.start_job(old_text, new_text);
    ASSERT_TRUE(next);
    memo.finish(old_text, new_text, diff_pair(next->old_text, next->new_text, next->base.get()));
    EXPECT_TRUE(memo.current(old_text, new_text));
    EXPECT_EQ(memo.get(old_text, new_text)->diff.changes, whole_line_diff(old_text, new_text).changes);

    // A pair never shown is diffed at once by what must act on it.
    DiffMemo fresh;
    // With neither a drawn diff nor an open job, settle has no earlier result to start from and
    // must still return the full diff.
    EXPECT_EQ(fresh.settle(old_text, new_text)->diff.changes, whole_line_diff(old_text, new_text).changes);
}

} // namespace
