/*
 * Carries out the explorer's new file, new folder, rename, delete and move requests one at a time.
 * The entry points put a change in app.sidebar.changes, next_change runs the first one as a
 * blocking job on a copy of the project, and changed shows the outcome and starts the next.
 * Changes carry a number that ties the answer to the name field that asked, and the project root,
 * so that an answer for a project no longer open is not shown.
 */
#include <studio/services/tree_ops.hpp>

#include <studio/app/sidebar/sidebar.hpp>
#include <studio/services/file_effects.hpp>

#include <core/tree/source.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <variant>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEditField = "studio-tree-edit";

// Null while another panel is shown, so that a selection the user cannot see is never acted on.
const app::sidebar::Explorer* shown_explorer(const StudioApp& app) {
    if (app.sidebar_panel != app::SidebarPanel::Explorer || !app.sidebar.explorer)
        return nullptr;
    return &*app.sidebar.explorer;
}

// The folder a new entry goes into: the selected folder, a selected file's folder, else the project's.
std::optional<fs::path> edit_folder(const StudioApp& app) {
    const auto* explorer = shown_explorer(app);
    const auto index = explorer ? explorer->selected() : std::nullopt;
    const auto path = index ? explorer->path_of(*index) : std::nullopt;
    // Reads app.project without a check, so the caller must have asked has_project first, as
    // begin_tree_edit does.
    if (!path)
        return app.project->root;
    const auto& row = explorer->tree.rows()[*index];
    // A row at depth 0 is a root and stands for itself; taking its parent would lead out of the
    // project.
    if (row.folder || row.depth == 0)
        return *path;
    if (!path->has_parent_path())
        return std::nullopt;
    return path->parent_path();
}

// A path such as "/work/dir/" has an empty last component, so the name is taken from the one
// before it.
std::string entry_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return core::utf8::to_lossy(name.string());
}

app::Task focus_edit_field() {
    return app::Task(gui::focus(gui::Id(std::string(kEditField))));
}

// Only queues; the caller has to call next_change to get it started. Numbers go up and are not
// reused, so a late answer cannot be taken for that of a newer edit.
std::uint64_t queue_change(StudioApp& app, TreeChange::What what) {
    auto& changes = app.sidebar.changes;
    const std::uint64_t number = ++changes.last_number;
    changes.waiting.push_back({number, app.project->root, std::move(what)});
    return number;
}

// The name field waiting for this change's answer, if it is still open.
app::sidebar::TreeEdit* committing_edit(StudioApp& app, std::uint64_t number) {
    auto& edit = app.sidebar.edit;
    return edit && edit->committing == number ? &*edit : nullptr;
}

// The next waiting change, as a job on a copy of the project, when none runs. A change asked in a project that is
// no longer open is dropped; one the gate refuses says so in the notice and leaves its name field as it was.
app::Task next_change(StudioApp& app) {
    auto& changes = app.sidebar.changes;
    // The loop goes on past dropped and refused changes, so one of them does not hold up those
    // behind it.
    while (!changes.running && !changes.waiting.empty()) {
        TreeChange change = std::move(changes.waiting.front());
        changes.waiting.erase(changes.waiting.begin());
        if (!app.has_project() || app.project->root != change.root)
            continue;
        if (file_effects::busy(app)) {
            // Clearing committing lets the user press Enter again; otherwise commit_tree_edit
            // would take the edit as still on its way.
            if (auto* edit = committing_edit(app, change.number))
                edit->committing.reset();
            continue;
        }
        // Stays set until changed clears it, which is what keeps a second job from starting
        // meanwhile.
        changes.running = true;
        return gui::blocking(
            [project = *app.project, change = std::move(change)]() mutable {
                // A statement of its own, because the next line moves change away and carry_out
                // has to be done with it by then.
                auto outcome = carry_out(project, change);
                return app::msg::TreeChanged{
                    std::make_shared<const app::sidebar::TreeChangeDone>(std::move(change), std::move(outcome))};
            },
            [](app::msg::TreeChanged changed) { return app::Message(std::move(changed)); });
    }
    return app::Task::none();
}

using ChangeOutcome = std::expected<fs::path, app::sidebar::TreeRefusal>;

void show_refusal(StudioApp& app, const app::sidebar::TreeRefusal& refusal) {
    app.set_notice(app::Notice{refusal.text, refusal.tone});
}

// Success closes the name field, failure keeps it open with its text. The field is found by
// number, so an edit begun since then is left alone.
void show_change(StudioApp& app, std::uint64_t number, const TreeChange::Edit& edit, const ChangeOutcome& outcome) {
    auto* field = committing_edit(app, number);
    if (!outcome) {
        // The reason goes under the field for correction; a field closed meanwhile leaves it to the notice.
        if (field) {
            field->error = outcome.error().text;
            field->committing.reset();
        } else {
            show_refusal(app, outcome.error());
        }
        return;
    }
    // The reset destroys what field points to, so field must not be used after this.
    if (field)
        app.sidebar.edit.reset();
    gate::Changes changes;
    if (edit.kind == EditKind::Rename)
        changes.moved.emplace_back(edit.path, *outcome);
    else
        changes.created.push_back(*outcome);
    file_effects::apply_metadata(app, changes);
    if (edit.kind == EditKind::NewFile) {
        app.editor.open_file(outcome->string());
        app.focus = app::Region::Editor;
    }
    // Comes after apply_metadata, which tells the sidebar about the new path.
    app::sidebar::reveal_in_tree(app, *outcome);
}

