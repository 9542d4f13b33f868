#pragma once

#include <filesystem>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

namespace studio::project {

// Trims characters with the Unicode White_Space property from both ends of UTF-8 text.
std::string_view trim_space(std::string_view text);

// A path as display text: bytes that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether the bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

// The path's components the way paths compare: "/" for the root, a leading "." kept, every other "."
// and every empty piece dropped ("a//b", "a/./b" and "a/b/" all give a, b).
std::vector<std::string> components(const std::filesystem::path& path);

// Joins components made by `components` back into a path.
std::filesystem::path from_components(const std::vector<std::string>& parts);

// Equal as paths: component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The last component when it is a plain name (not the root, ".", or "..").
std::optional<std::string> file_name(const std::filesystem::path& path);

// The path without its last component; none for the root and the empty path.
std::optional<std::filesystem::path> parent(const std::filesystem::path& path);

} // namespace studio::project
