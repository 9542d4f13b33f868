#pragma once

#include <core/atomic_file.hpp>
#include <disk/cbm/disk_error.hpp>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace disk::cbm {

enum class Replace : bool { No, Yes };

// A new file in a given folder, named prefix + six random letters or digits + suffix, removed
// again when dropped unless it was published under its final name.
class StagingFile {
  public:
    static Result<StagingFile> create(const std::filesystem::path& folder, std::string_view prefix,
                                      std::string_view suffix);

    const std::filesystem::path& path() const { return file_.path(); }
    int fd() const { return file_.fd(); }
    // Appends the bytes at the file's current offset.
    Status write(std::span<const std::uint8_t> bytes);
    // Forces the content to stable storage, then renames onto `destination` (atomically replacing it,
    // or failing with AlreadyExists when it exists and `replace` is No).
    Status publish(const std::filesystem::path& destination, Replace replace);

  private:
    explicit StagingFile(core::TemporaryFile file) : file_(std::move(file)) {}
    core::TemporaryFile file_;
};

Result<StagingFile> staging_file(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix);

} // namespace disk::cbm
