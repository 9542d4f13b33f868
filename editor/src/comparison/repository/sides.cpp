/*
 * Works out what each side of a path holds and how two sides differ. old_side reads a tree entry
 * with its blob, and disk_side reads the working file; both yield a Held, which is either Loaded
 * content or a finished Side. Regular files from both pass through classify, so kind_of compares
 * like with like, and to_side then reduces the content to what the result shows. Trouble with one
 * working file becomes a Refused side, so the rest of the scan can go on; only old_side can return
 * an error.
 */
#include "sides.hpp"

#include <text/codec.hpp>

#include <core/path_components.hpp>
#include <core/io_error.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::comparison::scan {
namespace {

Side special_of(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return side::Special{SpecialKind::Fifo};
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return side::Special{SpecialKind::Device};
    }
    if (S_ISSOCK(mode)) {
        return side::Special{SpecialKind::Socket};
    }
    if (S_ISDIR(mode)) {
        return side::Directory{};
    }
    return side::Special{SpecialKind::Unknown};
}

// The path may change between lstat and open, so the type is checked again on the open descriptor,
// which keeps naming the same file.
Held read_regular(const std::string& absolute, bool executable) {
    // O_NONBLOCK: a file swapped for a FIFO since lstat must not block the worker on open or read.
    int fd = ::open(absolute.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int code = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last component is a link. disk_side comes
        // back here only if the path is a regular file again by then.
        if (code == ELOOP) {
            // Swapped for a link since lstat: describe what is there now.
            return disk_side(absolute, executable);
        }
        return Side{side::Refused{SideRefusal::io(core::os_error_text(code))}};
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        // Saved first, since close may overwrite errno.
        int code = errno;
        ::close(fd);
        return Side{side::Refused{SideRefusal::io(core::os_error_text(code))}};
    }
    if (!S_ISREG(facts.st_mode)) {
        ::close(fd);
        return special_of(facts.st_mode);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // One byte above the limit is enough to prove a file too large without reading the rest.
    constexpr std::size_t cap = comparison_limit + 1;
    std::string bytes;
    // The spare byte lets the end be seen without growing: a 10-byte file gets 11 bytes, the first
    // read fills 10 and the next returns 0.
    bytes.resize(std::min<std::uint64_t>(static_cast<std::uint64_t>(facts.st_size) + 1, cap));
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() >= cap) {
                break;
            }
            // Reached when the file grew after fstat: 11 bytes become 11 * 2 + 4096 = 4118, but
            // not more than the cap.
            bytes.resize(std::min(cap, bytes.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            int code = errno;
            ::close(fd);
            return Side{side::Refused{SideRefusal::io(core::os_error_text(code))}};
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts off the unused tail, which is longer if the file shrank meanwhile.
    bytes.resize(filled);
    if (filled > comparison_limit) {
        // Reading stopped at the cap, so this size is the limit plus one and not the file's full
        // length.
        return Side{side::Refused{SideRefusal::too_large(filled)}};
    }
    return classify(std::move(bytes), executable);
}

bool same_link_target(const std::string& a, const std::string& b) {
    return core::path_components(a) == core::path_components(b);
}

bool is_content(const Held& h) {
    return std::holds_alternative<Loaded>(h);
}
bool is_absent(const Held& h) {
    // The content test must come first, as std::get<Side> throws on a Held that contains Loaded.
    // The helpers below follow the same order.
    return !is_content(h) && std::holds_alternative<side::Absent>(std::get<Side>(h));
}
bool is_refused(const Held& h) {
    return !is_content(h) && std::holds_alternative<side::Refused>(std::get<Side>(h));
}
template <typename T> const T* held_as(const Held& h) {
    return is_content(h) ? nullptr : std::get_if<T>(&std::get<Side>(h));
}

// Used when the contents cannot be compared, so git's status letter decides. Without a letter, or
// with another one, the file is Unreadable.
std::optional<ChangeKind> refused_kind(std::optional<char> status) {
    if (status == 'T') {
        return ChangeKind::TypeChanged;
    }
    if (status == 'M') {
        return ChangeKind::Modified;
    }
    return ChangeKind::Unreadable;
}

} // namespace

Loaded classify(std::string bytes, bool executable) {
    std::size_t control = 0;
    bool nul = false;
    for (unsigned char c : bytes) {
        nul = nul || c == 0;
        // Tab, line feed and carriage return are ordinary in text and do not count as control
        // bytes.
        if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0x7F) {
            ++control;
        }
    }
    Loaded loaded;
    loaded.size = bytes.size();
    loaded.executable = executable;
    // One control byte in 100 makes a file binary (100 >= 100), while one in 101 leaves it text.
    // An empty file needs the first test, because 0 >= 0 would make it binary.
    bool binary = !bytes.empty() && (nul || control * 100 >= bytes.size());
    if (!binary) {
        // Must run before `bytes` is moved away below.
        loaded.text = text::codec::decode(std::string_view(bytes)).text;
    }
    loaded.bytes = std::move(bytes);
    return loaded;
}

