#include <studio/services/tree_ops.hpp>

#include <studio/app/editor_host.hpp>
#include <studio/app/terminal_ops.hpp>
#include <studio/project/bookmark_pins.hpp>
#include <studio/project/folders.hpp>
#include <studio/project/fs_ops.hpp>
#include <studio/services/file_effects.hpp>

#include <core/platform/trash.hpp>
#include <core/tree/source.hpp>
#include <core/unique_fd.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;
using project::fs_ops::FsOpError;

namespace {

std::string last_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return core::utf8::to_lossy(name.string());
}

const core::tree::Row* selected_row(const StudioApp& app) {
    if (app.sidebar_panel != app::SidebarPanel::Explorer || !app.explorer_tree)
        return nullptr;
    const auto& rows = app.explorer_tree->rows();
    const std::size_t index = app.explorer_tree->selected();
    return index < rows.size() ? &rows[index] : nullptr;
}

void attention(StudioApp& app, std::string text) { app.set_notice(app::notice_attention(std::move(text))); }
void failure(StudioApp& app, std::string text) { app.set_notice(app::notice_failure(std::move(text))); }

Task focus_editor(StudioApp& app) {
    app.focus = app::Region::Editor;
    return app::sync_editor_size(app);
}

// A new, empty file that never replaces one that appeared after the name was checked.
std::expected<void, FsOpError> create_file(const fs::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) {
        const int error = errno;
        if (error == EEXIST)
            return std::unexpected(FsOpError::exists(path));
        return std::unexpected(FsOpError::io_error(std::error_code(error, std::generic_category())));
    }
    return {};
}

std::expected<void, FsOpError> create_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return std::unexpected(FsOpError::exists(path));
        return std::unexpected(FsOpError::io_error(std::error_code(error, std::generic_category())));
    }
    return {};
}

} // namespace

bool explorer_has_selection(const StudioApp& app) {
    const core::tree::Row* row = selected_row(app);
    return row != nullptr && row->depth > 0;
}

std::optional<fs::path> mutable_entry(const StudioApp& app) {
    if (!explorer_has_selection(app))
        return std::nullopt;
    return fs::path(selected_row(app)->id);
}

void rebuild_tree(StudioApp& app) {
    if (!app.project) {
        app.explorer_tree.reset();
        return;
    }
    if (app.explorer_tree)
        app.explorer_tree->rebuild();
    else
        app.explorer_tree = project::tree::files_tree(project::folders::roots(*app.project));
}

std::string outside_notice(const fs::path& path) {
    return fmt::format("\"{}\" is not inside the project or an attached folder", last_name(path));
}

Task begin_tree_edit(StudioApp& app, bool folder) {
    if (!app.has_project())
        return Task::none();
    fs::path target = app.project->root;
    if (const core::tree::Row* row = selected_row(app)) {
        const fs::path path(row->id);
        if (row->depth == 0 || row->folder) {
            target = path;
        } else {
            target = path.parent_path();
            if (target.empty())
                return Task::none();
        }
    }
    if (!project::folders::owner(*app.project, target)) {
        attention(app, outside_notice(target));
        return Task::none();
    }
    if (app.explorer_tree)
        app.explorer_tree->expand_id(core::tree::path_to_id(target));
    app.tree_edit = TreeEdit{folder ? TreeEditKind::NewFolder : TreeEditKind::NewFile, target, {}, std::nullopt};
    return Task(gui::focus(gui::Id(kTreeEditId)));
}

Task begin_rename(StudioApp& app) {
    auto entry = mutable_entry(app);
    if (!entry)
        return Task::none();
    app.tree_edit = TreeEdit{TreeEditKind::Rename, *entry, core::utf8::to_lossy(entry->filename().string()), {}};
    return Task::batch({Task(gui::focus(gui::Id(kTreeEditId))), Task(gui::select_all(gui::Id(kTreeEditId)))});
}

void edit_input(StudioApp& app, std::string text) {
    if (!app.tree_edit)
        return;
    app.tree_edit->text = std::move(text);
    app.tree_edit->error.reset();
}

