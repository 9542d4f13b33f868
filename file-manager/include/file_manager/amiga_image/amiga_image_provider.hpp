/*
 * Presents the folders of a disk image as provider locations and entries. The class declares no
 * fields of its own, so what a call works on has to come from the ids passed in. Browsing starts
 * from the static location(), which takes the image's path, and goes on with ids through list(),
 * child_location() and parent_location().
 */
#pragma once

// The folders inside Amiga disk images (ADF, HDF, hardfile), read only: "amiga-image".

#include <file_manager/sources/provider.hpp>

#include <filesystem>

namespace file_manager {

inline constexpr std::string_view amiga_image_provider_id = "amiga-image";

class AmigaImageProvider final : public Provider {
  public:
    ProviderId id() const override { return ProviderId::make(amiga_image_provider_id); }
    // Succeeds with an empty list instead of failing: no image is known here until a caller hands
    // its path to location().
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{}; }
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    Result<Location> open_location(const EntryId& entry) const override;
    // The inner optional keeps "no parent" apart from a failed lookup, so callers must test both
    // layers.
    Result<std::optional<Location>> parent_location(const LocationId& location) const override;
    Result<Entry> create_directory(const LocationId& location, std::string_view name) const override;
    Result<Entry> create_file(const LocationId& location, std::string_view name) const override;
    Result<Entry> rename(const EntryId& entry, std::string_view new_name) const override;
    Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const override;
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                              std::string_view name) const override;

    // The place a user lands on when opening the image file.
    static Result<Location> location(const std::filesystem::path& path);
};

} // namespace file_manager
