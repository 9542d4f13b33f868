#pragma once

#include <disk/cbm/disk_error.hpp>
#include <filesystem>
#include <string_view>

namespace disk::cbm {

enum class Replace : bool { No, Yes };

// A new file in a given folder, named prefix + six random letters or digits + suffix, removed
// again when dropped unless it was published under its final name.
class StagingFile {
  public:
    static Result<StagingFile> create(const std::filesystem::path& folder, std::string_view prefix,
                                      std::string_view suffix);
    StagingFile(StagingFile&& other) noexcept;
    StagingFile& operator=(StagingFile&&) = delete;
    ~StagingFile();

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Forces the content to stable storage, then renames onto `destination` (atomically replacing it,
    // or failing with AlreadyExists when it exists and `replace` is No), then syncs the folder.
    Status publish(const std::filesystem::path& destination, Replace replace);

  private:
    StagingFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
    bool published_ = false;
};

Result<StagingFile> staging_file(const std::filesystem::path& folder, std::string_view prefix,
                                 std::string_view suffix);

// Opens the file, forces it to stable storage and closes it.
Status sync_file(const std::filesystem::path& path);

} // namespace disk::cbm