Task commit_tree_edit(StudioApp& app) {
    if (!app.tree_edit || !app.has_project())
        return Task::none();
    if (file_effects::busy(app))
        return Task::none();
    TreeEdit& edit = *app.tree_edit;
    auto root = project::folders::owner(*app.project, edit.path);
    if (!root) {
        edit.error = outside_notice(edit.path);
        return Task::none();
    }
    gate::Changes changes;
    std::expected<fs::path, FsOpError> made = std::unexpected(FsOpError::outside());
    if (edit.kind == TreeEditKind::Rename) {
        made = project::fs_ops::rename(edit.path, edit.text, *root);
        if (made)
            changes.moved.emplace_back(edit.path, *made);
    } else {
        made = project::fs_ops::destination(edit.path, edit.text, *root);
        if (made) {
            auto created = edit.kind == TreeEditKind::NewFolder ? create_folder(*made) : create_file(*made);
            if (!created)
                made = std::unexpected(created.error());
            else
                changes.created.push_back(*made);
        }
    }
    if (!made) {
        edit.error = made.error().text();
        return Task::none();
    }
    const TreeEditKind kind = edit.kind;
    const fs::path path = *made;
    app.tree_edit.reset();
    file_effects::apply_metadata(app, changes);
    reveal_in_tree(app, path);
    if (kind != TreeEditKind::NewFile)
        return Task::none();
    app.editor.open_file(path.string());
    return focus_editor(app);
}

void request_delete(StudioApp& app) {
    const core::tree::Row* row = selected_row(app);
    auto entry = mutable_entry(app);
    if (!entry)
        return;
    const bool folder = row->folder;
    app.dialogs.confirm = app::dialogs::confirm::Confirm{
        app::dialogs::confirm::MoveToTrash{*entry},
        folder ? "Delete folder?" : "Delete file?",
        fmt::format("\"{}\" will be moved to the {}{}.", last_name(*entry), "Trash",
                    folder ? ", with everything in it" : ""),
        "Move to Trash",
    };
}

void delete_entry(StudioApp& app, const fs::path& path) {
    if (!app.has_project() || file_effects::busy(app))
        return;
    auto root = project::folders::owner(*app.project, path);
    if (!root) {
        attention(app, outside_notice(path));
        return;
    }
    if (!project::fs_ops::within(*root, path)) {
        failure(app, FsOpError::outside().text());
        return;
    }
    if (project::fs_ops::is_root(path, *root)) {
        failure(app, FsOpError::root().text());
        return;
    }
    if (auto trashed = core::platform::delete_path(path); !trashed) {
        failure(app, trashed.error().message);
        return;
    }
    gate::Changes changes;
    changes.removed.push_back(path);
    file_effects::apply_metadata(app, changes);
    file_effects::close_removed(app, changes.removed);
    app.set_notice(app::notice_good(fmt::format("Moved \"{}\" to the {}", last_name(path), "Trash")));
}

void drop_tree_drag(StudioApp& app) {
    if (file_effects::busy(app)) {
        app.tree_drag.reset();
        return;
    }
    auto drag = std::exchange(app.tree_drag, std::nullopt);
    if (!drag || !drag->target || !app.has_project())
        return;
    auto from_root = project::folders::owner(*app.project, drag->path);
    auto to_root = project::folders::owner(*app.project, *drag->target);
    if (!from_root || !to_root) {
        attention(app, outside_notice(drag->path));
        return;
    }
    if (project::fs_ops::normalize(*from_root) != project::fs_ops::normalize(*to_root)) {
        attention(app, fmt::format("\"{}\" stays put: Studio does not move files between Explorer folders",
                                   last_name(drag->path)));
        return;
    }
    auto moved = project::fs_ops::move_into(drag->path, *drag->target, *from_root);
    if (!moved) {
        failure(app, moved.error().text());
        return;
    }
    gate::Changes changes;
    changes.moved.emplace_back(drag->path, *moved);
    file_effects::apply_metadata(app, changes);
    if (app.explorer_tree)
        app.explorer_tree->expand_id(core::tree::path_to_id(*drag->target));
    reveal_in_tree(app, *moved);
}

