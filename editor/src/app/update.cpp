// The single entry point for messages and the bookkeeping every message needs.

#include "comparison/flow/flow.hpp"

#include <editor/app/editor_app.hpp>
#include <editor/settings/preferences.hpp>

namespace editor::app {

Task update(EditorApp& app, Message message) {
    std::optional<std::size_t> position_before = app.tabs.active_visible_position();
    std::optional<TabId> active_before = app.active_tab_id();
    std::size_t count_before = app.tabs.size();
    // A diff pane's partner follows the focused pane after keys and change jumps.
    bool aligns = std::holds_alternative<msg::KeyEvent>(message) || std::holds_alternative<msg::Comparison>(message);

    Task task = dispatch(app, std::move(message));
    // Each pane's row count follows the window and the splits after every message, so no pane opened, split or
    // closed on any path keeps the caret in view on rows it does not have.
    config::recompute_visible_lines(app);
    app.drain_explorer_wants();
    app.sync_explorer_viewport();

    if (app.active_is_host_tab()) {
        app.drag.reset();
        app.pointer_down = false;
    } else {
        app.host_command_line.reset();
    }
    if (aligns)
        app.sync_diff_scroll();
    app.sync_syntax();
    app.settle_folds();
    app.prune_dead_io();

    bool fell = app.tabs.size() < count_before;
    if (!fell || app.active_tab_id() != active_before)
        if (app.tabs.active_visible_position() != position_before)
            app.tabs.set_active(app.tabs.active());

    Task settled = app.settle_strip();
    Task diffing = refresh_pair_diffs(app);
    return Task::batch({std::move(task), std::move(settled), std::move(diffing)});
}

} // namespace editor::app
