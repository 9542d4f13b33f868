#pragma once

#include <core/new_temp_folder.hpp>
#include <core/unique_fd.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Temporary files and folders. Everything made here is the user's alone (mode 0600 or 0700) and never
// takes over a name that is already there: the system's temporary folder is shared, and another user
// may have planted a folder or a link under a name we would use.
namespace core::temp {

// "<prefix><pid>-<n>": a name of this process's own, a new one for each n.
std::string process_name(std::string_view prefix, std::uint64_t n);

// Why no private folder was made: the last name tried and the error number of its failure.
struct NoFolder {
    std::filesystem::path tried;
    int code = 0;
};

// Makes a private folder under `base` named `process_name(prefix, n)`, n taken from `next`, trying
// further names while the one tried exists, at most `attempts` of them. It is not removed later.
std::expected<std::filesystem::path, NoFolder> make_private_folder(const std::filesystem::path& base,
                                                                   std::string_view prefix,
                                                                   std::atomic<std::uint64_t>& next, int attempts = 64);

// A file with no name in the system's temporary folder, open for reading and writing, gone when closed;
// the error number when the folder's file system cannot hold one.
std::expected<UniqueFd, int> anonymous_file();

// A new private folder in the system's temporary folder, "<prefix>" and six random characters, removed
// with everything in it when dropped.
class Folder {
  public:
    // The folder, or the error number of the failure.
    static std::expected<Folder, int> make(std::string_view prefix);

    Folder(Folder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

  private:
    explicit Folder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

} // namespace core::temp
