// Diffing again only what an edit touched must give what diffing the whole texts gives: the same changes
// (so the same hunks, the same line pairs and the same character diffs of paired lines), edit after edit.

#include <diff/rediff.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using diff::LineEdit;
using Text = std::vector<std::string>;

Text numbered(std::size_t count, const std::string& prefix) {
    Text out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// A 300-line text and a copy with a few changes spread far apart: a replaced block, an insertion, a deletion,
// one changed line, and a short run of repeated lines that occur everywhere.
struct Pair {
    Text a = numbered(300, "line ");
    Text b;
    Pair() {
        for (std::size_t i = 0; i < 300; i += 37)
            a[i] = "}";
        b = a;
        b[40] = "changed 40";
        b[41] = "changed 41";
        b.insert(b.begin() + 100, {"added 1", "added 2"});
        b.erase(b.begin() + 160, b.begin() + 170);
        b[250] = "changed 250";
    }
};

// Replaces `remove` lines at `at` with `insert`, and says so as a LineEdit.
LineEdit apply(Text& text, std::size_t at, std::size_t remove, const Text& insert) {
    text.erase(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(at + remove));
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
    return {at, remove, insert.size()};
}

class Rediffing {
  public:
    Rediffing(Text a, Text b) : a_(std::move(a)), b_(std::move(b)) {
        auto a_lines = lines(a_);
        auto b_lines = lines(b_);
        before_ = diff::diff_traced(a_lines, b_lines);
    }

    // One edit of the old side (`old_side`) or the new side; the incremental diff must equal the whole one.
    diff::Rediff edit(bool old_side, std::size_t at, std::size_t remove, const Text& insert) {
        Text& text = old_side ? a_ : b_;
        LineEdit edit = apply(text, at, remove, insert);
        return edits(old_side ? std::optional(edit) : std::nullopt, old_side ? std::nullopt : std::optional(edit));
    }
    // An edit of each side at once.
    diff::Rediff edit_both(std::size_t a_at, std::size_t a_remove, const Text& a_insert, std::size_t b_at,
                           std::size_t b_remove, const Text& b_insert) {
        LineEdit a_edit = apply(a_, a_at, a_remove, a_insert);
        LineEdit b_edit = apply(b_, b_at, b_remove, b_insert);
        return edits(a_edit, b_edit);
    }
    diff::Diff full() const {
        auto a_lines = lines(a_);
        auto b_lines = lines(b_);
        return diff::diff(a_lines, b_lines);
    }
    const Text& a() const { return a_; }
    const Text& b() const { return b_; }

  private:
    diff::Rediff edits(std::optional<LineEdit> a_edit, std::optional<LineEdit> b_edit) {
        auto a_lines = lines(a_);
        auto b_lines = lines(b_);
        diff::Rediff next = diff::rediff(before_.diff, before_.trace, a_lines, b_lines, a_edit, b_edit);
        before_ = next;
        return next;
    }
    static std::vector<diff::Line> lines(const Text& text) { return diff::lines(std::span<const std::string>(text)); }
    Text a_, b_;
    diff::Rediff before_;
};

struct Edit {
    const char* name;
    bool old_side;
    std::ptrdiff_t at; // below zero: counted from the end of the text as the earlier edits left it
    std::size_t remove;
    Text insert;
    bool local; // part of the earlier diff reused
};

constexpr std::size_t all_lines = static_cast<std::size_t>(-1);
constexpr std::ptrdiff_t past_the_end = std::numeric_limits<std::ptrdiff_t>::min();

TEST(Rediff, EachEditOfATableGivesWhatTheWholeDiffGives) {
    Pair pair;
    Rediffing r(pair.a, pair.b);
    const Edit edits[] = {
        {"change the first line", false, 0, 1, {"new first"}, true},
        {"insert at the start", false, 0, 0, {"top 1", "top 2"}, true},
        {"delete at the start", false, 0, 3, {}, true},
        {"change in the middle of an unchanged stretch", false, 70, 1, {"typed 70"}, true},
        {"insert in the middle", false, 75, 0, {"x", "y", "z"}, true},
        {"delete in the middle", false, 80, 4, {}, true},
        {"put the changed line back as it was", false, 70, 1, {"line 73"}, true},
        {"change next to a hunk", false, 40, 1, {"changed again"}, true},
        {"join two hunks by changing the lines between", false, 38, 2, {"j", "k"}, true},
        {"split a hunk by restoring its middle line", false, 39, 1, {"line 40"}, true},
        {"revert a hunk whole", false, 98, 2, {}, true},
        {"a line that occurs everywhere", false, 120, 0, {"}"}, true},
        {"paste a block copied from further on", false, 130, 0, numbered(12, "line 2"), true},
        {"a replacement across several hunks", false, 90, 120, {"one", "two"}, false},
        {"change at the end", false, -1, 1, {"last"}, true},
        {"append at the end", false, past_the_end, 0, {"after 1", "after 2"}, true},
        {"delete at the end", false, -3, 3, {}, true},
        {"an edit of the old side", true, 20, 1, {"old 20"}, true},
        {"empty the new side", false, 0, all_lines, {}, false},
        {"fill it again", false, 0, 0, pair.b, false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const std::size_t size = (e.old_side ? r.a() : r.b()).size();
        std::size_t at = e.at == past_the_end ? size
                         : e.at < 0           ? size - static_cast<std::size_t>(-e.at)
                                              : static_cast<std::size_t>(e.at);
        std::size_t remove = e.remove == all_lines ? size : e.remove;
        diff::Rediff next = r.edit(e.old_side, at, remove, e.insert);
        diff::Diff whole = r.full();
        EXPECT_EQ(next.diff.changes, whole.changes);
        EXPECT_EQ(next.diff.a_lines, whole.a_lines);
        EXPECT_EQ(next.diff.b_lines, whole.b_lines);
        EXPECT_EQ(next.diff.hunks(0), whole.hunks(0));
        if (e.local) {
            EXPECT_FALSE(next.whole) << "nothing of the earlier diff was reused";
        }
    }
}

// A long run of edits of many shapes at places picked by a fixed sequence: after each the incremental diff
// is the whole diff.
TEST(Rediff, AFixedSequenceOfManyEditsStaysEqualToTheWholeDiff) {
    Text a = numbered(1200, "row ");
    for (std::size_t i = 0; i < a.size(); i += 11)
        a[i] = "";
    Text b = a;
    for (std::size_t i = 30; i < b.size(); i += 65)
        b[i] = "edited " + std::to_string(i);
    Rediffing r(a, b);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&state](std::size_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % bound);
    };
    std::size_t local = 0;
    for (int step = 0; step < 200; ++step) {
        const std::size_t size = r.b().size();
        const std::size_t at = next(size + 1);
        const std::size_t remove = std::min(next(4), size - at);
        Text insert;
        switch (next(4)) {
        case 0: // typing on a line
            insert = {"typed " + std::to_string(step)};
            break;
        case 1: // restoring lines of the old side
            if (at < r.a().size())
                insert.assign(r.a().begin() + static_cast<std::ptrdiff_t>(at),
                              r.a().begin() + static_cast<std::ptrdiff_t>(std::min(at + 3, r.a().size())));
            break;
        case 2: // blank lines, which occur everywhere
            insert = {"", ""};
            break;
        default: // a pure deletion
            break;
        }
        SCOPED_TRACE("step " + std::to_string(step));
        diff::Rediff got = r.edit(false, at, remove, insert);
        ASSERT_EQ(got.diff.changes, r.full().changes);
        local += got.whole ? 0 : 1;
    }
    EXPECT_GT(local, 160u) << "most edits are diffed again in part";
}

