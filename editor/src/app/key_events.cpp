// The ladder a key press climbs down, and the pointer and window events.

#include "comparison.hpp"
#include "explorer_glue.hpp"
#include "input.hpp"

#include <editor/app/drag_autoscroll.hpp>
#include <editor/config/preferences.hpp>
#include <editor/modes/display_width.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/modes/menu.hpp>
#include <editor/modes/vim.hpp>
#include <editor/render/diff_tint.hpp>
#include <editor/render/geometry.hpp>

#include <ui/keys/control_chords.hpp>

#include <algorithm>
#include <cmath>

namespace editor::app {

namespace {

using gui::NamedKey;

// Sends key, pointer and window events to the part of the editor that should take them. A key
// press goes down a fixed series of steps, overlays and questions before the document, and the
// first step that takes it returns, so changing their order changes who wins. Mouse presses and
// wheel events are placed by the last hover position, which pane_mouse_moved keeps in app.drag. A
// left press in a pane sets pointer_down and the anchor, later moves extend the selection from
// there, and the release clears both. Redraws drive the wheel glide and the scrolling during a
// drag.
bool is_modifier_key(const modes::KeyPress& key) {
    return key.is(NamedKey::Alt) || key.is(NamedKey::AltGraph) || key.is(NamedKey::Control) ||
           key.is(NamedKey::Shift) || key.is(NamedKey::Meta);
}

// Expects a letter from a to z and accepts both cases: for 'r', 114 - 97 + 65 gives 82, which is
// 'R'. Characters longer than one byte do not match.
bool character_is(const modes::KeyPress& key, char lower) {
    std::string c = key.character();
    return c.size() == 1 && (c[0] == lower || c[0] == static_cast<char>(lower - 'a' + 'A'));
}

// The task is an argument, so the edit that makes it has already run by the time the view scrolls
// to the caret.
Task after_edit(EditorApp& app, Task task = Task::none()) {
    app.auto_scroll();
    return task;
}

} // namespace

Task key_event(EditorApp& app, const gui::keyboard::Event& event) {
    if (const auto* changed = std::get_if<gui::keyboard::ModifiersChanged>(&event)) {
        // Kept because mouse events read the modifiers from here, as the click that asks for a
        // definition does.
        app.modifiers = changed->modifiers;
        return Task::none();
    }
    if (const auto* pressed = std::get_if<gui::keyboard::KeyPressed>(&event))
        return key_pressed(app, *pressed);
    return Task::none();
}

Task key_pressed(EditorApp& app, const gui::keyboard::KeyPressed& raw) {
    // A key press cancels the distance a wheel glide still has to go, so the glide cannot carry
    // the view away from where the key takes it.
    if (app.pending_wheel)
        app.pending_wheel->amount = 0;
    gui::keyboard::KeyPressed pressed = raw;
    // Control+[ is Escape, as on a terminal.
    if (pressed.modifiers.control && pressed.key.as_character() && *pressed.key.as_character() == "[") {
        // Key, modified key, modifier and text all change together. Otherwise a later step could
        // still see Control held or insert the bracket.
        pressed.key = gui::Key::named(NamedKey::Escape);
        pressed.modified_key = pressed.key;
        pressed.modifiers.control = false;
        pressed.text.clear();
    }
    // Cleared before the steps run, so a message set by one of them stays until the next key
    // press.
    app.status.reset();
    modes::KeyPress key = modes::key_press(pressed, app.keymap_profile);

    // 1. Inline renames keep every key but Escape for their text field.
    if (app.rename || app.workspace_rename) {
        if (key.is(NamedKey::Escape)) {
            app.rename.reset();
            app.workspace_rename.reset();
        }
        return Task::none();
    }
    // 2. The colour menu.
    if (app.color_menu) {
        if (key.is(NamedKey::ArrowRight) || key.is(NamedKey::ArrowDown))
            return update(app, msg::MoveColorSelection{1});
        if (key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowUp))
            return update(app, msg::MoveColorSelection{-1});
        if (key.is(NamedKey::Enter) || key.is(NamedKey::Space))
            return update(app, msg::ApplySelectedColor{});
        if (key.is(NamedKey::Escape))
            return update(app, msg::CloseColorMenu{});
        // Other keys stop here instead of reaching the document behind the menu. The overlays and
        // questions below do the same.
        return Task::none();
    }
    // An empty result means the key was not wanted and the search goes on. A result holding an
    // empty task still counts as handled.
    if (auto picked = comparison_key(app, key))
        return std::move(*picked);
    // The active document may be asked for only when there is a tab and it is not a host page.
    bool text_tab = !app.tabs.empty() && !app.active_is_host_tab();
    // 3. The question about a file changed on disk.
    if (text_tab && app.active_document().changed_on_disk) {
        if (key.is(NamedKey::Enter) || character_is(key, 'r')) {
            app.reload_by_key();
            return Task::none();
        }
        // Any key but Enter and R clears this, even one that has no other effect here.
        app.reload_asked.reset();
        if (key.is(NamedKey::Escape) || character_is(key, 'k'))
            app.resolve_external_keep_mine();
        return Task::none();
    }
    // 4. A pending question.
    if (app.prompt) {
        if (key.is(NamedKey::Enter) || character_is(key, 's'))
            return app.resolve_guard_with_save();
        if (character_is(key, 'd'))
            return app.resolve_guard_with_discard();
        if (key.is(NamedKey::Escape) || character_is(key, 'c'))
            app.prompt.reset();
        return Task::none();
    }
    // 5. The settings overlay.
    if (app.settings_shown) {
        // There are just two pages, so left, right and Tab all do the same: they switch to the
        // other one.
        if (key.is(NamedKey::ArrowLeft) || key.is(NamedKey::ArrowRight) || key.is(NamedKey::Tab))
            app.settings_page = app.settings_page == settings::SettingsPage::General ? settings::SettingsPage::TabGroups
                                                                                     : settings::SettingsPage::General;
        else if (key.is(NamedKey::Enter))
            app.save_settings();
        else if (key.is(NamedKey::Escape))
            app.dismiss_settings();
        return Task::none();
    }
    // 6. The about and licences pages.
    if (app.legal_page != LegalPage::Closed) {
        std::string id = app.legal_page == LegalPage::About ? "editor-legal-about" : "editor-legal-licences";
        if (key.is(NamedKey::ArrowDown))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, 40)));
        if (key.is(NamedKey::ArrowUp))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, -40)));
        if (key.is(NamedKey::Escape))
            app.legal_page = LegalPage::Closed;
        return Task::none();
    }
    // 7. Help.
    if (app.help_open) {
        if (key.is(NamedKey::Escape))
            app.help_open = false;
        return Task::none();
    }
    // 10. The find bar.
    if (app.find_bar && !app.active_document_locked() && !key.is(NamedKey::Shift)) {
        // A locked document skips the bar and is dealt with in step 12. Shift on its own is not
        // passed to the bar either.
        return after_edit(app, find_row_key(app, key));
    }
    // 11. An open menu of the menu bar.
    if (!std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_state)) {
        // No command means that the menu used the key itself, for example to move within it, so
        // nothing is run.
        std::optional<Command> command = modes::menu::handle_key(app, key);
        if (!command)
            return Task::none();
        return after_edit(app, run_menu_command(app, *command));
    }
    // 12. A host page or a document the File Manager is writing takes only a few keys.
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_document_locked())
        return host_or_locked_key(app, key);
    // 13. The standard key map's prompt.
    if (app.standard_prompt && !key.is(NamedKey::Shift)) {
        // Step 12 has returned for an empty strip, a host page and a locked document, so from here
        // on there is an active document. It may still be one shown as bytes, which has no text
        // for the prompt to work on.
        if (app.active_document().text() != nullptr) {
            modes::EditContext ctx = app.context();
            modes::standard::prompt_key(app.standard_prompt, ctx, key);
        } else {
            app.standard_prompt.reset();
        }
        return after_edit(app);
    }
    // 14. F10 opens the menu bar for the keyboard.
    if (key.is(NamedKey::F10) && app.menu_bar_shown) {
        // A half-typed command is dropped, so that it does not resume when the menu closes.
        app.clear_pending_input();
        app.menu_state = ui::menu::bar_state::Open{0, std::nullopt};
        return Task::none();
    }
    // Moves the keyboard between sidebar and document. Without an explorer the key carries on down
    // the steps.
    if (key.is(NamedKey::F6) && app.explorer) {
        app.sidebar_focused = !app.sidebar_focused;
        return Task::none();
    }
    // 15. The workspace sidebar's bookmarks and the comparison's changed files.
    if (auto handled = changes_section_key(app, key))
        return std::move(*handled);
    if (auto handled = bookmark_section_key(app, key))
        return std::move(*handled);
    if (auto handled = files_section_key(app, key))
        return std::move(*handled);
    // 16. F2 renames the file.
    if (key.is(NamedKey::F2)) {
        app.clear_pending_input();
        return run_menu_command(app, Command::RenameFile);
    }
    // 17. A modifier key on its own.
    if (is_modifier_key(key))
        return Task::none();
    // 18. Closing the pane by chord.
    bool close_chord =
        app.keymap_profile == KeymapProfile::Standard ? key.mods.command : key.mods.command && !key.mods.control;
    // Outside the Standard profile a press that also counts as Control is let through, so that it
    // reaches pane_key. The Standard profile closes the pane either way.
    if (close_chord && key.chord_letter() == 'w')
        return after_edit(app, run_app_action(app, AppAction::ClosePane, false));
    // 19. A rendered Markdown pane scrolls.
    PaneId focused = app.active_pane().id;
    // The rendered pane takes every key that gets this far, so none can edit the source behind it.
    // Control+W and Control+Tab are let through to pane_key.
    if (app.markdown_panes.contains(focused) &&
        !(key.held.control && (key.chord_letter() == 'w' || key.is(NamedKey::Tab)))) {
        // The pane number is part of the id, so two rendered panes scroll separately.
        std::string id = "md-view-scroll-" + std::to_string(focused);
        float line = app.cell_size.second;
        // With cells 18 high and 40 visible lines, a page is 720.
        float page = line * static_cast<float>(app.active_pane().visible_lines);
        if (key.is(NamedKey::ArrowDown))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, line)));
        if (key.is(NamedKey::ArrowUp))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, -line)));
        if (key.is(NamedKey::PageDown))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, page)));
        if (key.is(NamedKey::PageUp))
            return Task(gui::scroll_by(gui::Id(id), QPointF(0, -page)));
        return Task::none();
    }
    // 20. The focused document.
    return pane_key(app, key);
}

