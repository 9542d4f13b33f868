/*
 * Answers one file system read at a time: a folder listing, a file's content, metadata, a resolved
 * path or a repository root, with comparisons handed on to their own module. execute picks the
 * function by the operation's kind, and file system failures come back as values in the
 * ReadResult. Both ways of reading a file go through open_for_read, but read_for_sending may
 * answer a large file with an open, leased descriptor instead of its bytes.
 */
#include <editor/fs_agent/ops.hpp>
#include <editor/comparison/execute.hpp>

#include <core/git/git.hpp>
#include <core/unique_fd.hpp>
#include "path_text.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::fs_agent::ops {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A link's mode says nothing of what it points to, so Missing stands in until metadata has
// followed the link and replaced it.
EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::file();
    }
    if (S_ISDIR(mode)) {
        return EntryKind::folder();
    }
    if (S_ISLNK(mode)) {
        return EntryKind::link(LinkTarget::Missing);
    }
    return EntryKind::other();
}

LinkTarget link_target_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return LinkTarget::File;
    }
    if (S_ISDIR(mode)) {
        return LinkTarget::Folder;
    }
    return LinkTarget::Other;
}

ReadResult fail(OpKind op, const std::string& path, int error_number) {
    return std::unexpected(FsError::io(op, std::optional<WirePath>(WirePath{path}), IoError::from_errno(error_number)));
}

ReadResult refuse(OpKind op, const std::string& path, IoKind kind, std::string message) {
    return std::unexpected(FsError{op, WirePath{path}, kind, std::nullopt, std::move(message)});
}

// Only a folder that cannot be opened fails the whole answer. Later trouble goes into
// listing.failures, so entries already found still reach the caller.
ReadResult list(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return fail(OpKind::List, folder, errno);
    }
    const int dir_fd = ::dirfd(dir.get());
    Listing listing;
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Without this reset, an error left by an earlier fstatat would pass for a read failure.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                // The stream cannot be trusted after a failed step, so the listing ends here.
                const IoError error = IoError::from_errno(errno);
                listing.failures.push_back({std::nullopt, WirePath{folder}, error.kind, error.os_code, error.message});
            }
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = path_text::join(folder, name);
        EntryKind kind;
        unsigned char type = entry->d_type;
        // Some file systems leave the type out of the entry. It is then looked up without
        // following links, so that a link still reaches the DT_LNK case below.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
                const IoError error = IoError::from_errno(errno);
                listing.failures.push_back(
                    {WireName{std::string(name)}, WirePath{std::move(path)}, error.kind, error.os_code, error.message});
                continue;
            }
            type = IFTODT(status.st_mode);
        }
        switch (type) {
        case DT_REG:
            kind = EntryKind::file();
            break;
        case DT_DIR:
            kind = EntryKind::folder();
            break;
        case DT_LNK: {
            struct stat target {};
            // Following can fail for a missing target, a loop or a lack of permission; all count
            // as Missing, and the link is still listed.
            kind =
                EntryKind::link(::fstatat(dir_fd, entry->d_name, &target, 0) == 0 ? link_target_of_mode(target.st_mode)
                                                                                  : LinkTarget::Missing);
            break;
        }
        default:
            kind = EntryKind::other();
            break;
        }
        listing.entries.push_back({WireName{std::string(name)}, WirePath{std::move(path)}, kind});
    }
    return listing;
}

// A file opened for Read and its metadata, or the answer that refuses it.
struct OpenedFile {
    core::UniqueFd file;
    std::string path;
    struct stat status {};
};

// The error side holds a finished ReadResult that callers return as it is. Errors name the
// requested path until it is resolved, and the resolved one afterwards.
std::expected<OpenedFile, ReadResult> open_for_read(const std::string& requested) {
    auto canonical = canonicalize(requested);
    if (!canonical) {
        return std::unexpected(fail(OpKind::Read, requested, canonical.error()));
    }
    OpenedFile opened{core::UniqueFd(-1), std::move(*canonical), {}};
    const std::string& path = opened.path;
    // Non-blocking so that opening a FIFO nobody writes to returns at once; it is refused below.
    opened.file = core::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!opened.file) {
        return std::unexpected(fail(OpKind::Read, path, errno));
    }
    // Asking the descriptor rather than the path makes the checks below hold for the very file
    // that will be read, even if the path is replaced meanwhile.
    if (::fstat(opened.file.get(), &opened.status) != 0) {
        return std::unexpected(fail(OpKind::Read, path, errno));
    }
    if (S_ISDIR(opened.status.st_mode)) {
        return std::unexpected(refuse(OpKind::Read, path, IoKind::IsADirectory, "this is a folder, not a file"));
    }
    // Devices, pipes and sockets may never end or may block forever: only regular files are read.
    if (!S_ISREG(opened.status.st_mode)) {
        return std::unexpected(refuse(OpKind::Read, path, IoKind::Other, "this is not a regular file"));
    }
    return opened;
}

ReadResult too_large(const std::string& path, std::uint64_t size) {
    return refuse(OpKind::Read, path, IoKind::FileTooLarge,
                  fmt::format("the file is {} bytes; this editor opens files up to {} bytes", size, max_read_size));
}

