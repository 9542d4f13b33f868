#pragma once

// Private scratch folders of read helpers: the client picks the path, the helper creates the
// folder when it first needs it, the client removes it after the helper has exited, and a
// sweep removes what earlier editor processes left behind.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace editor::fs_agent::scratch {

inline constexpr std::string_view environment_variable = "QVL_FS_HELPER_SCRATCH";
inline constexpr std::string_view name_prefix = "tamlore-editor-fs-";
inline constexpr std::chrono::seconds stale_age{604'800};

// The folder scratch folders live in: the user's own runtime folder when it is usable, else the
// system's temporary folder.
std::string base_folder();

// The scratch path for this process and number `n`; creates nothing.
std::string allocate(std::uint64_t n);
std::string allocate_in(const std::string& base, std::uint64_t n);

// Inside the helper: creates the folder named by the environment (mode 0700, parents included)
// and gives its path; nothing when the variable is unset, the folder cannot be made, or it
// exists but belongs to someone else.
std::optional<std::string> dir();

// Removes one scratch folder and everything in it, if it lies directly in the base folder and
// carries the prefix.
void remove(const std::string& path);
void remove_in(const std::string& path, const std::string& base);

// Removes scratch folders of processes that are gone, or that were not modified for more than
// seven days; never this process's own.
void sweep();
void sweep_in(const std::string& base, std::chrono::system_clock::time_point now);

} // namespace editor::fs_agent::scratch
