#pragma once

// Whether one local item is, or lies inside, another, decided by device and inode up the real chain of
// folders (so a folder reached through a link is recognised), never by comparing path bytes. Every
// doubt is answered with an error, so callers refuse rather than guess.

#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>

#include <filesystem>
#include <optional>

namespace file_manager::copying {

// True when `item` is `container` or lies somewhere below it.
Result<bool> lies_within(const std::filesystem::path& item, const std::filesystem::path& container);

// True when walking up from `start` through its parents reaches `target`. A failing parent lookup, or a
// chain that does not end, is an error.
Result<bool> place_within(const ProviderRouter& router, LocationId start, const LocationId& target);

// The local file that holds a place: the folder itself for the local provider, the image file for a
// place inside a disk image; none for places on a machine.
std::optional<std::filesystem::path> local_anchor(const ProviderRouter& router, const LocationId& location);
std::optional<std::filesystem::path> local_anchor(const ProviderRouter& router, const EntryId& entry);

} // namespace file_manager::copying