// Reads the open file to its end, however its size changes meanwhile.
ReadResult read_whole(const OpenedFile& opened) {
    const std::string& path = opened.path;
    const int fd = opened.file.get();
    const auto reported = static_cast<std::uint64_t>(opened.status.st_size);
    if (reported > max_read_size) {
        return too_large(path, reported);
    }
    // The facts describe the file as it was before reading; if it changes during the read,
    // facts.size can differ from the number of bytes returned.
    FileRead result{WirePath{path}, file_facts(opened.status), {}};
    Bytes& bytes = result.bytes;
    // One byte more than the reported size, so that the end is found without growing the buffer.
    bytes.resize(static_cast<std::size_t>(reported) + 1);
    std::size_t have = 0;
    for (;;) {
        // A full buffer must grow before the next read, as a read into no space returns 0 and
        // would look like the end of the file.
        if (have == bytes.size()) {
            if (have > max_read_size) {
                // The file grew past the limit while it was read.
                struct stat now {};
                const std::uint64_t size = ::fstat(fd, &now) == 0
                                               ? std::max<std::uint64_t>(static_cast<std::uint64_t>(now.st_size), have)
                                               : have;
                return too_large(path, size);
            }
            // A file that reports size 0 but has content starts with 1 byte, then gets 4096, 8192
            // and so on. The cap of one byte over the limit lets a file of exactly max_read_size
            // finish, while one more byte shows it is too large.
            bytes.resize(std::min<std::size_t>(std::max<std::size_t>(have * 2, 4096), max_read_size + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(OpKind::Read, path, errno);
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return result;
}

ReadResult read(const std::string& requested) {
    auto opened = open_for_read(requested);
    if (!opened) {
        return std::move(opened.error());
    }
    return read_whole(*opened);
}

// The facts are those of the path itself, even for a link. A link that can be followed adds its
// target's facts; a broken one is still a success, with target empty.
ReadResult metadata(const std::string& path) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        return fail(OpKind::Metadata, path, errno);
    }
    read_value::Metadata value{file_facts(own), std::nullopt};
    if (S_ISLNK(own.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) == 0) {
            value.facts.kind = EntryKind::link(link_target_of_mode(target.st_mode));
            value.target = file_facts(target);
        } else {
            value.facts.kind = EntryKind::link(LinkTarget::Missing);
        }
    }
    return value;
}

ReadResult canonical(const std::string& path) {
    auto resolved = canonicalize(path);
    if (!resolved) {
        return fail(OpKind::Canonicalize, path, resolved.error());
    }
    return read_value::Canonical{WirePath{std::move(*resolved)}};
}

// Outside a repository the answer is a success without a root. A root that cannot be resolved is
// returned as it was found.
ReadResult repo_root(const std::string& path) {
    auto found = core::git::find_repo_root(path);
    if (!found) {
        return read_value::RepoRoot{};
    }
    std::string root = found->native();
    auto resolved = canonicalize(root);
    return read_value::RepoRoot{WirePath{resolved ? std::move(*resolved) : std::move(root)}};
}

} // namespace

// readonly means that no write bit is set for owner, group or others: 0444 & 0222 is 0, so true;
// 0644 & 0222 is 0200, so false. It does not tell whether this process may write.
FileFacts file_facts(const struct stat& status) {
    return {kind_of_mode(status.st_mode), static_cast<std::uint64_t>(status.st_size),
            TimeFact::from_unix_time(status.st_mtim.tv_sec, status.st_mtim.tv_nsec), (status.st_mode & 0222) == 0};
}

// The path must exist for realpath to resolve it. Given a null buffer, realpath allocates the
// result with malloc, hence the release through free.
std::expected<std::string, int> canonicalize(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::unexpected(errno);
    }
    return std::string(resolved.get());
}

// Each std::get relies on kind_of naming the alternative that op holds; a mismatch would throw.
// Compare leaves the switch and is run by the final return.
ReadResult execute(const ReadOp& op) {
    switch (kind_of(op)) {
    case OpKind::List:
        return list(std::get<read_op::List>(op).path.path);
    case OpKind::Read:
        return read(std::get<read_op::Read>(op).path.path);
    case OpKind::Metadata:
        return metadata(std::get<read_op::Metadata>(op).path.path);
    case OpKind::Canonicalize:
        return canonical(std::get<read_op::Canonicalize>(op).path.path);
    case OpKind::RepoRoot:
        return repo_root(std::get<read_op::RepoRoot>(op).path.path);
    case OpKind::Compare:
        break;
    }
    return comparison::execute_payload(std::get<read_op::Compare>(op).request);
}

// Files below held_file_threshold, oversized ones and those that get no lease go through
// read_whole, which also words the refusal for an oversized file.
SendableRead read_for_sending(const std::string& requested) {
    auto opened = open_for_read(requested);
    if (!opened) {
        return {std::move(opened.error()), {}};
    }
    const auto reported = static_cast<std::uint64_t>(opened->status.st_size);
    if (reported < held_file_threshold || reported > max_read_size || !HeldFile::lease(opened->file.get())) {
        return {read_whole(*opened), {}};
    }
    // Under the lease the file can no longer change: its size now is the size that is sent.
    struct stat held {};
    // The size may have changed between the first fstat and the lease, so both bounds are checked
    // again on the new value.
    if (::fstat(opened->file.get(), &held) != 0) {
        return {fail(OpKind::Read, opened->path, errno), {}};
    }
    const auto size = static_cast<std::uint64_t>(held.st_size);
    if (size > max_read_size) {
        return {too_large(opened->path, size), {}};
    }
    if (size < held_file_threshold) {
        // read_whole takes its buffer size and facts from status, so it needs the fresh one.
        opened->status = held;
        return {read_whole(*opened), {}};
    }
    // release hands the descriptor, and the lease with it, to the HeldFile, which closes it later;
    // bytes stays empty.
    return {FileRead{WirePath{opened->path}, file_facts(held), {}}, HeldFile(opened->file.release(), size)};
}

} // namespace editor::fs_agent::ops
