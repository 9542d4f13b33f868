/*
 * Presents a Commodore disk image through the same Provider interface as other sources, so
 * listing, reading and changing go through common Location and Entry values. A caller starts from
 * `location` with the path of an image file, then passes the resulting ids back into the other
 * calls. The class holds no data members, so whatever a call needs must come from its arguments or
 * the image itself. The `disk_image` functions convert names, bytes and errors between the two
 * sides.
 */
#pragma once

// The inside of one D64 or D81 image as a folder: "cbm-image". Every call opens the image anew; every
// change is one staged, validated replacement of the image file.

#include <file_manager/sources/provider.hpp>

#include <disk/cbm/image_service.hpp>
#include <disk/cbm/service_error.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_manager {

inline constexpr std::string_view cbm_image_provider_id = "cbm-image";

class DiskImageProvider final : public Provider {
  public:
    ProviderId id() const override { return ProviderId::make(cbm_image_provider_id); }
    // An empty list is a success, not an error: no image can be discovered without a path.
    Result<std::vector<Location>> root_locations() const override { return std::vector<Location>{}; }
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    Result<Location> open_location(const EntryId& entry) const override;
    // The optional inside the Result keeps "no parent" apart from a failed lookup.
    Result<std::optional<Location>> parent_location(const LocationId& location) const override;
    Result<Entry> create_directory(const LocationId& location, std::string_view name) const override;
    Result<Entry> create_file(const LocationId& location, std::string_view name) const override;
    Result<Entry> rename(const EntryId& entry, std::string_view new_name) const override;
    // The two flags are adjacent bools, so the compiler accepts them swapped; `permanent` comes
    // first.
    Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const override;
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const override;
    Result<std::optional<std::string>> geos_description(const EntryId& entry) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                              std::string_view name) const override;

    static Result<Location> location(const std::filesystem::path& path);
    Result<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> checked_entry(const EntryId& entry) const;
};

namespace disk_image {

std::string encode_hex(std::span<const std::uint8_t> bytes);
// An empty optional differs from an empty vector, so test the optional before using the bytes.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text);
Entry image_entry(const LocationId& location, const disk::cbm::ImageEntry& entry);
ProviderError disk_error(const disk::cbm::Error& error);
// Save errno in a local before building `text`: arguments are evaluated in unspecified order, and
// an allocation may change errno.
ProviderError io_error(int errno_value, std::string text);

struct SplitName {
    std::string name;
    std::optional<disk::cbm::FileType> file_type;
    friend bool operator==(const SplitName&, const SplitName&) = default;
};
SplitName split_import(std::string_view name);
std::string named_with_type(std::string_view name, disk::cbm::FileType file_type);
std::optional<std::vector<std::uint8_t>> cbm_key(std::string_view name);
bool same_cbm_name(std::string_view a, std::string_view b);

} // namespace disk_image
} // namespace file_manager
