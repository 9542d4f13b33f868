#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

// A text as error messages quote names: in double quotes, with backslash escapes for quotes,
// backslashes, line breaks, tabs and NUL, and \u{…} for other control characters. Broken UTF-8 shows
// as U+FFFD.
std::string debug_quoted(std::string_view text);

// A path as text for messages; bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

} // namespace core
