/*
 * Reads the kernel's mount table and decides whether a path lies on a remote file system.
 * current_mounts fetches the text and parse_mountinfo turns it into records. remote_mount_root_in
 * then picks the record that covers a path and asks is_remote about it. No state is kept: each
 * query that starts from a path alone reads the table afresh, so two calls in a row can see
 * different mounts.
 */
#include <file_manager/sources/mounts.hpp>
#include <core/try.hpp>

#include <core/read_file.hpp>
#include <core/utf8.hpp>

#include <cerrno>

namespace file_manager::mounts {
namespace {

// mountinfo escapes space, tab, newline and backslash as three octal digits.
std::string decode_mount_field(std::string_view field) {
    // With these digits, "\040" becomes (0 << 6) | (4 << 3) | 0 = 32, a space. A backslash without
    // three octal digits after it is copied as it stands.
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out.push_back(
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// The returned views point into `line`, whose text must outlive them. Two spaces in a row give an
// empty field, and an empty line gives one empty field.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(start, stop - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return fields;
}

std::size_t component_count(const std::filesystem::path& path) {
    std::size_t count = 0;
    for (const auto& part : path) {
        if (!part.empty()) {
            ++count;
        }
    }
    return count;
}

// Compares whole path elements, so "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". The test is purely
// lexical: links and ".." are not resolved.
bool holds(const std::filesystem::path& mount_point, const std::filesystem::path& path) {
    auto m = mount_point.begin();
    auto p = path.begin();
    for (; m != mount_point.end(); ++m) {
        if (m->empty()) {
            continue; // a trailing separator
        }
        if (p == path.end() || *m != *p) {
            return false;
        }
        ++p;
    }
    return true;
}

} // namespace

bool is_remote(const MountRecord& record) {
    const std::string_view type = record.fs_type;
    if (type == "fuse.sshfs") {
        return true;
    }
    // An "nfs" mount counts only when its source starts with "fuse-t:"; an ordinary NFS share is
    // reported as not remote.
    if (type == "nfs") {
        return std::string_view(record.source).starts_with("fuse-t:");
    }
    // These type names do not tell which program serves the mount, so a colon in the source, as in
    // "host:/srv", decides.
    if (type == "fusefs" || type == "macfuse" || type == "osxfuse") {
        return record.source.find(':') != std::string::npos;
    }
    return false;
}

std::vector<MountRecord> parse_mountinfo(std::string_view text) {
    std::vector<MountRecord> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto fields = split_fields(line);
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        std::size_t dash = 6;
        // The optional fields vary in number, so the type and source are found from the dash. In
        // "40 1 0:35 / /mnt/a rw shared:5 - fuse.sshfs host:/srv rw" the dash is field 7, the type
        // field 8 and the source field 9.
        while (dash < fields.size() && fields[dash] != "-") {
            ++dash;
        }
        // Without a dash the search stops at or past the last field, so this test also drops empty
        // and cut-off lines.
        if (fields.size() < 5 || dash + 2 >= fields.size()) {
            continue;
        }
        records.push_back(MountRecord{
            .mount_point = std::filesystem::path(decode_mount_field(fields[4])),
            .fs_type = core::utf8::to_lossy(decode_mount_field(fields[dash + 1])),
            .source = decode_mount_field(fields[dash + 2]),
        });
    }
    return records;
}

std::expected<std::vector<MountRecord>, MountError> current_mounts() {
    auto text = core::read_regular_file("/proc/self/mountinfo", 64u << 20);
    if (!text) {
        // procfs files are not regular in every kernel's eyes; fall back to a plain read.
        std::string bytes;
        FILE* file = std::fopen("/proc/self/mountinfo", "re");
        if (file == nullptr) {
            // Saved at once, since a later library call may overwrite errno.
            const int code = errno;
            return std::unexpected(MountError{{code, std::generic_category()}, std::generic_category().message(code)});
        }
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, got);
        }
        std::fclose(file);
        return parse_mountinfo(bytes);
    }
    return parse_mountinfo(*text);
}

std::optional<std::filesystem::path> remote_mount_root_in(const std::vector<MountRecord>& records,
                                                          const std::filesystem::path& path) {
    const MountRecord* best = nullptr;
    std::size_t best_depth = 0;
    for (const MountRecord& record : records) {
        if (!holds(record.mount_point, path)) {
            continue;
        }
        // "/" counts as one component.
        const std::size_t depth = std::max<std::size_t>(1, component_count(record.mount_point));
        // The deepest mount wins, and on equal depth the later record, because a later mount on
        // the same point covers the earlier one. For "/mnt/a/x", "/mnt/a" (depth 3) beats "/"
        // (depth 1).
        if (best == nullptr || depth >= best_depth) {
            best = &record;
            best_depth = depth;
        }
    }
    // Only the covering mount is judged, so a local file system mounted inside a remote one makes
    // its paths local.
    if (best == nullptr || !is_remote(*best)) {
        return std::nullopt;
    }
    return best->mount_point;
}

std::expected<std::optional<std::filesystem::path>, MountError> remote_mount_root(const std::filesystem::path& path) {
    auto records = TAMLORE_TRY(current_mounts());
    return remote_mount_root_in(records, path);
}

std::expected<LocationKind, MountError> location_kind(const std::filesystem::path& path) {
    auto root = TAMLORE_TRY(remote_mount_root(path));
    return root ? LocationKind::RemoteMount : LocationKind::Local;
}

// Asks for the mount point itself, not a path beneath it. Path equality counts a trailing
// separator, so "/mnt/a/" does not match "/mnt/a".
std::expected<bool, MountError> is_remote_mount_point(const std::filesystem::path& mount_point) {
    auto records = TAMLORE_TRY(current_mounts());
    for (const MountRecord& record : records) {
        if (record.mount_point == mount_point && is_remote(record)) {
            return true;
        }
    }
    return false;
}

} // namespace file_manager::mounts
