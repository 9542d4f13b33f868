#pragma once

// The line diff of a pane that shows one side of a diff pair, and the tints drawn from it.

#include <editor/app/editor_app.hpp>
#include <editor/comparison/diff/pair_diff.hpp>

#include <gui/color.hpp>

#include <memory>
#include <string>
#include <optional>
#include <utility>
#include <vector>

namespace editor::render {

struct PaneDiff {
    std::shared_ptr<const compare::PairDiff> pair;
    compare::DiffSide side = compare::DiffSide::New;
};

// The pair's diff with this pane's side; nothing without a link, when the partner is gone or before the pair's
// first diff has come.
std::optional<PaneDiff> diff_for_pane(const app::EditorApp& editor, const app::EditorPane& pane);

// The kind of the first change whose range on the pane's side holds the line; nothing outside every change.
std::optional<diff::DiffOp> line_kind(const PaneDiff& diff, std::size_t line);
// Whether the line starts a hunk (context 0) on the pane's side.
bool hunk_starts_at(const PaneDiff& diff, std::size_t line);
// The changed characters of a line on the pane's side, as character spans within the line: only where a
// deletion of n lines is followed by an insertion of as many.
std::vector<std::pair<std::size_t, std::size_t>>
changed_characters(const app::EditorApp& editor, const app::EditorPane& pane, const PaneDiff& diff, std::size_t line);

// What one display row of a diff pane draws: its gutter marker, its tint and the changed characters.
struct DiffRow {
    std::string marker = " "; // "↶" on a hunk's first row, else "-", "+" or " "
    gui::Color marker_color;
    bool revert_mark = false;
    std::optional<gui::Color> background;
    std::vector<std::pair<std::size_t, std::size_t>> changed;
    gui::Color changed_background;
};
DiffRow diff_row(const app::EditorApp& editor, const app::EditorPane& pane, const PaneDiff& diff, std::size_t line,
                 std::size_t segment);

} // namespace editor::render
