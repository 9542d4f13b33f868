#pragma once

#include <filesystem>

// The terminals' scratch folders this process made and has not removed yet. A folder goes when its shell has
// gone, which a reaper thread may still be waiting for when the program ends; the folders still listed then
// go as the program exits normally.
namespace term::scratch_folders {

// Lists a folder just made.
void keep(const std::filesystem::path& folder);
// Removes a listed folder with everything in it (errors ignored) and forgets it; a second call does nothing.
void remove(const std::filesystem::path& folder);

} // namespace term::scratch_folders