Task open_bookmark(StudioApp& app, std::size_t index, OpenMode mode) {
    const auto& entries = app.bookmarks.entries();
    if (!app.has_project() || index >= entries.size())
        return Task::none();
    app.bookmark_cursor = index;
    const auto lookup = project::bookmarks::root_lookup(app.project->root);
    const auto& bookmark = entries[index];
    auto resolved = editor::workspace::resolve(bookmark, lookup);
    std::error_code ec;
    if (!resolved || !fs::exists(*resolved, ec)) {
        const auto labels = editor::workspace::display_labels(app.bookmarks, lookup);
        const std::string label = index < labels.size() ? labels[index] : "That bookmark";
        failure(app, fmt::format("{} is not reachable right now.", label));
        return Task::none();
    }
    if (bookmark.kind == editor::workspace::BookmarkKind::Folder) {
        app.sidebar_panel = app::SidebarPanel::Explorer;
        app.sidebar_visible = true;
        if (!app.explorer_tree)
            return Task::none();
        const std::string id = core::tree::path_to_id(*resolved);
        app.explorer_tree->expand_id(id);
        if (!app.explorer_tree->select_id(id))
            attention(app, fmt::format("{} is not in the Explorer's roots.", core::utf8::to_lossy(resolved->string())));
        return Task::none();
    }
    return perform_activation(app, project::OpenFile{*resolved}, mode);
}

Task perform_activation(StudioApp& app, const project::Activation& activation, OpenMode mode) {
    if (const auto* open = std::get_if<project::OpenFile>(&activation)) {
        if (!app.has_project() || !project::folders::owner(*app.project, open->path)) {
            attention(app, outside_notice(open->path));
            return Task::none();
        }
        const std::string path = open->path.string();
        if (mode == OpenMode::NewTab)
            app.editor.open_file_in_new_tab(path);
        else if (mode == OpenMode::Keep)
            app.editor.open_file_nailed(path);
        else
            app.editor.open_file_preview(path);
    } else if (const auto* line = std::get_if<project::GoToLine>(&activation)) {
        app.editor.goto_line(static_cast<std::size_t>(line->line));
    } else {
        // Documentation pages open once the catalog gives them their text.
        return Task::none();
    }
    return focus_editor(app);
}

void reveal_in_tree(StudioApp& app, const fs::path& path) {
    if (!app.explorer_tree)
        return;
    auto& tree = *app.explorer_tree;
    tree.rebuild();
    const std::string id = core::tree::path_to_id(path);
    if (tree.select_id(id))
        return;
    tree.expand_id(core::tree::path_to_id(path.parent_path()));
    tree.select_id(id);
}

void reveal_source(StudioApp& app, const fs::path& path, std::size_t line, std::size_t column) {
    app.focus = app::Region::Editor;
    app::terminal::show_cursor(app);
    app.editor.open_file_at(path.string(), line, column);
}

std::optional<fs::path> entry_relative_to(const fs::path& base, const fs::path& path) {
    std::error_code ec;
    fs::path b = fs::canonical(base, ec);
    if (ec)
        b = base;
    fs::path p = fs::canonical(path, ec);
    if (ec)
        p = path;
    auto bi = b.begin(), pi = p.begin();
    for (; bi != b.end(); ++bi, ++pi)
        if (pi == p.end() || *pi != *bi)
            return std::nullopt;
    fs::path rest;
    for (; pi != p.end(); ++pi)
        rest /= *pi;
    if (rest.empty())
        return std::nullopt;
    return rest;
}

app::dialogs::confirm::Confirm discard_confirmation(const std::vector<app::source_control::StatusEntry>& entries,
                                                    const std::string& path, bool root_known) {
    using app::dialogs::confirm::Confirm;
    using app::dialogs::confirm::Discard;
    const bool untracked = std::ranges::any_of(entries, [&](const auto& entry) {
        return entry.path == path && entry.x == '?' && entry.y == '?';
    });
    if (untracked)
        return Confirm{Discard{path}, "Discard new file?",
                       fmt::format("{} is not tracked by git, so there is no committed version to restore. It will be {}.",
                                   path, root_known ? fmt::format("moved to the {}", "Trash") : "deleted permanently"),
                       root_known ? "Move to Trash" : "Delete"};
    return Confirm{Discard{path}, "Discard changes?",
                   fmt::format("{} will be restored to its last committed state. This cannot be undone from inside Studio.",
                               path),
                   "Discard"};
}

} // namespace studio::services::tree_ops
