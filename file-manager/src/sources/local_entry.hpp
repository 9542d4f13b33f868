#pragma once

#include <file_manager/sources/provider.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <time.h>

namespace file_manager {

// What a listing row shows of a local item's own metadata (links not followed).
struct LocalFacts {
    mode_t mode = 0;
    std::uint64_t size = 0;
    timespec modified{};
};
LocalFacts local_facts(const struct stat& info);

// The kind of row an item of this name and mode makes.
EntryKind local_kind(std::string_view name, mode_t mode);

// The name a row shows for raw name bytes: the bytes themselves when they are UTF-8 (`shown_as_is`), else
// with every broken sequence replaced.
bool shown_as_is(std::string_view name);
std::string shown_name(std::string_view name);

// The listing row of a local item from its whole path, its raw and shown names and its facts.
Entry local_entry_from_facts(const LocationId& location, std::string path, std::string_view name, std::string shown,
                             EntryKind kind, const LocalFacts& facts);

// The listing row of a local item from its own metadata (links not followed).
Entry local_entry_from_stat(const LocationId& location, const std::filesystem::path& path, const struct stat& info);
// The same for an item of a listed folder: its whole path and its name (the path's last component).
Entry local_entry_from_stat(const LocationId& location, std::string path, std::string_view name,
                            const struct stat& info);

// Whether a file of this name is a disk image the file manager opens (Commodore D64 and D81, Amiga ADF,
// HDF and hardfile), by its extension in any case.
bool is_disk_image_name(std::string_view name);

} // namespace file_manager