namespace {

bool is_file_mode(const std::string& mode) {
    return mode == "100644" || mode == "100755";
}

} // namespace

// A link's target is stored as a blob too. scan uses this test both to queue blobs and to take
// them, which keeps the two in step.
bool needs_blob(const BaselineEntry& entry) {
    return is_file_mode(entry.mode) || entry.mode == "120000";
}

// An error inside the outcome is returned and ends the scan, whereas a SideRefusal affects this
// side alone. The content is moved out of `blob`, so an outcome can serve only one call.
plumbing::Result<Held> old_side(const BaselineEntry* entry, BlobOutcome* blob) {
    if (!entry || entry->mode == "000000") {
        return Held{Side{side::Absent{}}};
    }
    const std::string& mode = entry->mode;
    if (needs_blob(*entry)) {
        if (!blob) {
            return std::unexpected(
                plumbing::unreadable("cat-file", "a baseline side was needed after the object reader was skipped"));
        }
        if (!*blob) {
            return std::unexpected(blob->error());
        }
        if (auto* refusal = std::get_if<SideRefusal>(&**blob)) {
            return Held{Side{side::Refused{*refusal}}};
        }
        std::string& content = std::get<std::string>(**blob);
        if (is_file_mode(mode)) {
            return Held{classify(std::move(content), mode == "100755")};
        }
        return Held{Side{side::Symlink{plumbing::path_from_bytes(content)}}};
    }
    // The object is a commit of the submodule's own repository, so there is no blob to read and
    // the id itself is the side.
    if (mode == "160000") {
        if (auto id = CommitId::parse(entry->object)) {
            return Held{Side{side::Submodule{*id}}};
        }
        return Held{Side{side::Refused{
            SideRefusal::git(fmt::format("submodule id {} is not an object id", plumbing::quoted(entry->object)))}}};
    }
    // Git stores the directory mode without the leading zero but ls-tree prints it with one.
    if (mode == "040000" || mode == "40000") {
        return Held{Side{side::Directory{}}};
    }
    return Held{Side{side::Refused{SideRefusal::git(fmt::format("unsupported tree mode {}", mode))}}};
}

// Follows links, unlike disk_side. One execute bit for owner, group or others is enough, and a
// file that cannot be examined counts as not executable.
bool working_file_executable(const std::string& absolute) {
    struct stat facts {};
    return ::stat(absolute.c_str(), &facts) == 0 && (facts.st_mode & 0111) != 0;
}

