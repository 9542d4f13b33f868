#pragma once

#include <core/unique_fd.hpp>

#include <chrono>
#include <filesystem>
#include <vector>

namespace test_support {

// Waits until `path` exists (created, or moved into its folder), woken by the kernel's notice of the change
// rather than by polling; `limit` only guards against a file that never comes. True when it exists.
bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The kernel's notices of changes anywhere below some folders (inotify, each folder and those made later
// in it watched): a test waits on them between looks at what a program writes, instead of looking again
// and again.
//
//   ChangeNotices notices({home});
//   while (!written()) notices.wait(std::chrono::seconds(1));
class ChangeNotices {
  public:
    explicit ChangeNotices(const std::vector<std::filesystem::path>& roots);
    // Returns once a file or folder below the roots changed since the last call, or after `limit`.
    void wait(std::chrono::milliseconds limit);

  private:
    void watch_tree(const std::filesystem::path& given);

    core::UniqueFd notices_;
    std::vector<std::pair<int, std::filesystem::path>> watched_;
};

} // namespace test_support