void pane_mouse_moved(EditorApp& app, PaneId pane, Point position) {
    // Stored before any test, because presses and wheel events rely on it even when no drag is
    // going on.
    app.drag = std::pair(pane, position);
    // A drag selects only within the active pane; moving over another pane leaves both selections
    // alone.
    if (!app.pointer_down || app.tabs.empty() || app.active_is_host_tab() || app.active_pane().id != pane)
        return;
    if (app.markdown_panes.contains(pane))
        return;
    if (app.active_document().is_bytes()) {
        // Bytes have no selection to extend here, so the byte caret simply follows the pointer.
        if (auto byte = render::byte_offset_at_point(app, app.active_pane(), position.x, position.y))
            app.active_pane_mut().byte_caret = *byte;
        return;
    }
    if (app.active_document().text() == nullptr)
        return;
    // The anchor from the press stays fixed for the whole drag. If the press set none, the
    // selection's own anchor is used.
    const text::CharOffset anchor = app.drag_anchor.value_or(app.active_pane().selection.anchor);
    // The standard map's selection ends after the character under the pointer; a vim selection holds it.
    const bool vim = app.keymap_profile == KeymapProfile::Vim;
    auto offset = vim ? render::text_offset_at_point(app, app.active_pane(), false, position.x, position.y)
                      : render::selection_offset_at_point(app, app.active_pane(), anchor, position.x, position.y);
    if (!offset)
        return;
    // Entered only once the pointer is known to be over text, so a miss does not change the mode.
    if (vim)
        app.enter_visual_for_drag();
    modes::EditContext ctx = app.context(true);
    ctx.select(anchor, *offset);
}

