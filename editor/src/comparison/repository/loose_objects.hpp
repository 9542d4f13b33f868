#pragma once

// Blobs read straight from a repository's object folders where git stores them one file each ("loose"),
// which spares a round trip through git for each. Anything else (packed, damaged, another kind of object)
// is left to git, so these reads only ever speed up an answer git would give.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor::comparison::plumbing {

class LooseObjects {
  public:
    // Asks git in `root` where its objects are; none when git cannot tell or the repository names its
    // objects by anything but SHA-1.
    static std::optional<LooseObjects> locate(const std::string& root);
    // The folders are searched in order: the repository's own, then those it borrows from.
    explicit LooseObjects(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // Whether `object` is a full SHA-1 id with a loose file in one of the folders (a look at the folder,
    // nothing read).
    bool holds(std::string_view object) const;
    // The content of the loose blob `object` when it inflates to exactly `size` bytes behind a blob
    // header, as git's own check of the object said; none otherwise.
    std::optional<std::string> blob(std::string_view object, std::uint64_t size) const;

    const std::vector<std::string>& folders() const { return folders_; }

  private:
    std::vector<std::string> folders_;
};

// Whether `object` is 40 lowercase hexadecimal digits.
bool is_sha1_hex(std::string_view object);
// The content behind a "blob <size>" header in a zlib stream holding exactly that and nothing after it.
std::optional<std::string> inflate_blob(std::string_view compressed, std::uint64_t size);

} // namespace editor::comparison::plumbing
