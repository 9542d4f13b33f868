// Renaming a document's file. The rename runs off the interface thread: a folder on a hung network
// mount must not freeze the window. It never replaces an existing file.

#include <editor/app/editor_app.hpp>

#include <core/platform/rename.hpp>
#include <core/io_error.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::app {

namespace {

constexpr std::string_view rename_locked_text =
    "File Manager is changing this path; try again when the transfer finishes";

// lstat looks at a symbolic link itself, not at its target, so a link and the file it points to
// count as two files. If either call fails the answer is false, and the rename is refused rather
// than allowed to replace.
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Renames without ever replacing what lives at the new name; the same file under another spelling
// is still renamed.
std::optional<io::RenameRefusal> rename_no_replace(const std::string& from, const std::string& to,
                                                   const std::string& name) {
    using core::platform::Replace;
    std::error_code error = core::platform::rename_path(from, to, Replace::No);
    // On a file system that ignores case, renaming Notes.txt to notes.txt finds the file itself at
    // the new name. Only then is a replacing rename allowed; a different file ends in Exists.
    if (error == std::errc::file_exists) {
        if (!same_file(from, to))
            return io::RenameRefusal{io::RenameRefusal::Exists{name}};
        error = core::platform::rename_path(from, to, Replace::Yes);
    }
    if (error)
        return io::RenameRefusal{io::RenameRefusal::Failed{core::os_error_text(error.value())}};
    return std::nullopt;
}

} // namespace

std::expected<Task, io::RenameRefusal> EditorApp::rename_document(DocumentId id, const std::string& name) {
    auto it = documents.find(id);
    if (it == documents.end() || !it->second.path || it->second.revision_view)
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::NoFile{}});
    if (document_write_locked(id))
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::Failed{std::string(rename_locked_text)}});
    // The name is joined to the old parent folder below, so a slash would move the file to another
    // folder, and a leading one would discard the parent altogether.
    if (name.find('/') != std::string::npos)
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::PathSeparator{}});
    if (name == "." || name == "..")
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::Reserved{}});
    // System calls take the path as a C string, which would end at the NUL and rename to the
    // shortened name.
    if (name.find('\0') != std::string::npos)
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::Failed{"a name cannot hold a NUL character"}});
    std::string old_path = *it->second.path;
    std::filesystem::path parent = std::filesystem::path(old_path).parent_path();
    if (parent.empty())
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::NoFile{}});
    std::string new_path = (parent / name).string();
    if (same_path(new_path, old_path))
        return Task::none();
    if (path_locked(new_path))
        return std::unexpected(io::RenameRefusal{io::RenameRefusal::Failed{std::string(rename_locked_text)}});
    // The work captures copies and does not touch the app, as documents may change or close while
    // it runs. The result comes back as a message, with the old and new path inside it for
    // finish_rename.
    return gui::blocking(
        [id, old_path, new_path, name] {
            return RenameOutcome{id, old_path, new_path, name, rename_no_replace(old_path, new_path, name)};
        },
        [](RenameOutcome outcome) -> Message { return msg::RenameFinished{std::move(outcome)}; });
}

void EditorApp::finish_rename(RenameOutcome outcome) {
    if (outcome.refusal) {
        set_status(Status::of(outcome.refusal->status()));
        return;
    }
    // Nothing here is moved to the new path before the rename has succeeded, and the config is
    // saved only after the relocations.
    relocate_documents(outcome.old_path, outcome.new_path);
    if (explorer)
        explorer->relocate_file(outcome.old_path, outcome.new_path);
    save_config();
    set_status(Status::neutral(fmt::format("Renamed to {}", file_name_text(outcome.new_path).value_or(outcome.typed))));
}

} // namespace editor::app