Task mouse_event(EditorApp& app, const gui::mouse::Event& event) {
    if (std::holds_alternative<gui::mouse::CursorLeft>(event)) {
        // With no hover position, a later press or wheel event cannot be tied to a pane the
        // pointer has left.
        app.drag.reset();
        return Task::none();
    }
    if (const auto* pressed = std::get_if<gui::mouse::ButtonPressed>(&event)) {
        if (pressed->button != gui::MouseButton::Left)
            return Task::none();
        // Happens before the pane tests, so a left press outside the panes also takes the keyboard
        // from the sidebar.
        app.sidebar_focused = false;
        if (!app.drag || app.tabs.empty() || app.active_is_host_tab())
            return Task::none();
        PaneId id = app.drag->first;
        if (app.markdown_panes.contains(id))
            return Task::none();
        EditorTab& tab = app.active_tab_mut();
        // The remembered pane may have been closed or belong to another tab, in which case the
        // position is stale and is dropped.
        if (tab.panes.find(id) == nullptr) {
            app.drag.reset();
            return Task::none();
        }
        // Set before the pane and document are fetched, so that both belong to the pane that was
        // clicked.
        tab.focused = id;
        EditorPane& pane = app.active_pane_mut();
        DocumentState& document = app.active_document_mut();
        const Point at = app.drag->second;
        // The sign or arrow beside a changed line takes its block back.
        if (auto marker = render::diff_marker_at_point(app, pane, at.x, at.y); marker && marker->segment == 0)
            if (auto diff = render::diff_for_pane(app, pane))
                if (auto kind = render::line_kind(*diff, marker->line); kind && *kind != diff::DiffOp::Equal)
                    return comparison_update(app, compare_msg::RevertHunkAt{marker->line, id});
        // Clicks on a fold glyph or a change marker return before the caret moves and before
        // pointer_down is set, so they do not start a selection.
        if (auto header = render::fold_glyph_at_point(app, pane, at.x, at.y))
            return update(app, msg::ToggleFoldAt{*header, id});
        if (document.is_bytes()) {
            if (auto byte = render::byte_offset_at_point(app, pane, at.x, at.y))
                pane.byte_caret = *byte;
            app.auto_scroll();
        } else if (document.text() != nullptr) {
            // A click ends any visual mode. The comparison relies on the visual modes being
            // ordered from Visual upwards.
            if (pane.vim_mode >= VimMode::Visual)
                pane.vim_mode = VimMode::Normal;
            if (auto offset = render::text_offset_at_point(app, pane, true, at.x, at.y)) {
                modes::EditContext ctx = app.context();
                // An empty selection places the caret, and the same offset becomes the fixed end
                // of a drag that may follow.
                ctx.select(*offset, *offset);
                app.drag_anchor = *offset;
                if (is_definition_click(app.modifiers))
                    request_definition(app, *offset);
            }
            // Closes the undo step, so that typing after the click is undone apart from typing
            // before it.
            if (app.keymap_profile == KeymapProfile::Standard)
                document.text()->end_undo_group();
        }
        app.pointer_down = true;
        // A half-typed vim command must not go on at the new caret position.
        app.active_pane_mut().vim_pending = {};
        return Task::none();
    }
    if (const auto* released = std::get_if<gui::mouse::ButtonReleased>(&event)) {
        if (released->button != gui::MouseButton::Left)
            return Task::none();
        app.pointer_down = false;
        app.drag_anchor.reset();
        if (app.strip_drag) {
            app.strip_drag.reset();
            app.drop_target.reset();
        }
        app.drop_target.reset();
        return Task::none();
    }
    if (const auto* wheel = std::get_if<gui::mouse::WheelScrolled>(&event)) {
        if (app.drag && app.markdown_panes.contains(app.drag->first))
            return Task::none();
        if (app.tabs.empty() || app.active_is_host_tab())
            return Task::none();
        float x = wheel->delta.x, y = wheel->delta.y;
        // An infinite or NaN delta would spread into the running column count and the scroll
        // positions.
        if (!std::isfinite(x) || !std::isfinite(y))
            return Task::none();
        // Pixel deltas are divided by the cell width to give columns, while line deltas count as
        // columns already. Vertically it is the other way round: pixels are used as they are and
        // lines are multiplied by the cell height.
        bool pixels = wheel->delta.unit == gui::ScrollDelta::Unit::Pixels;
        if (pixels && app.cell_size.first > 0)
            x /= app.cell_size.first;
        // On a change of direction the leftover fraction is dropped, so the new direction does not
        // first have to cancel it out.
        if ((app.wheel_columns < 0) != (x < 0))
            app.wheel_columns = 0;
        app.wheel_columns += x;
        // Only whole columns scroll and the rest is saved: 0.6 left over plus 0.7 gives 1.3, which
        // moves one column and keeps 0.3. Truncation treats both directions alike.
        float whole = std::trunc(app.wheel_columns);
        app.wheel_columns -= whole;
        EditorPane& pane = app.active_pane_mut();
        if (pixels) {
            // A touchpad already moves smoothly: no glide on top of it.
            app.pending_wheel.reset();
            scroll_active_pane_by_pixels(app, y);
        } else if (app.pending_wheel && app.pending_wheel->pane == pane.id) {
            // Another notch lengthens the glide already running in this pane. A glide in a
            // different pane is replaced and its remaining distance is lost.
            app.pending_wheel->amount += y * app.cell_size.second;
        } else {
            app.pending_wheel = PendingWheel{pane.id, y * app.cell_size.second, std::nullopt};
        }
        const text::TextDocument* doc = app.active_document().text();
        if (!app.wrap && doc != nullptr && whole != 0) {
            const text::TextBuffer& buffer = doc->buffer();
            std::size_t widest = 0;
            // Only the lines in view are measured, so the sideways limit can change as the pane
            // scrolls up or down. The end is capped at the last line of the buffer.
            std::size_t end = std::min(buffer.len_lines(), pane.scroll_line + pane.visible_lines);
            for (std::size_t line = pane.scroll_line; line < end; ++line)
                widest = std::max(widest, modes::line_display_width(buffer, line));
            float columns = static_cast<float>(app.visible_columns_for_pane(pane));
            float upper = std::max(0.0f, static_cast<float>(widest) - columns);
            // Positive columns move the view left. With the widest line at 120 and 80 columns
            // shown, the limit is 40, so going from 38 by -5 gives 43 and stops at 40. When every
            // line in view fits, the limit is 0.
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
        app.region_size = std::pair{width, height};
        // Comes after the new size is stored, because the line counts are worked out from the
        // app's state.
        config::recompute_visible_lines(app);
        return Task::none();
    }
    if (std::holds_alternative<gui::window::CloseRequested>(event)) {
        if (!app.has_unsaved_changes())
            return app.exit_saving(false);
        // The window stays open for now; step 4 of the key handling can answer this question.
        app.prompt = prompt::Quit{false};
        return Task::none();
    }
    if (std::holds_alternative<gui::window::Focused>(event)) {
        app.window_focused = true;
        // Other programs may have changed the files while the window was in the background.
        app.check_files_on_disk();
        return Task::none();
    }
    if (std::holds_alternative<gui::window::RedrawRequested>(event)) {
        drag_autoscroll(app);
        return wheel_glide(app, std::chrono::steady_clock::now());
    }
    if (std::holds_alternative<gui::window::Unfocused>(event)) {
        app.window_focused = false;
        // Key releases go to another window from now on, so a modifier held at this moment would
        // otherwise seem held on return.
        app.modifiers = gui::Modifiers{};
        app.save_config();
    }
    return Task::none();
}

} // namespace editor::app
