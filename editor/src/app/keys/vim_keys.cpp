// The vim key map's way into the app: the tables read the key, and what only the app can do for it
// (a command line's command, a definition, the comparison's changes) is done here.

#include "comparison/flow/flow.hpp"
#include "input.hpp"

#include <editor/modes/vim_keymap.hpp>

namespace editor::app {

namespace {

namespace request = modes::vim::request;

struct RunRequest {
    EditorApp& app;
    Task operator()(std::monostate) const { return Task::none(); }
    Task operator()(request::RunCommand& command) const { return run_vim_command(app, command.line); }
    Task operator()(request::FindDefinition) const {
        request_definition(app, app.active_pane().caret());
        return Task::none();
    }
    Task operator()(request::JumpToChange jump) const {
        jump_to_hunk(app, jump.forward);
        return Task::none();
    }
    Task operator()(request::RevertChange) const { return revert_hunk(app); }
    Task operator()(request::FocusNextPane) const {
        focus_next_pane(app, true);
        return Task::none();
    }
};

} // namespace

Task vim_key(EditorApp& app, const ui::keys::KeyPress& key, modes::VimPrefix pending) {
    modes::vim::Request request = modes::vim::press(app, key, std::move(pending));
    return std::visit(RunRequest{app}, request);
}

} // namespace editor::app