// `executable` is the caller's decision and is passed through to the content; the mode read here
// only selects the type.
Held disk_side(const std::string& absolute, bool executable) {
    struct stat facts {};
    if (::lstat(absolute.c_str(), &facts) != 0) {
        int code = errno;
        // Only a missing entry counts as absent. Other failures, such as a denied permission, are
        // refusals, so that an existing file is not reported as deleted.
        if (code == ENOENT) {
            return Side{side::Absent{}};
        }
        return Side{side::Refused{SideRefusal::io(core::os_error_text(code))}};
    }
    if (S_ISREG(facts.st_mode)) {
        // Spares opening a file already known to be too large; read_regular still catches one that
        // grows afterwards.
        if (static_cast<std::uint64_t>(facts.st_size) > comparison_limit) {
            return Side{side::Refused{SideRefusal::too_large(static_cast<std::uint64_t>(facts.st_size))}};
        }
        return read_regular(absolute, executable);
    }
    if (S_ISLNK(facts.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(absolute.c_str(), target.data(), target.size());
        if (n < 0) {
            return Side{side::Refused{SideRefusal::io(core::os_error_text(errno))}};
        }
        // readlink adds no terminator, so the returned count is the only sign of where the target
        // ends.
        target.resize(static_cast<std::size_t>(n));
        return Side{side::Symlink{WirePath{target}}};
    }
    return special_of(facts.st_mode);
}

Side to_side(const Held& held) {
    if (auto* loaded = std::get_if<Loaded>(&held)) {
        // Missing text marks binary content, for which only the size is passed on.
        if (loaded->text) {
            return side::Content{loaded->executable, body::Text{*loaded->text}};
        }
        return side::Content{loaded->executable, body::Binary{loaded->size}};
    }
    return std::get<Side>(held);
}

// The order of the tests matters. Absence comes before refusal, so an unreadable new file is still
// Added, and only then does the type of the new side choose the comparison. No value means that
// nothing is to be shown.
std::optional<ChangeKind> kind_of(const Held& o, const Held& n, std::optional<char> status) {
    if (is_absent(o) && is_absent(n)) {
        return std::nullopt;
    }
    if (is_absent(o)) {
        return ChangeKind::Added;
    }
    if (is_absent(n)) {
        return ChangeKind::Deleted;
    }
    if (is_refused(o) || is_refused(n)) {
        return refused_kind(status);
    }
    if (held_as<side::Directory>(n)) {
        return held_as<side::Directory>(o) ? std::nullopt : std::optional(ChangeKind::TypeChanged);
    }
    if (auto* special = held_as<side::Special>(n)) {
        auto* old_special = held_as<side::Special>(o);
        return old_special && old_special->kind == special->kind ? std::nullopt
                                                                 : std::optional(ChangeKind::TypeChanged);
    }
    if (auto* now = std::get_if<Loaded>(&n)) {
        auto* before = std::get_if<Loaded>(&o);
        if (!before) {
            return ChangeKind::TypeChanged;
        }
        // Text is compared before bytes: equal text with different bytes, such as a file saved in
        // another encoding, is EncodingOnly. The mode is looked at last, so a content change hides
        // a changed execute bit.
        if (before->text && now->text) {
            if (*before->text != *now->text) {
                return ChangeKind::Modified;
            }
            if (before->bytes && now->bytes && *before->bytes != *now->bytes) {
                return ChangeKind::EncodingOnly;
            }
            return before->executable != now->executable ? std::optional(ChangeKind::ModeChanged) : std::nullopt;
        }
        // One side is text and the other binary, so they differ without comparing bytes.
        if (before->text.has_value() != now->text.has_value()) {
            return ChangeKind::Modified;
        }
        if (!before->bytes || !now->bytes) {
            return refused_kind(status);
        }
        if (*before->bytes != *now->bytes) {
            return ChangeKind::Modified;
        }
        return before->executable != now->executable ? std::optional(ChangeKind::ModeChanged) : std::nullopt;
    }
    if (auto* link = held_as<side::Symlink>(n)) {
        auto* old_link = held_as<side::Symlink>(o);
        if (!old_link) {
            return ChangeKind::TypeChanged;
        }
        // Targets are compared by their path components, not as raw strings.
        return same_link_target(old_link->target.path, link->target.path) ? std::nullopt
                                                                          : std::optional(ChangeKind::Modified);
    }
    return ChangeKind::TypeChanged;
}

} // namespace editor::comparison::scan
