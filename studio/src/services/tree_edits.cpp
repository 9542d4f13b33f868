#include <studio/services/tree_ops.hpp>

#include <studio/app/sidebar.hpp>
#include <studio/project/folders.hpp>
#include <studio/services/file_effects.hpp>

#include <core/tree/source.hpp>
#include <core/utf8.hpp>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEditField = "studio-tree-edit";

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
    if (!path)
        return app.project->root;
    const auto& row = explorer->tree.rows()[*index];
    if (row.folder || row.depth == 0)
        return *path;
    if (!path->has_parent_path())
        return std::nullopt;
    return path->parent_path();
}

app::Task focus_edit_field() {
    return app::Task(gui::focus(gui::Id(std::string(kEditField))));
}

} // namespace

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
    if (!project::folders::owner(*app.project, *into)) {
        app.set_notice(app::notice_attention(outside_notice(*into)));
        return app::Task::none();
    }
    if (app.sidebar.explorer)
        app.sidebar.explorer->tree.expand_id(core::tree::path_to_id(*into));
    app.sidebar.edit =
        app::sidebar::TreeEdit{folder ? EditKind::NewFolder : EditKind::NewFile, *into, {}, std::nullopt};
    return focus_edit_field();
}

app::Task begin_rename(StudioApp& app) {
    auto entry = mutable_entry(app);
    if (!entry)
        return app::Task::none();
    std::string name = core::utf8::to_lossy(entry->path.filename().string());
    app.sidebar.edit = app::sidebar::TreeEdit{EditKind::Rename, entry->path, std::move(name), std::nullopt};
    return app::Task::batch({focus_edit_field(), app::Task(gui::select_all(gui::Id(std::string(kEditField))))});
}

app::Task commit_tree_edit(StudioApp& app) {
    auto& edit = app.sidebar.edit;
    if (!edit)
        return app::Task::none();
    auto made = commit_edit(app, edit->kind, edit->path, edit->text);
    if (!made) {
        if (!made.error().busy)
            edit->error = made.error().text;
        return app::Task::none();
    }
    edit.reset();
    app::sidebar::reveal_in_tree(app, *made);
    return app::Task::none();
}

void ask_delete(StudioApp& app) {
    if (auto entry = mutable_entry(app))
        app.dialogs.confirm = delete_confirmation(entry->path, entry->folder);
}

void drop_tree_drag(StudioApp& app) {
    auto drag = std::exchange(app.sidebar.drag, std::nullopt);
    if (!drag || !drag->target)
        return;
    auto moved = move_entry(app, drag->source, *drag->target);
    if (!moved)
        return;
    if (app.sidebar.explorer)
        app.sidebar.explorer->tree.expand_id(core::tree::path_to_id(*drag->target));
    app::sidebar::reveal_in_tree(app, *moved);
}

} // namespace studio::services::tree_ops
