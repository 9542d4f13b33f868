#pragma once

// The one test every name a source lists passes before it becomes an entry: a name that could leave its
// folder or name the folder itself (empty, ".", "..", a "/" or a NUL inside) never reaches a path, on the
// source or on the local disk it may be copied to.

#include <cstddef>
#include <string_view>

namespace file_manager {

// The longest name a local folder takes (NAME_MAX).
inline constexpr std::size_t longest_host_name = 255;

// True when `name` can stand as one component of a path: not empty, not "." or "..", no "/" and no NUL,
// and at most `longest` bytes.
bool plain_listed_name(std::string_view name, std::size_t longest = longest_host_name);

} // namespace file_manager
