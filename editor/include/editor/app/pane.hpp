#pragma once

// A leaf of a tab's pane tree and the editor's tab record.

#include <editor/comparison/diff/diff_link.hpp>
#include <editor/io/records.hpp>
#include <editor/modes/complete.hpp>
#include <editor/modes/folds.hpp>
#include <editor/modes/vim_state.hpp>

#include <ui/panel/pane_node.hpp>

#include <text/position.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace editor::app {

using io::DocumentId;
using io::PaneId;

enum class VimMode : std::uint8_t { Normal, Insert, Command, Search, Visual, VisualLine, VisualBlock };

// The link of one pane of a diff pair to its partner.
struct CompareRole {
    PaneId partner = 0;
    bool old_side = false;
    compare::DiffKind kind = compare::DiffKind::Comparison;

    compare::DiffSide side() const { return old_side ? compare::DiffSide::Old : compare::DiffSide::New; }
};

struct EditorPane {
    PaneId id = 0;
    DocumentId document = 0;
    text::Selection selection{};
    std::size_t byte_caret = 0;
    std::size_t scroll_line = 0;
    float scroll_x = 0;
    std::size_t wrap_row = 0;
    float smooth_offset = 0;
    std::size_t visible_lines = 40;
    // Header lines of the collapsed folds; matched to the text's fold regions by the fold code.
    std::vector<std::size_t> folds;
    // The line ranges (first, last; inclusive) the collapsed folds hide, once matched to regions.
    std::vector<std::pair<std::size_t, std::size_t>> hidden_lines;
    VimMode vim_mode = VimMode::Normal;
    // The vim command typed so far: its count and its prefix (the byte view's "gg" too).
    modes::VimPending vim_pending;
    bool block_to_line_end = false;
    std::optional<modes::BlockInsert> block_insert;
    std::optional<modes::InsertRepeat> insert_repeat;
    modes::Folds fold_state;
    std::optional<modes::complete::Session> completion;
    std::optional<CompareRole> compare_role;
    std::vector<std::string> completion_candidates;
    std::string completion_typed;

    text::CharOffset caret() const { return selection.head; }
};

struct EditorTab {
    ui::panel::PaneNode<EditorPane> panes;
    // Empty: the tab takes its name from the focused document.
    std::string title;
    PaneId focused = 0;
    // False marks a preview tab that the next preview open may replace.
    bool nailed = true;

    std::vector<PaneId> pane_ids() const {
        std::vector<PaneId> ids;
        panes.leaf_ids(ids);
        return ids;
    }
};

} // namespace editor::app
