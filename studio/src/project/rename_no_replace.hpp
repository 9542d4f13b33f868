#pragma once

#include <filesystem>
#include <system_error>

namespace studio::project {

// Renames `from` to `to` unless something already exists at `to`; the check and the rename are one
// step of the system (renameat2 with RENAME_NOREPLACE), so an item that appears in between survives.
// Gives EEXIST in that case.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace studio::project
