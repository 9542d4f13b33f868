/*
 * Decides which keyboard and mouse events reach the file manager and which go to the editor or
 * stop here. Keys split on tab_strip_chord: a match goes to the editor, the rest to event().
 * Pointer events pass two gates first, the studio's own menus and dialogs in front and then
 * whether the tab is active or modal.
 */
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>

#include <file_manager/app/app.hpp>

#include <algorithm>
#include <cctype>

namespace studio::app::file_manager_tab {

namespace {

// The editor's tab-strip chords: Ctrl with "[", "]", "o", "t", "w", "{", "}" or digits, and Ctrl with Tab,
// Page Down or Page Up.
bool tab_strip_chord(const gui::keyboard::KeyPressed& press) {
    if (press.modifiers.command()) {
        if (const std::string* text = press.key.as_character()) {
            static constexpr std::string_view singles = "[]otw{}";
            if (text->size() == 1 && singles.find((*text)[0]) != std::string_view::npos)
                return true;
            // all_of is true for an empty range, so empty text is ruled out first; "7" and "12"
            // pass, "7a" does not.
            if (!text->empty() && std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; }))
                return true;
        }
    }
    // These named keys ask for Control itself, where the characters above go by command().
    if (press.modifiers.control)
        return press.key.is_named(gui::NamedKey::Tab) || press.key.is_named(gui::NamedKey::PageDown) ||
               press.key.is_named(gui::NamedKey::PageUp);
    return false;
}

} // namespace

Task central_key(StudioApp& app, const gui::keyboard::Event& event) {
    // Only a press can match, so the release of a tab-strip chord still goes to the file manager.
    if (const auto* press = std::get_if<gui::keyboard::KeyPressed>(&event); press && tab_strip_chord(*press))
        return forward_editor(app, editor::app::msg::KeyEvent{event});
    return file_manager_tab::event(app, gui::Event(event), false);
}

Task captured_pointer(StudioApp& app, const gui::mouse::Event& event) {
    // The position is stored before the early returns, so a move that is dropped below still
    // leaves the right place for the next press to be tested against.
    if (const auto* moved = std::get_if<gui::mouse::CursorMoved>(&event)) {
        app.cursor_x = static_cast<float>(moved->position.x());
        app.cursor_y = static_cast<float>(moved->position.y());
    }
    const bool studio_in_front = !std::holds_alternative<ui::menu::bar_state::Closed>(app.menu_bar) ||
                                 dialogs::any_open(app) || wizard_flow::any_open(app) || app.editor.owns_keyboard();
    if (studio_in_front)
        return Task::none();
    // A resize under way counts as modal, so its moves and its release still arrive while the tab
    // is not active.
    const bool modal = owns_keyboard(app) || (app.file_manager.app && app.file_manager.app->resize.has_value());
    if (!active(app) && !modal)
        return Task::none();
    if (const auto* pressed = std::get_if<gui::mouse::ButtonPressed>(&event);
        pressed && app.layout().over_editor(app.cursor_x, app.cursor_y))
        app.focus = Region::Editor;
    return file_manager_tab::event(app, gui::Event(event), true);
}

} // namespace studio::app::file_manager_tab
