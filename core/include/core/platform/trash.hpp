#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace core::platform {

struct TrashError {
    // What kind of refusal it was, from GIO's error code: callers tell "no Trash here" apart.
    enum class Kind { Other, InvalidInput, Unsupported, NotFound, PermissionDenied };
    std::string message; // the system's text, or "path is not valid UTF-8"
    int code = 0;        // errno where one applies
    Kind kind = Kind::Other;
};

// Moves a file or folder (with everything in it) to the user's Trash (the freedesktop Trash, through
// GIO). A relative path is taken from the working folder.
std::expected<void, TrashError> trash_path(const std::filesystem::path& path);

// The path's own metadata must be readable (a dangling link is fine); then it goes to the Trash.
// Never removes anything for good.
std::expected<void, TrashError> delete_path(const std::filesystem::path& path);

} // namespace core::platform
