// What a diff pane pair draws: line kinds, hunk marks, changed characters, the kept diff, the alignment
// of the partner and the pickers' rows.

#include "app/app_fixtures.hpp"

#include <editor/render/compare_overlay.hpp>
#include <editor/render/diff_tint.hpp>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace app;
using compare::DiffKind;

// An editor with one diff pair: the live pane on the left shows the new text and the snapshot pane
// on the right the old. Each pane's compare_role names the other as partner, and its flag is true
// on the old side.
struct Pair {
    EditorApp editor = fresh_editor();
    PaneId live = 0;
    PaneId snapshot = 0;

    Pair(std::string_view old_text, std::string_view new_text) {
        editor.replace_document(editor.active_pane().document, loaded_text(new_text));
        auto [id, selection] = editor.install_document(loaded_text(old_text));
        EditorPane& left = editor.active_pane_mut();
        EditorPane right = editor.diff_pane(id, 0, 0, 40, CompareRole{left.id, true, DiffKind::Comparison});
        left.compare_role = CompareRole{right.id, false, DiffKind::Comparison};
        // The ids are copied out now because right is moved into the leaf and split_leaf changes
        // the tree that left points into.
        live = left.id;
        snapshot = right.id;
        std::optional<std::pair<EditorPane, PaneId>> leaf{std::pair(std::move(right), snapshot)};
        editor.active_tab_mut().panes.split_leaf(live, ui::panel::SplitAxis::LeftRight, leaf);
        // As the first diff job of a newly shown pair answers.
        editor.diff_memo.settle(editor.documents.at(id).text()->buffer(), editor.active_document().text()->buffer());
    }
    const EditorPane& pane(PaneId id) const { return *editor.find_pane(id); }
    // Throws when the pane has no diff, so it suits panes whose partner is open; the test that
    // closes the partner calls diff_for_pane itself.
    render::PaneDiff diff(PaneId id) const { return render::diff_for_pane(editor, pane(id)).value(); }
};

TEST(DiffTint, LineKindsHunkMarksAndChangedCharactersOnEachSide) {
    // Old: a b c d e; new: a B C d x y e: two lines replaced by two, then two inserted.
    Pair pair("a\nbbb\nccc\nd\ne\n", "a\nbXb\ncYc\nd\nx\ny\ne\n");
    auto left = pair.diff(pair.live);
    auto right = pair.diff(pair.snapshot);
    EXPECT_EQ(left.side, compare::DiffSide::New);
    EXPECT_EQ(right.side, compare::DiffSide::Old);
    EXPECT_EQ(render::line_kind(left, 0), diff::DiffOp::Equal);
    EXPECT_EQ(render::line_kind(left, 1), diff::DiffOp::Insert);
    EXPECT_EQ(render::line_kind(right, 1), diff::DiffOp::Delete);
    EXPECT_EQ(render::line_kind(left, 5), diff::DiffOp::Insert);
    EXPECT_TRUE(render::hunk_starts_at(left, 1));
    EXPECT_FALSE(render::hunk_starts_at(left, 2));
    EXPECT_TRUE(render::hunk_starts_at(left, 4));
    EXPECT_TRUE(render::hunk_starts_at(right, 1));

    using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
    // Spans are half-open: bbb against bXb differs in the character at 1, giving {1, 2}.
    EXPECT_EQ(render::changed_characters(pair.editor, pair.pane(pair.live), left, 1), (Spans{{1, 2}}));
    EXPECT_EQ(render::changed_characters(pair.editor, pair.pane(pair.snapshot), right, 2), (Spans{{1, 2}}));
    EXPECT_EQ(render::changed_characters(pair.editor, pair.pane(pair.live), left, 4), Spans{}) << "pure insertion";

    auto row = render::diff_row(pair.editor, pair.pane(pair.live), left, 1, 0);
    // A hunk's first line on the live side carries the arrow in place of the plus that its further
    // lines get.
    EXPECT_EQ(row.marker, "\u21b6");
    EXPECT_TRUE(row.background.has_value());
    auto next = render::diff_row(pair.editor, pair.pane(pair.live), left, 2, 0);
    EXPECT_EQ(next.marker, "+");
    auto old_row = render::diff_row(pair.editor, pair.pane(pair.snapshot), right, 2, 0);
    EXPECT_EQ(old_row.marker, "-");
    auto plain = render::diff_row(pair.editor, pair.pane(pair.live), left, 0, 0);
    EXPECT_EQ(plain.marker, " ");
    EXPECT_FALSE(plain.background.has_value());
}

