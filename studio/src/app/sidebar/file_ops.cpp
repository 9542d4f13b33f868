/*
 * Carries out changes to the Explorer's folders and entries and brings their results back into the
 * sidebar. Entry edits such as rename or delete are passed on to tree_ops, while attaching or
 * detaching a folder goes through a queue that runs one job at a time on a copy of the project.
 * The finished job returns as a message, and its result is merged if the same project is still
 * open. Changes on disk are not listed here: they set relist and reveal in the sidebar state,
 * which the next sync takes up.
 */
#include <studio/app/sidebar/handler.hpp>
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/quitting.hpp>
#include <studio/app/sidebar/sidebar.hpp>

#include <studio/project/explorer_folders.hpp>
#include <studio/services/tree_ops.hpp>

#include <core/tree/source.hpp>

#include <algorithm>

namespace studio::app::sidebar {
namespace fs = std::filesystem;
namespace tree_ops = services::tree_ops;

namespace {

// Selects the row waiting to be revealed once it is listed. Its parent is expanded first; when the parent
// is listed and still has no such row (the entry went away meanwhile), the wait ends.
void reveal_listed(StudioApp& app) {
    auto& state = app.sidebar;
    if (!state.reveal || !state.explorer)
        return;
    auto& tree = state.explorer->tree;
    const fs::path path = *state.reveal;
    if (tree.select_id(core::tree::path_to_id(path))) {
        state.reveal.reset();
        return;
    }
    const std::string parent = core::tree::path_to_id(path.parent_path());
    // Expanding can bring the wanted row into the tree at once if the parent was listed before, so
    // the selection is tried a second time.
    tree.expand_id(parent);
    if (tree.select_id(core::tree::path_to_id(path))) {
        state.reveal.reset();
        return;
    }
    // While the parent's listing is still missing, queued or being read, the reveal stays set and
    // a later listing tries again.
    if (!state.explorer->waiting_for(path.parent_path()))
        state.reveal.reset();
}

Task apply_folders_outcome(StudioApp& app, project::explorer_folders::Outcome outcome) {
    auto& state = app.sidebar;
    if (outcome.notice)
        app.set_notice(std::move(*outcome.notice));
    if (outcome.show_explorer) {
        app.sidebar_visible = true;
        app.sidebar_panel = SidebarPanel::Explorer;
    }
    if (outcome.forget_expansion && state.explorer)
        state.explorer->tree.forget_expanded(*outcome.forget_expansion);
    if (outcome.focus_sidebar)
        app.focus = Region::Sidebar;
    // The flag defers the work to the next sync, which first replaces the Explorer if the roots
    // have changed.
    if (outcome.refresh) {
        state.relist = true;
        project_ops::sync_editor_roots(app);
    }
    // The reveal is kept in the sidebar state, not in the Explorer, so it outlives an Explorer
    // rebuilt for a new set of roots.
    if (outcome.select_root) {
        state.reveal = *outcome.select_root;
        if (state.explorer)
            state.explorer->tree.expand_id(core::tree::path_to_id(*outcome.select_root));
    }
    if (!outcome.picker || !app.has_project())
        return Task::none();
    gui::FileDialog dialog;
    dialog.title = outcome.picker->title;
    dialog.directory = outcome.picker->start.string();
    dialog.kind = gui::FileDialog::Kind::PickFolder;
    // The dialog may answer after another project was opened, so the pick carries the root of the
    // project that asked. An empty answer leaves the folder unset.
    return gui::file_dialog(std::move(dialog), [project_folder = app.project->root](std::vector<std::string> paths) {
        std::optional<fs::path> folder;
        if (!paths.empty())
            folder = paths.front();
        return Message(msg::ExplorerFolders{project::explorer_folders::Picked{project_folder, std::move(folder)}});
    });
}

// The next waiting folder edit, as a job on a copy of the project, when none runs. An edit of a project that
// is no longer open only decides (the late pick's notice).
Task next_folder_edit(StudioApp& app) {
    auto& edits = app.sidebar.folder_edits;
    if (!edits.running && !edits.waiting.empty()) {
        FolderEdit edit = std::move(edits.waiting.front());
        edits.waiting.erase(edits.waiting.begin());
        project::Project* project = app.has_project() ? &*app.project : nullptr;
        const bool settings_open = app.dialogs.settings.has_value();
        // This is judged when the edit's turn comes, as an earlier edit may have changed the
        // project. With a deciding edit A ahead of a writing edit B, A is applied here and the
        // recursive call starts B. The dereference of project below relies on a false answer when
        // no project is open.
        if (!project::explorer_folders::touches_files(project, settings_open, edit.detach, edit.action)) {
            Task decided = apply_folders_outcome(
                app, project::explorer_folders::update(project, settings_open, edit.detach, edit.action));
            if (!edits.waiting.empty())
                return Task::batch({std::move(decided), next_folder_edit(app)});
            return decided;
        }
        // Set before the job is returned and cleared when ExplorerFoldersEdited arrives, so a
        // second edit cannot start from a copy that lacks the first one's result.
        edits.running = true;
        return gui::blocking(
            [copy = *project, edit = std::move(edit)]() mutable {
                auto outcome = project::explorer_folders::update(&copy, false, edit.detach, edit.action);
                return msg::ExplorerFoldersEdited{std::move(copy.root), std::move(copy.manifest.folders),
                                                  std::move(copy.disk_text), std::move(outcome)};
            },
            [](msg::ExplorerFoldersEdited edited) { return Message(std::move(edited)); });
    }
    return Task::none();
}

} // namespace

Task pointer_released(StudioApp& app) {
    if (!app.sidebar.drag)
        return Task::none();
    return tree_ops::drop_tree_drag(app);
}

void files_changed(StudioApp& app, const services::gate::Changes& changes) {
    auto& state = app.sidebar;
    if (!state.explorer)
        return;
    // Expansion follows a moved folder to its new path first, then the removed paths are dropped.
    for (const auto& [from, to] : changes.moved)
        state.explorer->tree.remap_expanded(from, to);
    for (const fs::path& removed : changes.removed)
        state.explorer->tree.forget_expanded(removed);
    state.relist = true;
}

void reveal_in_tree(StudioApp& app, const fs::path& path) {
    if (!app.sidebar.explorer)
        return;
    // There is one reveal at a time, and a later call replaces it. The relist is needed because a
    // newly made entry is absent from the listing held so far.
    app.sidebar.reveal = path;
    app.sidebar.relist = true;
}

void explorer_listed(StudioApp& app) {
    reveal_listed(app);
}

Task Handler::operator()(msg::TreeDragReleased) {
    return pointer_released(app);
}

Task Handler::operator()(msg::ExplorerNewFile) {
    return tree_ops::begin_tree_edit(app, false);
}

Task Handler::operator()(msg::ExplorerNewFolder) {
    return tree_ops::begin_tree_edit(app, true);
}

Task Handler::operator()(msg::ExplorerRename) {
    return tree_ops::begin_rename(app);
}

Task Handler::operator()(msg::ExplorerDelete) {
    tree_ops::ask_delete(app);
    return Task::none();
}

Task Handler::operator()(msg::TreeEditSubmit) {
    return tree_ops::commit_tree_edit(app);
}

Task Handler::operator()(msg::TreeChanged m) {
    // The finished change is taken in before quitting is told that a write has answered.
    Task next = tree_ops::changed(app, *m.done);
    return Task::batch({std::move(next), quitting::write_answered(app)});
}

Task Handler::operator()(msg::ExplorerFolders m) {
    project::Project* project = app.has_project() ? &*app.project : nullptr;
    const bool settings_open = app.dialogs.settings.has_value();
    auto detach = detachable_folder(app);
    // An attach or detach waits behind one still being written; anything else decides at once.
    if (!app.sidebar.folder_edits.busy() &&
        !project::explorer_folders::touches_files(project, settings_open, detach, m.action))
        return apply_folders_outcome(app, project::explorer_folders::update(project, settings_open, detach, m.action));
    // The folder to detach was fixed when the message came and is stored with the action, so a
    // selection made during the wait does not redirect it.
    app.sidebar.folder_edits.waiting.push_back({std::move(m.action), std::move(detach)});
    return next_folder_edit(app);
}

Task Handler::operator()(msg::ExplorerFoldersEdited m) {
    // Cleared before next_folder_edit is called below, which starts nothing while this is set.
    app.sidebar.folder_edits.running = false;
    // The project was closed or another opened meanwhile: its file has the edit, and this window nothing to show.
    if (app.has_project() && app.project->root == m.root) {
        // Just the fields the edit wrote are taken from the copy, so whatever else changed in the
        // open project during the job is kept. They go in before the outcome is applied, since
        // that syncs the editor's roots from the project.
        if (m.outcome.refresh) {
            app.project->manifest.folders = std::move(m.folders);
            app.project->disk_text = std::move(m.disk_text);
            app.project->on_disk = true;
        }
        Task applied = apply_folders_outcome(app, std::move(m.outcome));
        return Task::batch({std::move(applied), next_folder_edit(app), quitting::write_answered(app)});
    }
    return Task::batch({next_folder_edit(app), quitting::write_answered(app)});
}

} // namespace studio::app::sidebar
