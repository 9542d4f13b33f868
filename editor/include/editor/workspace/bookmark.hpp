#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::workspace {

using BookmarkId = std::uint64_t;
using RootId = std::uint64_t;

enum class RelPathError { Absolute, EscapesRoot, Empty, VolumePrefix };

// "path is absolute", "path escapes its root", "path is empty", "path carries a volume prefix".
std::string_view text(RelPathError error);

// A relative path of plain name components only (no root, ".", or ".."), never empty.
class RelPath {
  public:
    // Drops "." components; refuses a root, a "..", or a path with no name left.
    static std::expected<RelPath, RelPathError> make(const std::filesystem::path& path);
    // The path relative to `root`, when it lies inside it (a path equal to the root is `Empty`).
    static std::expected<RelPath, RelPathError> relativize(const std::filesystem::path& root,
                                                           const std::filesystem::path& path);

    const std::vector<std::string>& parts() const { return parts_; }
    std::filesystem::path path() const;

    bool operator==(const RelPath&) const = default;

  private:
    explicit RelPath(std::vector<std::string> parts) : parts_(std::move(parts)) {}
    std::vector<std::string> parts_;
};

struct InRoot {
    RootId root;
    RelPath rel;
    bool operator==(const InRoot&) const = default;
};

struct External {
    std::filesystem::path path;                   // absolute, any bytes
    bool operator==(const External& other) const; // component by component
};

// `InRoot` or `External`; External is listed first only so that an empty bookmark can be made.
using BookmarkTarget = std::variant<External, InRoot>;

enum class BookmarkKind { File, Folder };

struct Bookmark {
    BookmarkId id = 0;
    BookmarkTarget target;
    BookmarkKind kind = BookmarkKind::File;
    std::optional<std::string> label; // an explicit display label; the program's own pins have none

    bool operator==(const Bookmark&) const = default;
};

// The path's components as paths compare them: "/" for the root, a leading "." kept, other "." and
// empty pieces dropped.
std::vector<std::string> path_components(const std::filesystem::path& path);

} // namespace editor::workspace
