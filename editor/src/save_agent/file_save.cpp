/*
 * Saves a document or raw bytes to a path by way of an atomic write, and can also create a
 * temporary file beside a target for a caller to fill. save encodes the text and passes it to
 * save_bytes, which sets the options and leaves the writing to core. Errors from core go through
 * failure_of, so callers see only this module's failure types.
 */
#include <editor/save_agent/file_save.hpp>

#include <core/atomic_file.hpp>
#include <core/temp_name.hpp>
#include <core/utf8.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::save_agent {

// Invalid UTF-8 is replaced, so the result is for showing and naming and may no longer open the
// file.
std::string display_path(std::string_view path) {
    return core::utf8::to_lossy(path);
}

namespace file {

namespace {

// A bare name gives ".", "/notes" gives "/" and "/home/notes" gives "/home". The root needs its
// own case, since cutting at position 0 would leave an empty path.
std::string parent_folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// A path such as "dir/" has no last part, and "." and ".." name folders, so "document" stands in
// for them.
std::string base_name(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return "document";
    }
    return display_path(name);
}

// Saves name their temporaries ".<name>.tamlore-text-<pid>-<n>.tmp": hidden, and recognisable as ours.
core::TemporaryNamer temporary_names(const std::string& target) {
    return core::temp::sibling_namer(base_name(target), {.lead = ".", .tag = ".tamlore-text-", .tail = ".tmp"});
}

// An error number, when there is one, decides the kind. Without one, the name collision is known
// only by its exact message, so a change to that wording in core would turn it into Other.
FileFailure failure_of(const core::FileError& error) {
    if (error.code != 0) {
        return FileFailure::from_errno(error.code);
    }
    if (error.message == "could not allocate a unique temporary file") {
        return FileFailure{FailureKind::AlreadyExists, std::nullopt, error.message};
    }
    return FileFailure{FailureKind::Other, std::nullopt, error.message};
}

} // namespace

std::string write_destination(const std::string& target) {
    return core::write_destination(target).string();
}

// The file is made in the target's own folder, so it can later be renamed over the target without
// crossing file systems.
std::expected<Temporary, FileFailure> create_temporary(const std::string& target) {
    auto file = core::TemporaryFile::create(parent_folder(target), temporary_names(target), temporary_name_attempts);
    if (!file) {
        return std::unexpected(failure_of(file.error()));
    }
    // The path is copied before release() hands the file over to the returned Temporary.
    std::string path = file->path().string();
    return Temporary{file->release(), std::move(path)};
}

std::expected<void, SaveError> save(const text::TextDocument& document, const std::string& target,
                                    core::Replace replace) {
    auto bytes = document.to_bytes();
    // Text that cannot be encoded ends the save here, before anything on disk is touched.
    if (!bytes) {
        return std::unexpected(SaveError{SaveError::Encode{bytes.error()}});
    }
    return save_bytes(*bytes, target, replace);
}

std::expected<void, SaveError> save_bytes(std::string_view bytes, const std::string& target, core::Replace replace) {
    core::WriteOptions options;
    // A target that is a link is written through, so the link stays and the file it points to gets
    // the new content.
    options.links = core::Links::Follow;
    options.keep_mode = true;
    options.replace = replace;
    // Named after the file that is really written, which differs from the target when that is a
    // link. The error below still reports the target as the caller gave it.
    options.temporary_name = temporary_names(write_destination(target));
    options.name_attempts = temporary_name_attempts;
    if (auto written = core::write_file_atomically(target, bytes, options); !written) {
        return std::unexpected(SaveError{SaveError::Io{target, failure_of(written.error())}});
    }
    return {};
}

} // namespace file
} // namespace editor::save_agent
