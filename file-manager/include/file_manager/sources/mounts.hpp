#pragma once

// Which mounted file system holds a local path, and whether it is a remote (FUSE host:path) mount.
// The mount table is read anew on every call; nothing is cached.

#include <file_manager/sources/provider.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace file_manager::mounts {

struct MountRecord {
    std::filesystem::path mount_point;
    std::string fs_type;
    std::string source; // bytes
    friend bool operator==(const MountRecord&, const MountRecord&) = default;
};

struct MountError {
    std::error_code code;
    std::string message;
};

bool is_remote(const MountRecord& record);

// The records of /proc/self/mountinfo text, in order (octal escapes \040 \011 \012 \134 decoded).
std::vector<MountRecord> parse_mountinfo(std::string_view text);

std::expected<std::vector<MountRecord>, MountError> current_mounts();

// The deepest record holding `path` (later records win ties) decides; pure, for tests.
std::optional<std::filesystem::path> remote_mount_root_in(const std::vector<MountRecord>& records,
                                                          const std::filesystem::path& path);

std::expected<std::optional<std::filesystem::path>, MountError> remote_mount_root(const std::filesystem::path& path);
std::expected<LocationKind, MountError> location_kind(const std::filesystem::path& path);

// Whether `mount_point` is itself listed in the mount table as a remote mount's root.
std::expected<bool, MountError> is_remote_mount_point(const std::filesystem::path& mount_point);

} // namespace file_manager::mounts
