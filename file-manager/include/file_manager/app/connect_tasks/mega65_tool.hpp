#pragma once

#include <string>
#include <string_view>

namespace file_manager {

// Where mega65_ftp is on this computer when the set-up names none: the absolute entries of PATH, then
// /usr/local/bin; the empty text when it is nowhere. Relative entries are skipped, so the answer never
// depends on the current folder.
std::string default_mega65_tool();
std::string default_mega65_tool(std::string_view path_variable);

} // namespace file_manager
