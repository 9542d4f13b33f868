/*
 * Checks reverting a single hunk, finding the hunk at a line, jumping between changes and pairing
 * lines across the two panes. The revert is measured against git itself: random text pairs are
 * diffed, one hunk from each goes into a shared patch, and `git apply -R` must produce the same
 * files as reverted_text. The remaining tests use small fixed texts and a hand-built diff whose
 * expected positions can be worked out by eye.
 */
#include <editor/comparison/diff/hunk.hpp>
#include <editor/comparison/diff/line_diff.hpp>

#include "compare/git_fixture.hpp"

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using editor::compare::DiffSide;
using editor::compare::hunk_at;
using editor::compare::jump_target;
using editor::compare::partner_line;
using editor::compare::reverted_text;

// Each line gets a line feed, the last one too, so the generated patch never needs git's marker
// for a missing final line feed.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l + "\n";
    }
    return out;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns a zero-based start into the one-based form of a unified diff header. An empty range names
// the line before it instead: start 4 with length 2 gives "5,2", but start 4 with length 0 gives
// "4,0".
std::string unified_range(std::size_t start, std::size_t len) {
    std::size_t first = len == 0 ? start : start + 1;
    return std::to_string(first) + "," + std::to_string(len);
}

TEST(HunkRevert, EqualsGitApplyReverseOfThatHunk) {
    editor::testing::TempFolder dir;
    // The fixed seed repeats the same texts in each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 rng(5);
    const char* pool[] = {"a", "b", "c", "", "lda #1", "rts"};
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> roll(0, 9);
    std::string patch;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int n = 0; n < 200; ++n) {
        std::vector<std::string> a;
        // `count` is drawn once, giving 3 to 18 lines. The small pool makes repeated lines common,
        // which makes the diffs harder to align.
        for (int i = 0, count = 3 + pick(rng) * 3; i < count; ++i) {
            a.push_back(pool[pick(rng)]);
        }
        std::vector<std::string> b;
        for (const auto& line : a) {
            // Of ten equally likely rolls, 0 drops the line, 1 replaces it, 2 puts a new line
            // before it, and the other seven keep it.
            int r = roll(rng);
            if (r == 0) {
                continue;
            }
            if (r == 1) {
                // No pool entry ends in "!", so a replacement can't equal an old line.
                b.push_back(std::string(pool[pick(rng)]) + "!");
                continue;
            }
            if (r == 2) {
                b.push_back("new");
            }
            b.push_back(line);
        }
        text::TextBuffer old_text(joined(a));
        text::TextBuffer new_text(joined(b));
        auto hunks = editor::compare::line_diff(old_text, new_text).hunks(0);
        if (hunks.empty()) {
            continue;
        }
        // Only one hunk per file enters the patch; the file on disk keeps its other changes, as
        // reverted_text must.
        const diff::Hunk& h = hunks[static_cast<std::size_t>(pick(rng)) % hunks.size()];
        std::string name = "f" + std::to_string(n);
        dir.write(name, joined(b));
        // Applied alone, the hunk's old lines land where its new lines stand, so both ranges start at b_start.
        patch += "--- a/" + name + "\n+++ b/" + name + "\n@@ -" + unified_range(h.b_start, h.a_len) + " +" +
                 unified_range(h.b_start, h.b_len) + " @@\n";
        for (std::size_t i = 0; i < h.a_len; ++i) {
            patch += "-" + a[h.a_start + i] + "\n";
        }
        for (std::size_t i = 0; i < h.b_len; ++i) {
            patch += "+" + b[h.b_start + i] + "\n";
        }
        expected.emplace_back(name, reverted_text(h, old_text, new_text));
    }
    dir.write("one-hunk.patch", patch);
    // The hunks carry no context lines, which git apply refuses without `--unidiff-zero`.
    auto applied = editor::testing::git_in(dir.path(), {"apply", "-R", "--unidiff-zero", "one-hunk.patch"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(read_all(dir / name), text) << name;
    }
}

TEST(HunkRevert, LastLineWithoutBreakAndPureChanges) {
    text::TextBuffer old_text("a\nb");
    text::TextBuffer new_text("a\nc");
    auto hunks = editor::compare::line_diff(old_text, new_text).hunks(0);
    ASSERT_EQ(hunks.size(), 1u);
    // The old text has no final line feed, and the reverted text must not gain one.
    EXPECT_EQ(reverted_text(hunks[0], old_text, new_text), "a\nb");

    text::TextBuffer inserted("a\nx\ny\nb\n");
    text::TextBuffer original("a\nb\n");
    auto insertion = editor::compare::line_diff(original, inserted).hunks(0);
    ASSERT_EQ(insertion.size(), 1u);
    EXPECT_EQ(reverted_text(insertion[0], original, inserted), "a\nb\n");
    EXPECT_EQ(editor::compare::revert_lines(insertion[0]), 2u);
    auto deletion = editor::compare::line_diff(inserted, original).hunks(0);
    EXPECT_EQ(reverted_text(deletion[0], inserted, original), "a\nx\ny\nb\n");
    // From the new pane the deletion's empty range holds its start line.
    EXPECT_EQ(hunk_at(deletion, DiffSide::New, 1), &deletion[0]);
    EXPECT_EQ(hunk_at(deletion, DiffSide::New, 0), nullptr);
}

TEST(HunkNavigation, JumpsAndScrollAlignment) {
    // Changes starting at new-side lines 3, 10 and 15.
    diff::Diff d;
    // Each entry is old start, old length, new start, new length and operation. Lengths on each
    // side add up to the next entry's start, ending at 26 old and 20 new lines.
    d.changes = {{0, 3, 0, 3, diff::DiffOp::Equal},    {3, 0, 3, 1, diff::DiffOp::Insert},
                 {3, 6, 4, 6, diff::DiffOp::Equal},    {9, 10, 10, 0, diff::DiffOp::Delete},
                 {19, 0, 10, 4, diff::DiffOp::Insert}, {19, 1, 14, 1, diff::DiffOp::Equal},
                 {20, 1, 15, 0, diff::DiffOp::Delete}, {21, 5, 15, 5, diff::DiffOp::Equal}};
    d.a_lines = 26;
    d.b_lines = 20;
    EXPECT_EQ(jump_target(d, DiffSide::New, 10, true), 15u);
    EXPECT_EQ(jump_target(d, DiffSide::New, 10, false), 3u);
    EXPECT_EQ(jump_target(d, DiffSide::New, 15, true), std::nullopt);
    // On the old side the Delete starts at 9 and the Insert behind it at 19, so the jump stops
    // there and not at 20.
    EXPECT_EQ(jump_target(d, DiffSide::Old, 9, true), 19u);

    // The old side in the middle of a 10-line Delete followed by a 4-line Insert.
    EXPECT_EQ(partner_line(d, DiffSide::Old, 11), 12u);
    EXPECT_EQ(partner_line(d, DiffSide::Old, 18), 13u);
    EXPECT_EQ(partner_line(d, DiffSide::Old, 5), 6u);
    EXPECT_EQ(partner_line(d, DiffSide::New, 3), 3u);
    EXPECT_EQ(partner_line(d, DiffSide::Old, 40), 40u);
}

} // namespace
