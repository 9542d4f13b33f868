#pragma once

// Path arithmetic on raw path bytes, the way the helper joins and climbs paths.

#include <optional>
#include <string>
#include <string_view>

namespace editor::fs_agent::path_text {

// `folder` joined with `name`: no separator is added after an empty folder or a trailing "/".
std::string join(std::string_view folder, std::string_view name);

// The path without its last component: "/a/b" gives "/a", "/a" gives "/", "a" gives "" and
// "/" or "" give nothing.
std::optional<std::string> parent(std::string_view path);

// The last component, ignoring trailing separators; nothing for "/" or "".
std::optional<std::string> file_name(std::string_view path);

} // namespace editor::fs_agent::path_text
