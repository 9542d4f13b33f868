// A key press goes to the one owner of the editor's keys; the pointer and window events.

#include "comparison/flow/flow.hpp"
#include "app/sidebar/explorer_glue.hpp"
#include "input.hpp"

#include <editor/app/panes/drag_autoscroll.hpp>
#include <editor/app/keys/key_owner.hpp>
#include <editor/settings/preferences.hpp>
#include <editor/modes/display_width.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>
#include <editor/render/diff_tint.hpp>
#include <editor/render/geometry.hpp>

#include <algorithm>
#include <cmath>

namespace editor::app {

namespace {

using gui::NamedKey;

// Routes raw keyboard, pointer and window events into the editor's state and commands. A key press
// is normalized once and handed to the single owner that key_owner names, with the workspace's own
// keys tried first for the sidebar and the panes. Pointer handling spans several events: moves
// record the pane and position in app.drag, a left press uses them to focus a pane and fix the
// anchor, further moves extend the selection, and the release ends it. Wheel input gathers in
// pending_wheel, which window redraws work off through wheel_glide.
Task after_edit(EditorApp& app, Task task = Task::none()) {
    app.auto_scroll();
    return task;
}

} // namespace

Task key_event(EditorApp& app, const gui::keyboard::Event& event) {
    if (const auto* changed = std::get_if<gui::keyboard::ModifiersChanged>(&event)) {
        // Kept because mouse presses carry no modifiers of their own here; the definition click
        // reads this copy.
        app.modifiers = changed->modifiers;
        return Task::none();
    }
    if (const auto* pressed = std::get_if<gui::keyboard::KeyPressed>(&event))
        return key_pressed(app, *pressed);
    return Task::none();
}

Task key_pressed(EditorApp& app, const gui::keyboard::KeyPressed& raw) {
    // A key press cancels the wheel distance still to be covered, so the glide does not carry on
    // against what the key does.
    if (app.pending_wheel)
        app.pending_wheel->amount = 0;
    // Cleared before the key is handled, so a message set by its handler stays visible.
    app.status.reset();
    const ui::keys::KeyPress key = modes::key_press(raw, app.keymap_profile);
    switch (key_owner(app)) {
    case KeyOwner::Rename:
        return rename_key(app, key);
    case KeyOwner::ColorMenu:
        return color_menu_key(app, key);
    case KeyOwner::RepoPicker:
    case KeyOwner::ComparePicker:
        return comparison_key(app, key).value_or(Task::none());
    case KeyOwner::DiskQuestion:
        return disk_question_key(app, key);
    case KeyOwner::Prompt:
        return prompt_key(app, key);
    case KeyOwner::Settings:
        return settings_key(app, key);
    case KeyOwner::LegalPage:
        return legal_page_key(app, key);
    case KeyOwner::Help:
        return help_key(app, key);
    case KeyOwner::FindBar:
        // A Shift on its own is kept for the typing that follows it.
        if (key.is(NamedKey::Shift))
            return Task::none();
        // The key is handled while the argument is evaluated, so auto_scroll already sees the
        // caret where the key left it.
        return after_edit(app, find_row_key(app, key));
    case KeyOwner::MenuBar:
        if (std::optional<Command> command = modes::menu::handle_key(app, key))
            return after_edit(app, run_menu_command(app, *command));
        return Task::none();
    case KeyOwner::HostPage:
        return host_or_locked_key(app, key);
    case KeyOwner::StandardPrompt:
        if (key.is(NamedKey::Shift))
            return Task::none();
        standard_prompt_key(app, key);
        return after_edit(app);
    case KeyOwner::Sidebar:
        // An empty optional means the key is not a workspace key and goes on to the sidebar
        // section.
        if (auto task = workspace_key(app, key, WorkspaceKeys::Sidebar))
            return std::move(*task);
        return sidebar_section_key(app, key);
    case KeyOwner::MarkdownPane:
        if (auto task = workspace_key(app, key, WorkspaceKeys::Pane))
            return std::move(*task);
        return markdown_pane_key(app, key);
    case KeyOwner::Document:
        if (auto task = workspace_key(app, key, WorkspaceKeys::Pane))
            return std::move(*task);
        return pane_key(app, key);
    }
    return Task::none();
}

void pane_mouse_moved(EditorApp& app, PaneId pane, Point position) {
    // Recorded even with no button down, because a later press reads its pane and position from
    // here.
    app.drag = std::pair(pane, position);
    // A drag that strays over another pane does not extend the selection, as the pressed pane is
    // the active one.
    if (!app.pointer_down || app.tabs.empty() || app.active_is_host_tab() || app.active_pane().id != pane)
        return;
    if (app.markdown_panes.contains(pane))
        return;
    if (app.active_document().is_bytes()) {
        if (auto byte = render::byte_offset_at_point(app, app.active_pane(), position.x, position.y))
            app.active_pane_mut().byte_caret = *byte;
        return;
    }
    if (app.active_document().text() == nullptr)
        return;
    // The anchor fixed at the press is preferred, so the fixed end of the selection stays put
    // while the pointer moves.
    const text::CharOffset anchor = app.drag_anchor.value_or(app.active_pane().selection.anchor);
    // The standard map's selection ends after the character under the pointer; a vim selection holds it.
    const bool vim = app.keymap_profile == KeymapProfile::Vim;
    auto offset = vim ? render::text_offset_at_point(app, app.active_pane(), false, position.x, position.y)
                      : render::selection_offset_at_point(app, app.active_pane(), anchor, position.x, position.y);
    if (!offset)
        return;
    // Done after the offset is known, so a pointer that hits no text leaves the mode alone, and
    // before the context is built.
    if (vim)
        app.enter_visual_for_drag();
    modes::EditContext ctx = app.context(true);
    ctx.select(anchor, *offset);
}

Task mouse_event(EditorApp& app, const gui::mouse::Event& event) {
    if (std::holds_alternative<gui::mouse::CursorLeft>(event)) {
        app.drag.reset();
        return Task::none();
    }
    if (const auto* pressed = std::get_if<gui::mouse::ButtonPressed>(&event)) {
        if (pressed->button != gui::MouseButton::Left)
            return Task::none();
        // A left press takes the focus from the sidebar even when it hits no pane.
        app.sidebar_focused = false;
        if (!app.drag || app.tabs.empty() || app.active_is_host_tab())
            return Task::none();
        PaneId id = app.drag->first;
        if (app.markdown_panes.contains(id))
            return Task::none();
        EditorTab& tab = app.active_tab_mut();
        // The remembered pane may not belong to the active tab; its position is then forgotten
        // rather than focusing a pane the tab lacks.
        if (tab.panes.find(id) == nullptr) {
            app.drag.reset();
            return Task::none();
        }
        // Set before the active pane and document are fetched, so the rest of the press works on
        // the clicked pane.
        tab.focused = id;
        EditorPane& pane = app.active_pane_mut();
        DocumentState& document = app.active_document_mut();
        const Point at = app.drag->second;
        // The sign or arrow beside a changed line takes its block back.
        if (auto marker = render::diff_marker_at_point(app, pane, at.x, at.y); marker && marker->segment == 0)
            if (auto diff = render::diff_for_pane(app, pane))
                if (auto kind = render::line_kind(*diff, marker->line); kind && *kind != diff::DiffOp::Equal)
                    return comparison_update(app, compare_msg::RevertHunkAt{marker->line, id});
        // This returns before pointer_down is set, so a press on a fold glyph does not start a
        // selection drag.
        if (auto header = render::fold_glyph_at_point(app, pane, at.x, at.y))
            return update(app, msg::ToggleFoldAt{*header, id});
        if (document.is_bytes()) {
            if (auto byte = render::byte_offset_at_point(app, pane, at.x, at.y))
                pane.byte_caret = *byte;
            app.auto_scroll();
        } else if (document.text() != nullptr) {
            if (pane.vim_mode >= VimMode::Visual)
                pane.vim_mode = VimMode::Normal;
            if (auto offset = render::text_offset_at_point(app, pane, true, at.x, at.y)) {
                modes::EditContext ctx = app.context();
                // Both ends are equal, which drops any old selection and places the caret.
                ctx.select(*offset, *offset);
                app.drag_anchor = *offset;
                if (is_definition_click(app.modifiers))
                    request_definition(app, *offset);
            }
            // Ending the group makes typing before and after a click separate undo steps. The vim
            // map closes its group in leave_insert_mode instead.
            if (app.keymap_profile == KeymapProfile::Standard)
                document.text()->end_undo_group();
        }
        app.pointer_down = true;
        app.active_pane_mut().vim_pending.prefix = {};
        return Task::none();
    }
    if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(&event)) {
        if (released->button != gui::MouseButton::Left)
            return Task::none();
        app.pointer_down = false;
        app.drag_anchor.reset();
        // Runs while drop_target is still set; the target is cleared afterwards.
        if (app.strip_drag)
            app.finish_strip_drag();
        app.drop_target.reset();
        return Task::none();
    }
    if (const auto* wheel = std::get_if<gui::mouse::WheelScrolled>(&event)) {
        if (app.drag && app.markdown_panes.contains(app.drag->first))
            return Task::none();
        if (app.tabs.empty() || app.active_is_host_tab())
            return Task::none();
        float x = wheel->delta.x, y = wheel->delta.y;
        // A NaN or infinity would stay in wheel_columns and spoil later scrolling.
        if (!std::isfinite(x) || !std::isfinite(y))
            return Task::none();
        bool pixels = wheel->delta.unit == gui::ScrollDelta::Unit::Pixels;
        if (pixels && app.cell_size.first > 0)
            x /= app.cell_size.first;
        // A change of direction discards the leftover fraction, so the new direction does not
        // first have to cancel it.
        if ((app.wheel_columns < 0) != (x < 0))
            app.wheel_columns = 0;
        app.wheel_columns += x;
        // Whole columns are scrolled and the fraction is kept for the next event: 0.6 and then 0.6
        // add up to 1.2, which scrolls 1 and keeps 0.2. Truncation towards zero treats both
        // directions alike.
        float whole = std::trunc(app.wheel_columns);
        app.wheel_columns -= whole;
        EditorPane& pane = app.active_pane_mut();
        if (pixels) {
            // A touchpad already moves smoothly: no glide on top of it.
            app.pending_wheel.reset();
            scroll_active_pane_by_pixels(app, y);
        } else if (app.pending_wheel && app.pending_wheel->pane == pane.id) {
            // Further notches add to the running glide, converted from lines to pixels: 3 lines at
            // a cell height of 20 add 60.
            app.pending_wheel->amount += y * app.cell_size.second;
        } else {
            app.pending_wheel = PendingWheel{pane.id, y * app.cell_size.second, std::nullopt};
        }
        const text::TextDocument* doc = app.active_document().text();
        if (!app.wrap && doc != nullptr && whole != 0) {
            const text::TextBuffer& buffer = doc->buffer();
            std::size_t widest = 0;
            // The widest line is sought among the visible ones alone, which bounds the work in
            // long files; the limit therefore changes as the view moves.
            std::size_t end = std::min(buffer.len_lines(), pane.scroll_line + pane.visible_lines);
            for (std::size_t line = pane.scroll_line; line < end; ++line)
                widest = std::max(widest, modes::line_display_width(buffer, line));
            float columns = static_cast<float>(app.visible_columns_for_pane(pane));
            // With a widest line of 120 and 80 columns the limit is 40, so a view at 39 moved by 3
            // stops at 40. Lines that fit give a limit of 0.
            float upper = std::max(0.0f, static_cast<float>(widest) - columns);
            pane.scroll_x = std::max(0.0f, std::min(pane.scroll_x - whole, upper));
        }
        return Task::none();
    }
    return Task::none();
}

