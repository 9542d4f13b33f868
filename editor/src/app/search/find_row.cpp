// The find and replace row's messages, and the keyboard focus of its two fields.

#include "app/keys/input.hpp"

#include <editor/modes/find_bar.hpp>
#include <editor/render/find_row.hpp>

namespace editor::app {

namespace {

// The widget focus follows the field that takes the typing.
Task focus_find_field(const EditorApp& app) {
    // Handlers can end with this call without checking for an open row themselves; with none open
    // there is nothing to focus.
    if (!app.find_bar)
        return Task::none();
    // A replace_focused flag that is still set while the replacement field is hidden must not
    // count, so the query field gets the focus then.
    const bool replacement = app.find_bar->show_replace && app.find_bar->replace_focused;
    return Task(gui::focus(gui::Id(replacement ? render::kFindReplacementId : render::kFindQueryId)));
}

// std::visit needs an overload for each alternative of FindMessage, so a new message without a
// handler here does not compile.
struct FindVisitor {
    EditorApp& app;

    Task operator()(find_msg::ToggleOption m) {
        modes::find_bar::toggle(app, m.which);
        return focus_find_field(app);
    }
    Task operator()(find_msg::QueryEdited m) {
        if (!app.find_bar)
            return Task::none();
        // The query is stored before the refresh, which is handed only the app and so has to find
        // the new text there.
        app.find_bar->query = std::move(m.text);
        modes::find_bar::refresh(app);
        return Task::none();
    }
    Task operator()(find_msg::ReplacementEdited m) {
        if (!app.find_bar)
            return Task::none();
        app.find_bar->replacement = std::move(m.text);
        return Task::none();
    }
    Task operator()(find_msg::FieldPressed m) {
        // A press counts for the replacement field only while that field is shown; otherwise
        // typing stays with the query.
        if (app.find_bar)
            app.find_bar->replace_focused = m.replacement && app.find_bar->show_replace;
        return Task::none();
    }
    Task operator()(find_msg::Step m) {
        modes::find_bar::step(app, m.forward);
        app.auto_scroll();
        return focus_find_field(app);
    }
    Task operator()(find_msg::ReplaceCurrent) {
        modes::find_bar::replace_current(app);
        app.auto_scroll();
        return focus_find_field(app);
    }
    Task operator()(find_msg::ReplaceAll) {
        modes::find_bar::replace_all(app);
        app.auto_scroll();
        return focus_find_field(app);
    }
    Task operator()(find_msg::ClearHighlights) {
        app.search_highlight = false;
        return focus_find_field(app);
    }
    Task operator()(find_msg::Close) {
        modes::find_bar::close(app);
        return Task::none();
    }
};

} // namespace

Task find_row_update(EditorApp& app, FindMessage message) {
    return std::visit(FindVisitor{app}, std::move(message));
}

Task open_find_row(EditorApp& app, bool show_replace) {
    modes::find_bar::open(app, show_replace);
    return focus_find_field(app);
}

Task find_row_key(EditorApp& app, const ui::keys::KeyPress& key) {
    // A missing row counts as false on both sides. A focus task is returned only if the key flips
    // the flag in a row that is still open, so closing the row by key asks for none.
    const bool was_replace = app.find_bar && app.find_bar->replace_focused;
    modes::find_bar::handle_key(app, key);
    if (app.find_bar && app.find_bar->replace_focused != was_replace)
        return focus_find_field(app);
    return Task::none();
}

} // namespace editor::app