// Characters are compared between lines paired one to one; two against three leaves no such
// pairing.
TEST(DiffTint, TwoLinesReplacedByThreeHaveNoCharacterHighlights) {
    Pair pair("a\nb1\nb2\nc\n", "a\nB1\nB2\nB3\nc\n");
    auto left = pair.diff(pair.live);
    EXPECT_TRUE(render::changed_characters(pair.editor, pair.pane(pair.live), left, 1).empty());
}

TEST(DiffTint, TheDiffIsKeptUntilATextChangesAndGoneWithThePartner) {
    Pair pair("a\nb\n", "a\nc\n");
    auto first = pair.diff(pair.live).pair;
    // Compares identity, not content: the same stored diff must serve both panes.
    EXPECT_EQ(pair.diff(pair.snapshot).pair, first) << "both panes share one diff";
    EXPECT_EQ(pair.diff(pair.live).pair, first);
    auto* text = pair.editor.active_document_mut().text();
    ASSERT_TRUE(text->replace(text::CharRange::empty_at(text::CharOffset(0)), "z\n"));
    EXPECT_EQ(pair.diff(pair.live).pair, first) << "the last diff stays drawn until the edited text's is made";
    const auto& old_buffer = pair.editor.documents.at(pair.pane(pair.snapshot).document).text()->buffer();
    pair.editor.diff_memo.settle(old_buffer, text->buffer());
    auto second = pair.diff(pair.live).pair;
    EXPECT_NE(second, first);
    // z, a and c make three lines, so the new diff has taken in the edit.
    EXPECT_EQ(second->diff.b_lines, 3u);

    (void)pair.editor.perform_close(pane_target(pair.snapshot));
    // The kept diff alone is not enough: with its partner closed the live pane shows none.
    EXPECT_FALSE(render::diff_for_pane(pair.editor, pair.pane(pair.live)).has_value());
    pair.editor.sync_diff_scroll(); // nothing to align with
}

TEST(DiffTint, ThePartnerFollowsIntoTheMatchingLineOfAReplacement) {
    // Old: 10 deleted lines then 4 inserted ones in their place.
    std::string old_text = "same\n", new_text = "same\n";
    for (int i = 0; i < 10; ++i)
        old_text += "old " + std::to_string(i) + "\n";
    for (int i = 0; i < 4; ++i)
        new_text += "new " + std::to_string(i) + "\n";
    old_text += "tail\n";
    new_text += "tail\n";
    Pair pair(old_text, new_text);
    // The focused pane leads and its partner follows, so the snapshot must have the focus here.
    pair.editor.active_tab_mut().focused = pair.snapshot;
    struct Case {
        std::size_t top;
        std::size_t partner;
    };
    for (Case c : {Case{0, 0}, Case{3, 3}, Case{9, 4}, Case{11, 5}}) {
        pair.editor.active_pane_mut().scroll_line = c.top;
        pair.editor.sync_diff_scroll();
        EXPECT_EQ(pair.pane(pair.live).scroll_line, c.partner) << c.top;
    }
}

TEST(CompareOverlay, RowsAndTheWindowOfShownMatches) {
    EXPECT_EQ(render::first_shown_match(0), 0u);
    EXPECT_EQ(render::first_shown_match(11), 0u);
    // The window holds 12 rows: index 11 still fits from 0, while index 20 needs a start of 20 -
    // 11 = 9 to be the last row shown.
    EXPECT_EQ(render::first_shown_match(20), 9u);
    compare::Repository repo;
    repo.root.path = "/work/r";
    repo.head = comparison::head_state::Branch{"main", {}};
    EXPECT_EQ(render::repository_row_text(repo), "/work/r  \u2014  on main");
    repo.kind = comparison::RepositoryKind::Submodule;
    repo.head = comparison::head_state::Unborn{};
    EXPECT_EQ(render::repository_row_text(repo), "/work/r  \u2014  no commits yet  submodule");

    EditorApp editor = fresh_editor();
    EXPECT_FALSE(render::compare_picker_overlay(editor).has_value());
    // The overlay and the hold on the keyboard follow from the picker being set, even one with
    // nothing filled in.
    editor.compare_picker.emplace();
    EXPECT_TRUE(render::compare_picker_overlay(editor).has_value());
    EXPECT_TRUE(editor.owns_keyboard());
}

} // namespace
} // namespace editor::testing
