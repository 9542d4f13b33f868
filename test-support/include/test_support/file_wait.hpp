#pragma once

#include <chrono>
#include <filesystem>

namespace test_support {

// Waits until `path` exists (created, or moved into its folder), woken by the kernel's notice of the change
// rather than by polling; `limit` only guards against a file that never comes. True when it exists.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit = std::chrono::seconds(60));

} // namespace test_support
