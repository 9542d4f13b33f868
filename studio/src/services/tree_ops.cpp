/*
 * Carries out the changes asked for in the project tree and words the dialogs and refusals that go
 * with them. A change arrives as a variant, and its type picks the handler. Each handler first
 * looks up the folder that owns the path, then hands the disk work to the project's file
 * operations, to the trash or to the two create functions, and answers with the resulting path or
 * with a refusal made of text and tone. A path with no owner is refused in the Attention tone, a
 * failed operation in the Failure tone. The confirmation builders only describe an action and
 * perform nothing.
 */
#include <studio/services/tree_ops.hpp>

#include <studio/project/folders.hpp>
#include <studio/project/fs_ops.hpp>

#include <core/platform/trash.hpp>
#include <core/unique_fd.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <type_traits>
#include <variant>

namespace studio::services::tree_ops {

namespace fs = std::filesystem;

namespace {

// A path ending in a slash has an empty filename, so the name is taken from its parent path:
// "/a/src/" gives "src". The conversion may lose bytes, so the result is for messages and not for
// reaching the file.
std::string last_name(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return core::utf8::to_lossy(name.string());
}

using project::fs_ops::FsOpError;

std::expected<void, FsOpError> create_file(const fs::path& path) {
    // O_EXCL makes the test for an existing entry and the creation one step, so a file that is
    // already there is neither opened nor truncated.
    core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.valid())
        return {};
    // errno is copied at once, before building the answer can overwrite it.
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

using app::sidebar::TreeRefusal;

TreeRefusal tree_refusal(std::string text, app::Tone tone = app::Tone::Failure) {
    return {std::move(text), tone};
}

std::expected<fs::path, TreeRefusal> carry_out_edit(const project::Project& project, const TreeChange::Edit& edit) {
    auto root = project::folders::owner(project, edit.path);
    if (!root)
        return std::unexpected(tree_refusal(outside_notice(edit.path), app::Tone::Attention));
    // Only a placeholder: both branches below overwrite it.
    std::expected<fs::path, FsOpError> made = std::unexpected(FsOpError::outside());
    if (edit.kind == EditKind::Rename) {
        made = project::fs_ops::rename(edit.path, edit.text, *root);
    } else {
        // `destination` only yields the path, and the entry is created afterwards. A creation
        // error replaces that path in `made`, so the single check below serves renames and new
        // entries alike.
        made = project::fs_ops::destination(edit.path, edit.text, *root);
        if (made)
            if (auto created = edit.kind == EditKind::NewFolder ? create_folder(*made) : create_file(*made); !created)
                made = std::unexpected(created.error());
    }
    if (!made)
        return std::unexpected(tree_refusal(made.error().text()));
    return *made;
}

std::expected<fs::path, TreeRefusal> carry_out_delete(const project::Project& project, const fs::path& path) {
    auto root = project::folders::owner(project, path);
    if (!root)
        return std::unexpected(tree_refusal(outside_notice(path), app::Tone::Attention));
    if (!project::fs_ops::within(*root, path))
        return std::unexpected(tree_refusal(FsOpError::outside().text()));
    // The owning folder itself is refused, so a delete cannot take away a whole project or
    // attached folder.
    if (project::fs_ops::is_root(path, *root))
        return std::unexpected(tree_refusal(FsOpError::root().text()));
    if (auto trashed = core::platform::delete_path(path); !trashed)
        return std::unexpected(tree_refusal(trashed.error().message));
    return path;
}

std::expected<fs::path, TreeRefusal> carry_out_move(const project::Project& project, const TreeChange::Move& move) {
    auto from_root = project::folders::owner(project, move.path);
    auto to_root = project::folders::owner(project, move.folder);
    if (!from_root || !to_root)
        return std::unexpected(tree_refusal(outside_notice(move.path), app::Tone::Attention));
    // The roots are compared in normalized form, so two spellings of one folder do not count as
    // different folders.
    if (project::fs_ops::normalize(*from_root) != project::fs_ops::normalize(*to_root))
        return std::unexpected(tree_refusal(
            fmt::format("\"{}\" stays put: Studio does not move files between Explorer folders", last_name(move.path)),
            app::Tone::Attention));
    auto moved = project::fs_ops::move_into(move.path, move.folder, *from_root);
    if (!moved)
        return std::unexpected(tree_refusal(moved.error().text()));
    return *moved;
}

} // namespace

std::expected<fs::path, app::sidebar::TreeRefusal> carry_out(const project::Project& project,
                                                             const TreeChange& change) {
    return std::visit(
        [&](const auto& what) -> std::expected<fs::path, TreeRefusal> {
            using What = std::decay_t<decltype(what)>;
            // Whatever is neither Edit nor Delete goes to the last branch, so a type added to the
            // variant needs its own case here.
            if constexpr (std::is_same_v<What, TreeChange::Edit>)
                return carry_out_edit(project, what);
            else if constexpr (std::is_same_v<What, TreeChange::Delete>)
                return carry_out_delete(project, what.path);
            else
                return carry_out_move(project, what);
        },
        change.what);
}

app::dialogs::confirm::Confirm delete_confirmation(const fs::path& path, bool folder) {
    return {app::dialogs::confirm::MoveToTrash{path}, folder ? "Delete folder?" : "Delete file?",
            fmt::format("\"{}\" will be moved to the {}{}.", last_name(path), "Trash",
                        folder ? ", with everything in it" : ""),
            "Move to Trash"};
}

std::string outside_notice(const fs::path& path) {
    return fmt::format("\"{}\" is not inside the project or an attached folder", last_name(path));
}

// Compares whole path components, so "/a/bc" is not taken to lie inside "/a/b". With base "/p",
// "/p/src/main.c" gives "src/main.c"; "/p" itself gives nullopt, as does a path outside the base.
std::optional<fs::path> entry_relative_to(const fs::path& base, const fs::path& path) {
    std::error_code ec;
    // Resolving symlinks on both sides lets two routes to one folder match. `canonical` fails for
    // a path that does not exist, and then the path is used as given.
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
    // Git's short status marks an untracked file with '?' in both columns. Such a file has no
    // committed version, so discarding it means removing it, and `root_known` decides whether the
    // text promises the Trash or a permanent deletion.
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
