#pragma once

// A tab's split panes: splits become rows or columns with a divider, leaves become panes showing a
// loading or failure notice, a Markdown page, the byte view of a binary file, or the text pane.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <string>
#include <vector>

namespace editor::render {

Element render_pane_tree(const app::EditorApp& editor, const ui::panel::PaneNode<app::EditorPane>& node,
                         app::PaneId focused);
Element render_pane(const app::EditorApp& editor, const app::EditorPane& pane, bool focused);

// The rows of a byte view as drawn: row texts, and for the cursor row the two highlighted cells.
struct ByteRow {
    std::string text;
    // Columns of the cursor's hex cell (two wide) and character cell (one wide) in the row text.
    std::optional<std::pair<std::size_t, std::size_t>> cursor_cells;
};
std::vector<ByteRow> byte_view_rows(const app::EditorApp& editor, const app::EditorPane& pane, bool focused);

// The pane's area: its content at the top left on the `bg` colour, clipped; the dimming layer
// that covers an unfocused pane.
gui::Padding text_padding(const app::EditorPane& pane);
Element pane_area(const app::EditorApp& editor, Element content, gui::Padding padding);
Element dimmed(const app::EditorApp& editor, Element content);

// The widget ids of a page pane's scroll area and of the block starting at a source line.
gui::Id page_scroll_id(app::PaneId pane);
gui::Id page_anchor_id(app::PaneId pane, std::uint32_t line);

// Scrolls a page pane so that the block starting at a source line (1-based) is at its top. The page
// is measured as laid out when the task runs; a line that starts no block, or a page not shown,
// leaves the page where it is.
app::Task scroll_view_pane_to_line(app::PaneId pane, std::uint64_t line);
// Scrolls a page pane down by dy pixels (up when negative), as the wheel's glide does. Both scrolls
// report where the page came to rest (`MarkdownScrolled`), as a scroll by the pointer does.
app::Task scroll_view_pane_by(app::PaneId pane, float dy);

} // namespace editor::render