// Texts of few distinct lines, where nearly every line occurs many times on both sides and a whole diff's
// choice of where to pair lines is most easily swayed: random edits of one side, of the other and of both
// at once, after each of which the diff made from the last one is the whole diff.
TEST(Rediff, RandomEditsOfRepetitiveTextsStayEqualToTheWholeDiff) {
    const Text alphabet = {"", "}", "        rts", "        nop", "        lda #$00", "{"};
    std::uint64_t state = 0x2545f4914f6cdd1du;
    auto next = [&state](std::size_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::size_t>(state % bound);
    };
    auto lines_of = [&](std::size_t count, std::size_t kinds) {
        Text out;
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(next(8) == 0 ? "unique " + std::to_string(next(1'000'000)) : alphabet[next(kinds)]);
        return out;
    };
    std::size_t local = 0;
    std::size_t steps = 0;
    for (std::size_t kinds : {2u, 3u, 6u}) {
        Text a = lines_of(300, kinds);
        Text b = a;
        for (std::size_t i = 0; i < 12; ++i) {
            const std::size_t at = next(b.size());
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + next(4))));
            const Text added = lines_of(next(5), kinds);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(std::min(at, b.size())), added.begin(), added.end());
        }
        Rediffing r(a, b);
        for (int step = 0; step < 150; ++step) {
            auto place = [&](const Text& text) {
                const std::size_t at = next(text.size() + 1);
                return std::pair{at, std::min(next(4), text.size() - at)};
            };
            const auto [b_at, b_remove] = place(r.b());
            const Text b_insert = lines_of(next(4), kinds);
            SCOPED_TRACE("kinds " + std::to_string(kinds) + " step " + std::to_string(step));
            diff::Rediff got;
            switch (next(3)) {
            case 0:
                got = r.edit(false, b_at, b_remove, b_insert);
                break;
            case 1: {
                const auto [a_at, a_remove] = place(r.a());
                got = r.edit(true, a_at, a_remove, lines_of(next(4), kinds));
                break;
            }
            default: {
                const auto [a_at, a_remove] = place(r.a());
                const Text a_insert = lines_of(next(4), kinds);
                got = r.edit_both(a_at, a_remove, a_insert, b_at, b_remove, b_insert);
                break;
            }
            }
            const diff::Diff whole = r.full();
            ASSERT_EQ(got.diff.changes, whole.changes);
            ASSERT_EQ(got.diff.a_lines, whole.a_lines);
            ASSERT_EQ(got.diff.b_lines, whole.b_lines);
            local += got.whole ? 0 : 1;
            ++steps;
        }
    }
    EXPECT_GT(local, steps / 2) << "most edits reuse part of the earlier diff";
}