// Only unedited files are closed; a document with edits is told of the deletion but keeps its tab.
void show_change(StudioApp& app, std::uint64_t, const TreeChange::Delete& removed, const ChangeOutcome& outcome) {
    if (!outcome) {
        show_refusal(app, outcome.error());
        return;
    }
    gate::Changes changes;
    changes.removed.push_back(removed.path);
    file_effects::apply_metadata(app, changes);
    file_effects::close_removed(app, changes.removed);
    app.set_notice(app::notice_good(fmt::format("Moved \"{}\" to the {}", entry_name(removed.path), "Trash")));
}

void show_change(StudioApp& app, std::uint64_t, const TreeChange::Move& move, const ChangeOutcome& outcome) {
    if (!outcome) {
        show_refusal(app, outcome.error());
        return;
    }
    gate::Changes changes;
    changes.moved.emplace_back(move.path, *outcome);
    file_effects::apply_metadata(app, changes);
    if (app.sidebar.explorer)
        app.sidebar.explorer->tree.expand_id(core::tree::path_to_id(move.folder));
    app::sidebar::reveal_in_tree(app, *outcome);
}

} // namespace

// Roots, at depth 0, do not count, which is why they can be neither renamed nor deleted from here.
std::optional<Entry> mutable_entry(const StudioApp& app) {
    const auto* explorer = shown_explorer(app);
    const auto index = explorer ? explorer->selected() : std::nullopt;
    if (!index || explorer->tree.rows()[*index].depth == 0)
        return std::nullopt;
    auto path = explorer->path_of(*index);
    if (!path)
        return std::nullopt;
    return Entry{std::move(*path), explorer->tree.rows()[*index].folder};
}

app::Task begin_tree_edit(StudioApp& app, bool folder) {
    if (!app.has_project())
        return app::Task::none();
    auto into = edit_folder(app);
    if (!into)
        return app::Task::none();
    // Whether the folder lies inside the roots asks the disk (a link may lead out): the commit's job finds out,
    // and says so under the field.
    if (app.sidebar.explorer)
        app.sidebar.explorer->tree.expand_id(core::tree::path_to_id(*into));
    // Replaces any edit still open. If the old one was already committed, its change still runs,
    // but its number then matches no field and a refusal goes to the notice.
    app.sidebar.edit =
        app::sidebar::TreeEdit{folder ? EditKind::NewFolder : EditKind::NewFile, *into, {}, std::nullopt};
    return focus_edit_field();
}

app::Task begin_rename(StudioApp& app) {
    auto entry = mutable_entry(app);
    if (!entry)
        return app::Task::none();
    // The field shows a lossy UTF-8 form of the name, while the edit keeps the exact path to
    // rename.
    std::string name = core::utf8::to_lossy(entry->path.filename().string());
    app.sidebar.edit = app::sidebar::TreeEdit{EditKind::Rename, entry->path, std::move(name), std::nullopt};
    return app::Task::batch({focus_edit_field(), app::Task(gui::select_all(gui::Id(std::string(kEditField))))});
}

app::Task commit_tree_edit(StudioApp& app) {
    auto& edit = app.sidebar.edit;
    // Enter again before the answer: the edit is already on its way.
    if (!edit || edit->committing || !app.has_project())
        return app::Task::none();
    // The change takes copies, so later typing does not alter it. The number must be stored before
    // next_change runs, which finds the field by it when the gate is busy.
    edit->committing = queue_change(app, TreeChange::Edit{edit->kind, edit->path, edit->text});
    return next_change(app);
}

void ask_delete(StudioApp& app) {
    if (auto entry = mutable_entry(app))
        app.dialogs.confirm = delete_confirmation(entry->path, entry->folder);
}

// Takes the path and does not read the selection, which may have moved since ask_delete named the
// entry.
app::Task delete_entry(StudioApp& app, const fs::path& path) {
    if (!app.has_project())
        return app::Task::none();
    queue_change(app, TreeChange::Delete{path});
    return next_change(app);
}

app::Task drop_tree_drag(StudioApp& app) {
    // Taken out of the state first, so the drag ends even when it was dropped on no target.
    auto drag = std::exchange(app.sidebar.drag, std::nullopt);
    if (!drag || !drag->target || !app.has_project())
        return app::Task::none();
    queue_change(app, TreeChange::Move{drag->source, *drag->target});
    return next_change(app);
}

app::Task changed(StudioApp& app, const app::sidebar::TreeChangeDone& done) {
    // Cleared before anything else and for answers from other projects too; while it is set,
    // next_change starts nothing and the queue would stand still.
    app.sidebar.changes.running = false;
    // Another project is open by now: the files changed, and this window shows none of them.
    if (app.has_project() && app.project->root == done.change.root)
        std::visit([&](const auto& what) { show_change(app, done.change.number, what, done.outcome); },
                   done.change.what);
    else if (auto* field = committing_edit(app, done.change.number))
        field->committing.reset();
    return next_change(app);
}

} // namespace studio::services::tree_ops
