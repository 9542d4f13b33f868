/*
 * Applies pointer events and composed text to the editor's state. A press carries no position of
 * its own, so pane_pressed relies on the one pointer_moved stored in `drag` for the same pane. The
 * press sets `pointer_down`, later moves extend the selection while it holds, and pane_released
 * ends that.
 */
#include <editor/render/pointer.hpp>

#include <editor/render/geometry.hpp>

namespace editor::render {

namespace {

// Focuses the pane that was pressed, switching tabs when it lies in another one.
app::EditorPane* focus_pressed(app::EditorApp& editor, app::PaneId id) {
    auto index = editor.tab_index_of_pane(id);
    if (!index)
        return nullptr;
    if (*index != editor.tabs.active())
        editor.tabs.set_active(*index);
    // Done after the tab switch, because the focus must be set in the tab that holds the pane.
    editor.active_tab_mut().focused = id;
    return editor.find_pane_mut(id);
}

} // namespace

void pointer_moved(app::EditorApp& editor, app::PaneId id, app::Point position) {
    editor.drag = std::pair{id, position};
    if (!editor.pointer_down)
        return;
    auto* pane = editor.find_pane_mut(id);
    if (!pane || editor.tabs.empty() || editor.active_tab().focused != id)
        return;
    // The anchor stays where the press put it and only the head moves. A pane of bytes has no
    // range, so its caret follows the pointer.
    if (auto offset = selection_offset_at_point(editor, *pane, pane->selection.anchor, position.x, position.y))
        pane->selection.head = *offset;
    else if (auto byte = byte_offset_at_point(editor, *pane, position.x, position.y))
        pane->byte_caret = *byte;
}

void pane_pressed(app::EditorApp& editor, app::PaneId id) {
    if (!editor.drag || editor.drag->first != id)
        return;
    const app::Point at = editor.drag->second;
    auto* pane = focus_pressed(editor, id);
    if (!pane)
        return;
    editor.pointer_down = true;
    if (auto offset = text_offset_at_point(editor, *pane, true, at.x, at.y)) {
        pane->selection.anchor = *offset;
        pane->selection.head = *offset;
    } else if (auto byte = byte_offset_at_point(editor, *pane, at.x, at.y)) {
        pane->byte_caret = *byte;
    }
}

void pane_released(app::EditorApp& editor) { editor.pointer_down = false; }

void insert_composed(app::EditorApp& editor, std::string_view typed) {
    if (typed.empty() || editor.tabs.empty() || editor.active_is_host_tab())
        return;
    auto& doc = editor.active_document_mut();
    auto* text = doc.text();
    if (!text || doc.read_only)
        return;
    auto& pane = editor.active_pane_mut();
    const std::size_t length = text->buffer().len_chars();
    // The selection may reach past the end of the text: with length 5, anchor 9 and head 2, the
    // range replaced is 2 to 5.
    const auto a = text::CharOffset(std::min(pane.selection.anchor.value, length));
    const auto b = text::CharOffset(std::min(pane.selection.head.value, length));
    const auto range = text::CharRange::ordered(std::min(a, b), std::max(a, b));
    if (!text->replace(range, typed))
        return;
    // The caret moves by characters, not bytes: "é" is two bytes but one step.
    const auto caret = range.start() + text::Rope::from(typed).len_chars();
    pane.selection.anchor = caret;
    pane.selection.head = caret;
}

} // namespace editor::render
