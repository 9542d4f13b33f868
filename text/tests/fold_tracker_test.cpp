// Fold regions kept current edit by edit must always be the regions a scan of the whole text finds: after
// random edits of every kind the scan tells apart, after several edits between two updates, after undo and
// redo, and when the tab width or the whole text changes. The rope's shared ends, from which an update learns
// what an edit changed, are checked against the texts themselves.

#include <text/fold_tracker.hpp>

#include <text/fold.hpp>
#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace text::fold {
namespace {

const std::vector<std::string> kBodies{"x", "call(", "}", "};", "),", "]", "} else {", "", "   ", "y:", "{", "end"};

// One line of a random block structure: indentation by spaces or tabs, then a body the scan reads
// differently (closing lines, blank lines, openers).
std::string random_line(std::mt19937& rng, std::size_t depth) {
    std::string indent = rng() % 8 == 0 ? std::string(depth, '\t') : std::string(depth * 2 + rng() % 2, ' ');
    return indent + kBodies[rng() % kBodies.size()];
}

std::string random_nested_lines(std::mt19937& rng, std::size_t lines) {
    static const std::vector<std::string> breaks{"\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::string text;
    std::size_t depth = rng() % 3;
    for (std::size_t l = 0; l < lines; ++l) {
        const auto roll = rng() % 10;
        if (roll < 3 && depth < 6)
            ++depth;
        else if (roll < 6 && depth > 0)
            depth -= 1 + rng() % depth;
        text += random_line(rng, depth);
        text += rng() % 40 == 0 ? breaks[rng() % breaks.size()] : "\n";
    }
    return text;
}

// An edit the way keys make them: a character typed, a line opened or joined, indentation changed, a
// closing bracket or an opener typed, lines deleted or pasted.
void typed_edit(std::mt19937& rng, TextBuffer& buffer) {
    const std::size_t line = rng() % buffer.len_lines();
    const LineExtent extent = buffer.line_extent(LineNo(line));
    const std::size_t length = extent.end - extent.start;
    const CharOffset inside(extent.start.value + (length == 0 ? 0 : rng() % (length + 1)));
    CharRange range = CharRange::empty_at(inside);
    std::string inserted;
    switch (rng() % 12) {
    case 0: // a character typed
        inserted = rng() % 2 ? "x" : " ";
        break;
    case 1: // Enter, with or without indentation
        inserted = "\n" + std::string(rng() % 9, ' ');
        break;
    case 2: // a line break removed (lines joined)
        if (extent.next.value > extent.end.value)
            range = CharRange::ordered(extent.end, extent.next);
        break;
    case 3: // indented deeper, or by a tab
        range = CharRange::empty_at(extent.start);
        inserted = rng() % 3 ? "  " : "\t";
        break;
    case 4: // indented less
        if (buffer.line_content(LineNo(line)).to_string().starts_with(" "))
            range = CharRange::ordered(extent.start, CharOffset(extent.start.value + 1));
        break;
    case 5: // a closing bracket line opened below
        range = CharRange::empty_at(extent.end);
        inserted = "\n" + std::string(rng() % 7, ' ') + (rng() % 2 ? "}" : ");");
        break;
    case 6: // a bracket typed where the line begins, turning it into a closing line or out of one
        range = CharRange::empty_at(inside);
        inserted = rng() % 2 ? "}" : "{";
        break;
    case 7: // the line deleted
        range = CharRange::ordered(extent.start, extent.next);
        break;
    case 8: { // several lines deleted
        const std::size_t last = std::min(buffer.len_lines() - 1, line + 1 + rng() % 12);
        range = CharRange::ordered(extent.start, buffer.line_extent(LineNo(last)).start);
        break;
    }
    case 9: // lines pasted
        range = CharRange::empty_at(extent.start);
        inserted = random_nested_lines(rng, 1 + rng() % 20);
        break;
    case 10: // the line's text replaced, its indentation kept or not
        range = CharRange::ordered(extent.start, extent.end);
        inserted = random_line(rng, rng() % 5);
        break;
    default: // the whole line emptied
        range = CharRange::ordered(extent.start, extent.end);
        break;
    }
    ASSERT_TRUE(buffer.replace(range, inserted).has_value());
}

// The first region that differs, readable, or nothing when the lists are equal.
std::string first_difference(const std::vector<FoldRegion>& got, const std::vector<FoldRegion>& want) {
    auto show = [](const std::vector<FoldRegion>& list, std::size_t i) {
        if (i >= list.size())
            return std::string("none");
        const FoldRegion& r = list[i];
        return "(" + std::to_string(r.header) + ", " + std::to_string(r.start) + ", " + std::to_string(r.end) + ", " +
               std::to_string(r.depth) + ")";
    };
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        if (i >= got.size() || i >= want.size() || !(got[i] == want[i]))
            return "region " + std::to_string(i) + ": " + show(got, i) + " instead of " + show(want, i);
    return {};
}

// Read region by region and by header, which leaves the regions below the last edit with their pending
// shift, and with `whole` also as the whole list, which applies it.
void expect_current(const RegionTracker& tracker, const TextBuffer& buffer, std::size_t tab, const std::string& where,
                    bool whole = true) {
    const std::vector<FoldRegion> want = regions(buffer, tab);
    std::vector<FoldRegion> read;
    for (std::size_t i = 0; i < tracker.size(); ++i)
        read.push_back(tracker.region(i));
    ASSERT_EQ(first_difference(read, want), "") << where;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(tracker.first_headed_from(want[i].header), i) << where;
        ASSERT_EQ(tracker.headed_at(want[i].header), want[i]) << where;
        ASSERT_EQ(tracker.headed_at(want[i].start), i + 1 < want.size() && want[i + 1].header == want[i].start
                                                        ? std::optional(want[i + 1])
                                                        : std::nullopt)
            << where;
    }
    if (whole) {
        ASSERT_EQ(first_difference(tracker.regions(), want), "") << where;
    }
}

TEST(FoldTracker, RegionsAfterEveryRandomEditEqualTheWholeScan) {
    std::mt19937 rng(1207);
    for (int round = 0; round < 40; ++round) {
        TextBuffer buffer(random_nested_lines(rng, 1 + rng() % 150));
        RegionTracker tracker;
        const std::size_t tab = round % 4 == 0 ? 8 : 4;
        tracker.update(buffer.text(), tab);
        for (int step = 0; step < 150; ++step) {
            // Now and then several edits (or an undo or redo) between two updates.
            const int edits = rng() % 6 == 0 ? 2 + static_cast<int>(rng() % 4) : 1;
            for (int e = 0; e < edits; ++e) {
                const auto roll = rng() % 20;
                if (roll == 0)
                    buffer.undo();
                else if (roll == 1)
                    buffer.redo();
                else
                    typed_edit(rng, buffer);
            }
            tracker.update(buffer.text(), tab);
            expect_current(tracker, buffer, tab, "round " + std::to_string(round) + ", step " + std::to_string(step),
                           step % 16 == 0);
            if (HasFatalFailure())
                return;
        }
    }
}

// Long blocks with an edit deep inside: the update must carry the ends of the regions open around the edit,
// which lie far below it, and the regions below the edit moved by the lines it added or removed.
TEST(FoldTracker, EditsInsideLongBlocks) {
    std::string text = "namespace top {\n";
    for (int block = 0; block < 300; ++block) {
        text += "    void f" + std::to_string(block) + "() {\n";
        for (int i = 0; i < 8; ++i)
            text += "        body;\n";
        text += "    }\n\n";
    }
    text += "}\ntail\n";
    std::mt19937 rng(5);
    TextBuffer buffer(text);
    RegionTracker tracker;
    tracker.update(buffer.text(), 4);
    for (int step = 0; step < 400; ++step) {
        typed_edit(rng, buffer);
        tracker.update(buffer.text(), 4);
        expect_current(tracker, buffer, 4, "step " + std::to_string(step), step % 50 == 0);
        if (HasFatalFailure())
            return;
    }
}

// An edit below a run of empty lines reads upwards past the run to the last non-blank line, which may be a
// region's header or its last line; a run longer than the window makes the update scan the whole text.
// Pressing Enter again and again in one place grows such a run while the regions below move down.
TEST(FoldTracker, EditsBelowRunsOfEmptyLines) {
    for (const std::size_t run : {1, 63, 64, 65, 130, 5000, 19999, 20000, 20001, 25000}) {
        for (const std::string above : {"block {\n    body;\n", "block {\n", "    deep\n"}) {
            const std::string where = std::to_string(run) + " empty lines after \"" + above + "\"";
            std::string text = "top\n" + above + std::string(run, '\n') + "    inner\n    more\n}\n";
            for (int block = 0; block < 50; ++block)
                text += "f" + std::to_string(block) + " {\n    x;\n}\n";
            TextBuffer buffer(text);
            RegionTracker tracker;
            tracker.update(buffer.text(), 4);
            const std::size_t below = 2 + std::count(above.begin(), above.end(), '\n') + run - 1;
            for (const std::string typed : {"\n", "\n", "    y {", "\n", "x", "\n        z"}) {
                const CharOffset at = buffer.line_extent(LineNo(below)).end;
                ASSERT_TRUE(buffer.replace(CharRange::empty_at(at), typed).has_value());
                tracker.update(buffer.text(), 4);
                expect_current(tracker, buffer, 4, where + ", typed \"" + typed + "\"", false);
                if (HasFatalFailure())
                    return;
            }
            buffer.undo();
            buffer.undo();
            tracker.update(buffer.text(), 4);
            expect_current(tracker, buffer, 4, where + ", after undo");
        }
    }
}

TEST(FoldTracker, NewTabWidthOrNewTextRescans) {
    TextBuffer buffer("a\n\tb\n        c\nd\n");
    RegionTracker tracker;
    tracker.update(buffer.text(), 4);
    expect_current(tracker, buffer, 4, "tab 4");
    tracker.update(buffer.text(), 8);
    expect_current(tracker, buffer, 8, "tab 8");
    const TextBuffer other("x\n  y\n    z\n");
    tracker.update(other.text(), 8);
    expect_current(tracker, other, 8, "a text of its own");
    const TextBuffer empty("");
    tracker.update(empty.text(), 8);
    expect_current(tracker, empty, 8, "an empty text");
}

TEST(FoldTracker, SharedEndsAreTheTextsCommonEnds) {
    std::mt19937 rng(99);
    TextBuffer buffer(random_nested_lines(rng, 2000));
    for (int step = 0; step < 200; ++step) {
        const Rope before = buffer.text();
        typed_edit(rng, buffer);
        if (rng() % 5 == 0)
            typed_edit(rng, buffer);
        const Rope& after = buffer.text();
        const std::string a = before.to_string();
        const std::string b = after.to_string();
        const std::size_t head =
            static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
        const std::size_t tail =
            static_cast<std::size_t>(std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first - a.rbegin());
        const Rope::SharedEnds ends = before.shared_ends(after);
        ASSERT_EQ(ends.head, head) << "step " << step;
        ASSERT_EQ(ends.tail, std::min(tail, std::min(a.size(), b.size()) - head)) << "step " << step;
    }
}

} // namespace
} // namespace text::fold