TEST(Rediff, EditsThatDoNotFitTheEarlierDiffAreDiffedWhole) {
    Text a = numbered(50, "l");
    Text b = a;
    auto a_lines = diff::lines(std::span<const std::string>(a));
    auto b_lines = diff::lines(std::span<const std::string>(b));
    diff::Rediff before = diff::diff_traced(a_lines, b_lines);
    EXPECT_EQ(before.diff.changes, diff::diff(a_lines, b_lines).changes);
    // The counts say one line was added, but the texts have as many lines as before.
    diff::Rediff got = diff::rediff(before.diff, before.trace, a_lines, b_lines, std::nullopt, LineEdit{10, 0, 1});
    EXPECT_TRUE(got.whole);
    EXPECT_EQ(got.diff.changes, diff::diff(a_lines, b_lines).changes);
    // No edit: the earlier diff stands.
    diff::Rediff same = diff::rediff(before.diff, before.trace, a_lines, b_lines, std::nullopt, std::nullopt);
    EXPECT_FALSE(same.whole);
    EXPECT_EQ(same.diff.changes, before.diff.changes);
}

// An edit of a long pair of texts with changes spread through them at uneven distances searches again only
// the ranges on the way down to the edit: far fewer lines than the texts hold.
TEST(Rediff, AnEditOfALongPairSearchesAgainOnlyTheRangesHoldingIt) {
    Text a = numbered(20'000, "l");
    Text b = a;
    std::uint64_t gap = 7;
    for (std::size_t i = 50; i < b.size(); i += 20 + gap % 360) {
        b[i] = "changed " + std::to_string(i);
        gap = gap * 6364136223846793005u + 1442695040888963407u;
        gap ^= gap >> 29;
    }
    Rediffing r(a, b);
    diff::Rediff got = r.edit(false, 10'123, 1, {"typed"});
    EXPECT_EQ(got.diff.changes, r.full().changes);
    EXPECT_FALSE(got.whole);
    EXPECT_LT(got.a_region + got.b_region, (r.a().size() + r.b().size()) / 5);
}

// Lines given one hash whatever their text, so that every line's class is told apart by its text alone, and
// edits that remove every line of some text and bring it back or bring in a new text where it was: after each,
// the diff made from the last one is the whole diff.
TEST(Rediff, LinesWhoseHashesCollideKeepTheirClassesAcrossEdits) {
    auto colliding = [](const Text& text) {
        std::vector<diff::Line> out;
        for (const std::string& line : text)
            out.push_back({0x1234'5678'9abc'def0u, line});
        return out;
    };
    Text a = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    Text b = {"one", "2", "three", "four", "five", "6", "seven", "eight"};
    auto a_lines = colliding(a);
    auto b_lines = colliding(b);
    diff::Rediff before = diff::diff_traced(a_lines, b_lines);
    struct Step {
        bool old_side;
        std::size_t at, remove;
        Text insert;
    };
    const Step steps[] = {
        {false, 1, 1, {}},              // the only "2" goes
        {false, 1, 0, {"2"}},           // and comes back
        {true, 1, 1, {}},               // the only "two" goes, its class held by no line
        {false, 0, 0, {"three"}},       // a text of a later class comes in ahead of the one that went
        {true, 1, 0, {"two"}},          // "two" comes back
        {false, 4, 1, {"new", "five"}}, // "five" goes and comes back beside a new text
        {false, 0, 3, {}},
        {false, 0, 0, {"three", "two"}}, // texts of the old side come back in another order
        {true, 0, 2, {"eight", "one"}},
        {false, 2, 3, {"one", "one"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("at " + std::to_string(step.at));
        LineEdit edit = apply(step.old_side ? a : b, step.at, step.remove, step.insert);
        a_lines = colliding(a);
        b_lines = colliding(b);
        diff::Rediff next = diff::rediff(before.diff, before.trace, a_lines, b_lines,
                                         step.old_side ? std::optional(edit) : std::nullopt,
                                         step.old_side ? std::nullopt : std::optional(edit));
        EXPECT_EQ(next.diff.changes, diff::diff(a_lines, b_lines).changes);
        EXPECT_EQ(next.diff.changes,
                  diff::diff(diff::lines(std::span<const std::string>(a)), diff::lines(std::span<const std::string>(b)))
                      .changes);
        before = next;
    }
}

// The diff made from one earlier diff twice, as when an edit's diff is thrown away and the edit diffed again:
// both times the whole diff.
TEST(Rediff, AnEarlierDiffServesMoreThanOneLaterDiff) {
    Pair pair;
    auto a_lines = diff::lines(std::span<const std::string>(pair.a));
    const diff::Rediff base = diff::diff_traced(a_lines, diff::lines(std::span<const std::string>(pair.b)));
    for (const char* typed : {"first typing", "line 41", "changed 40"}) {
        SCOPED_TRACE(typed);
        Text b = pair.b;
        b[41] = typed;
        auto b_lines = diff::lines(std::span<const std::string>(b));
        diff::Rediff next = diff::rediff(base.diff, base.trace, a_lines, b_lines, std::nullopt, LineEdit{41, 1, 1});
        EXPECT_EQ(next.diff.changes, diff::diff(a_lines, b_lines).changes);
        EXPECT_FALSE(next.whole);
        // And a diff from that one.
        b[200] = typed;
        auto b2_lines = diff::lines(std::span<const std::string>(b));
        diff::Rediff after = diff::rediff(next.diff, next.trace, a_lines, b2_lines, std::nullopt, LineEdit{200, 1, 1});
        EXPECT_EQ(after.diff.changes, diff::diff(a_lines, b2_lines).changes);
    }
}

} // namespace
