#pragma once

#include <filesystem>
#include <vector>

namespace test_support {

// Mount points as /proc/self/mountinfo names them, with its octal escapes (a space is "\040") undone.
std::vector<std::filesystem::path> mount_points();

// Whether something is mounted at exactly `point` (a test's own FUSE mount, say).
bool is_mount_point(const std::filesystem::path& point);

} // namespace test_support
