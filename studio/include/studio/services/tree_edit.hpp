#pragma once

// What the Explorer keeps while the user names an entry in place or drags one onto a folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace studio::services::tree_ops {

enum class TreeEditKind : std::uint8_t { Rename = 0, NewFile = 1, NewFolder = 2 };

// The one inline name field of the Explorer (widget "studio-tree-edit").
struct TreeEdit {
    TreeEditKind kind = TreeEditKind::NewFile;
    std::filesystem::path path; // the entry renamed, or the folder the new item goes into
    std::string text;
    std::optional<std::string> error;
};

inline constexpr const char* kTreeEditId = "studio-tree-edit";

// An Explorer entry being dragged, and the folder row it is over when that folder may take it.
struct TreeDrag {
    std::filesystem::path path;
    std::optional<std::filesystem::path> target;
};

} // namespace studio::services::tree_ops