Task window_event(EditorApp& app, const gui::window::Event& event) {
    if (const auto* resized = std::get_if<gui::window::Resized>(&event)) {
        const auto width = static_cast<float>(resized->size.width());
        const auto height = static_cast<float>(resized->size.height());
        app.window_height = height;
        // The new size must be stored before the visible lines are recomputed from the application
        // state.
        app.region_size = std::pair{width, height};
        config::recompute_visible_lines(app);
        return Task::none();
    }
    if (std::holds_alternative<gui::window::CloseRequested>(event)) {
        // Without unsaved changes the exit starts at once; otherwise the quit prompt is opened,
        // which has_modal reports, and the window stays until it is answered.
        if (!app.has_unsaved_changes())
            return app.exit_saving(false);
        app.prompt = prompt::Quit{false};
        return Task::none();
    }
    if (std::holds_alternative<gui::window::Focused>(event)) {
        app.window_focused = true;
        app.check_files_on_disk();
        return Task::none();
    }
    if (std::holds_alternative<gui::window::RedrawRequested>(event)) {
        // Both run once per redraw, so automatic scrolling and the wheel's glide advance frame by
        // frame.
        drag_autoscroll(app);
        return wheel_glide(app, std::chrono::steady_clock::now());
    }
    if (std::holds_alternative<gui::window::Unfocused>(event)) {
        app.window_focused = false;
        // A modifier released while another window has the focus may not be reported here, and
        // would otherwise seem held at the next click.
        app.modifiers = gui::Modifiers{};
        app.save_config();
    }
    return Task::none();
}

} // namespace editor::app
