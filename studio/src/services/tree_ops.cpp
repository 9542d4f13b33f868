#include <studio/services/tree_ops.hpp>

#include <studio/project/folders.hpp>
#include <studio/project/fs_ops.hpp>
#include <studio/services/file_effects.hpp>

#include <core/platform/trash.hpp>
#include <core/unique_fd.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;

namespace {

std::string last_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return core::utf8::to_lossy(name.string());
}

using project::fs_ops::FsOpError;

std::expected<void, FsOpError> create_file(const fs::path& path) {
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.valid())
        return {};
    const int error = errno;
    if (error == EEXIST)
        return std::unexpected(FsOpError::exists(path));
    return std::unexpected(FsOpError::io_error(std::error_code(error, std::generic_category())));
}

// One folder, parents not created; the umask trims the bits.
std::expected<void, FsOpError> create_folder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST)
        return std::unexpected(FsOpError::exists(path));
    return std::unexpected(FsOpError::io_error(std::error_code(error, std::generic_category())));
}

} // namespace

std::expected<fs::path, Refusal> commit_edit(StudioApp& app, EditKind kind, const fs::path& path,
                                             std::string_view text) {
    if (!app.has_project())
        return std::unexpected(Refusal{false, "No project is open.", app::Tone::Attention});
    if (file_effects::busy(app))
        return std::unexpected(Refusal{true, {}, app::Tone::Attention});
    auto root = project::folders::owner(*app.project, path);
    if (!root)
        return std::unexpected(Refusal{false, outside_notice(path), app::Tone::Attention});
    gate::Changes changes;
    std::expected<fs::path, FsOpError> made = std::unexpected(FsOpError::outside());
    if (kind == EditKind::Rename) {
        made = project::fs_ops::rename(path, text, *root);
        if (made)
            changes.moved.emplace_back(path, *made);
    } else {
        made = project::fs_ops::destination(path, text, *root);
        if (made) {
            auto created = kind == EditKind::NewFolder ? create_folder(*made) : create_file(*made);
            if (created)
                changes.created.push_back(*made);
            else
                made = std::unexpected(created.error());
        }
    }
    if (!made)
        return std::unexpected(Refusal{false, made.error().text(), app::Tone::Failure});
    file_effects::apply_metadata(app, changes);
    if (kind == EditKind::NewFile) {
        app.editor.open_file(made->string());
        app.focus = app::Region::Editor;
    }
    return *made;
}

app::dialogs::confirm::Confirm delete_confirmation(const fs::path& path, bool folder) {
    return {app::dialogs::confirm::MoveToTrash{path}, folder ? "Delete folder?" : "Delete file?",
            fmt::format("\"{}\" will be moved to the {}{}.", last_name(path), "Trash",
                        folder ? ", with everything in it" : ""),
            "Move to Trash"};
}

void delete_entry(StudioApp& app, const fs::path& path) {
    if (!app.has_project() || file_effects::busy(app))
        return;
    auto root = project::folders::owner(*app.project, path);
    if (!root) {
        app.set_notice(app::notice_attention(outside_notice(path)));
        return;
    }
    if (!project::fs_ops::within(*root, path)) {
        app.set_notice(app::notice_failure(FsOpError::outside().text()));
        return;
    }
    if (project::fs_ops::is_root(path, *root)) {
        app.set_notice(app::notice_failure(FsOpError::root().text()));
        return;
    }
    if (auto trashed = core::platform::delete_path(path); !trashed) {
        app.set_notice(app::notice_failure(trashed.error().message));
        return;
    }
    gate::Changes changes;
    changes.removed.push_back(path);
    file_effects::apply_metadata(app, changes);
    file_effects::close_removed(app, changes.removed);
    app.set_notice(app::notice_good(fmt::format("Moved \"{}\" to the {}", last_name(path), "Trash")));
}

std::optional<fs::path> move_entry(StudioApp& app, const fs::path& path, const fs::path& folder) {
    if (!app.has_project() || file_effects::busy(app))
        return std::nullopt;
    auto from_root = project::folders::owner(*app.project, path);
    auto to_root = project::folders::owner(*app.project, folder);
    if (!from_root || !to_root) {
        app.set_notice(app::notice_attention(outside_notice(path)));
        return std::nullopt;
    }
    if (project::fs_ops::normalize(*from_root) != project::fs_ops::normalize(*to_root)) {
        app.set_notice(app::notice_attention(
            fmt::format("\"{}\" stays put: Studio does not move files between Explorer folders", last_name(path))));
        return std::nullopt;
    }
    auto moved = project::fs_ops::move_into(path, folder, *from_root);
    if (!moved) {
        app.set_notice(app::notice_failure(moved.error().text()));
        return std::nullopt;
    }
    gate::Changes changes;
    changes.moved.emplace_back(path, *moved);
    file_effects::apply_metadata(app, changes);
    return *moved;
}

std::string outside_notice(const fs::path& path) {
    return fmt::format("\"{}\" is not inside the project or an attached folder", last_name(path));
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
    const bool untracked = std::ranges::any_of(entries, [&](const app::source_control::StatusEntry& entry) {
        return entry.path == path && entry.x == '?' && entry.y == '?';
    });
    if (untracked)
        return Confirm{
            Discard{path}, "Discard new file?",
            fmt::format("{} is not tracked by git, so there is no committed version to restore. It will be {}.", path,
                        root_known ? fmt::format("moved to the {}", "Trash") : "deleted permanently"),
            root_known ? "Move to Trash" : "Delete"};
    return Confirm{
        Discard{path}, "Discard changes?",
        fmt::format("{} will be restored to its last committed state. This cannot be undone from inside Studio.", path),
        "Discard"};
}

} // namespace studio::services::tree_ops
