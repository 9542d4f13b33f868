/*
 * Checks folding on small indented buffers whose regions can be worked out by hand. A forced sync
 * fills in the regions, collapsing turns them into hidden line ranges, and after an edit a plain
 * sync moves the collapsed folds along. Lines count from 0 and ranges include both ends.
 */
#include <editor/modes/folds.hpp>

#include <text/text_buffer.hpp>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using modes::Folds;
using modes::HiddenRange;

const char* const kNested = "a\n  b\n    c\n    d\n  e\nf\n  g\nh";

TEST(Folds, CollapseInnermostFirstThenOuter) {
    text::TextBuffer buffer(kNested);
    Folds folds;
    folds.sync(buffer, 4, true);
    EXPECT_TRUE(folds.collapse_at(buffer, 2));
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{2, 3}}));
    EXPECT_TRUE(folds.collapse_at(buffer, 2));
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{1, 4}}));
    EXPECT_EQ(folds.step_visible(0, 1, buffer.len_lines()).first, 5u);
    EXPECT_EQ(folds.step_visible(5, -1, buffer.len_lines()).first, 0u);
    EXPECT_TRUE(folds.open_at(3)); // a hidden line opens the fold above its range
    // The inner fold stayed collapsed under the outer one, so its range shows up again.
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{2, 3}}));
}

TEST(Folds, CollapsedFoldsFollowTheirHeaderTextAcrossEdits) {
    text::TextBuffer buffer(kNested);
    Folds folds;
    folds.sync(buffer, 4, true);
    folds.collapse_at(buffer, 6);
    ASSERT_EQ(folds.hidden(), (std::vector<HiddenRange>{{6, 6}}));
    ASSERT_TRUE(buffer.replace(text::CharRange::empty_at(text::CharOffset(0)), "new\n").has_value());
    EXPECT_TRUE(folds.sync(buffer, 4));
    EXPECT_EQ(folds.hidden(), (std::vector<HiddenRange>{{7, 7}}));
    EXPECT_EQ(folds.collapsed().front().line, 6u);
}

TEST(Folds, NothingCollapsedMeansNoScanOnSync) {
    text::TextBuffer buffer(kNested);
    Folds folds;
    EXPECT_FALSE(folds.sync(buffer, 4));
    EXPECT_TRUE(folds.regions().empty());
    const std::pair<std::size_t, std::size_t> far{7, 999999993};
    // Seven steps reach the last line, and the rest of the billion comes back unused.
    EXPECT_EQ(folds.step_visible(0, 1000000000L, buffer.len_lines()), far);
    EXPECT_FALSE(folds.collapse_all(buffer)); // no regions known yet: nothing to fold
}

TEST(Folds, TouchingBodiesMergeIntoOneRange) {
    text::TextBuffer buffer("a\n  b\nc\n  d\n");
    Folds folds;
    folds.sync(buffer, 4, true);
    EXPECT_TRUE(folds.collapse_all(buffer));
    folds.set(2, std::nullopt, true);
    EXPECT_EQ(folds.hidden().size(), 2u);
}

} // namespace
} // namespace editor::testing
