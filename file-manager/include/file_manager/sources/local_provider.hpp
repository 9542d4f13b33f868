#pragma once

// The local file system under the id "local". Location ids hold the folder's absolute path bytes, entry
// ids the entry's absolute path bytes. Creating and renaming never replace an existing name.

#include <file_manager/sources/provider.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace file_manager {

inline constexpr std::string_view local_provider_id = "local";

enum class NewImageFormat : std::uint8_t { D64 = 0, D81 = 1, Adf = 2 };

// A field of a new image that making it would refuse, and why, in the words the making would use.
enum class NewImageField : std::uint8_t { FileName, DiskName, DiskId };
struct NewImageRefusal {
    NewImageField field = NewImageField::FileName;
    std::string reason;
    friend bool operator==(const NewImageRefusal&, const NewImageRefusal&) = default;
};
// Checks the typed names before anything is made: the file name's extension, then the disk name and, for the
// Commodore formats, the disk ID. None when making the image may go ahead.
std::optional<NewImageRefusal> new_image_refusal(std::string_view file_name, NewImageFormat format,
                                                 std::string_view disk_name, std::string_view disk_id);

class LocalProvider final : public Provider {
  public:
    LocalProvider() = default;
    static LocalProvider make_default() { return LocalProvider(); }

    ProviderId id() const override { return ProviderId::make(local_provider_id); }
    Result<std::vector<Location>> root_locations() const override;
    Result<Location> describe_location(const LocationId& location) const override;
    Result<std::vector<Entry>> list(const LocationId& location) const override;
    Result<Location> child_location(const EntryId& entry) const override;
    Result<Location> open_location(const EntryId& entry) const override;
    Result<std::optional<Location>> parent_location(const LocationId& location) const override;
    Result<Entry> create_directory(const LocationId& location, std::string_view name) const override;
    Result<Entry> create_file(const LocationId& location, std::string_view name) const override;
    Result<Entry> rename(const EntryId& entry, std::string_view new_name) const override;
    Result<DeleteOutcome> remove(const EntryId& entry, bool permanent, bool recursive) const override;
    Result<std::unique_ptr<ByteReader>> open_read(const EntryId& entry) const override;
    Result<ExclusiveFile> create_file_exclusive(const LocationId& location, std::string_view name) const override;
    Result<Entry> move_within(const EntryId& entry, const LocationId& destination,
                              std::string_view name) const override;
    std::optional<std::filesystem::path> local_path(const EntryId& entry) const override;

    // Path operations that work without the interface.
    static Result<Location> location(const std::filesystem::path& path);
    static Location location_unchecked(const std::filesystem::path& path, LocationKind kind);
    static Result<LocationKind> path_location_kind(const std::filesystem::path& path);
    Result<LocationKind> location_kind(const LocationId& location) const;
    Result<std::pair<LocationKind, std::string>> location_context(const LocationId& location) const;
    Result<std::optional<std::filesystem::path>> remote_mount_root(const LocationId& location) const;
    Result<std::optional<std::filesystem::path>> remote_mount_root(const Location& location) const {
        return remote_mount_root(location.id);
    }
    Result<std::filesystem::path> destination(const LocationId& location, std::string_view name) const;
    static Result<Entry> entry(const LocationId& location, const std::filesystem::path& path);

    // A new, empty disk image in a local folder; never replaces anything.
    Result<Entry> create_image(const LocationId& location, std::string_view file_name, NewImageFormat format,
                               std::string_view disk_name, std::string_view disk_id, bool ffs) const;
    Result<Entry> create_image(const Location& location, std::string_view file_name, NewImageFormat format,
                               std::string_view disk_name, std::string_view disk_id, bool ffs) const {
        return create_image(location.id, file_name, format, disk_name, disk_id, ffs);
    }
};

LocationId local_location_id(const std::filesystem::path& path);
std::filesystem::path path_of(const LocationId& location);
std::filesystem::path path_of(const EntryId& entry);

Result<std::string> validate_name(std::string_view name);
ProviderError provider_error(std::error_code code);
ProviderError provider_error_from_errno(int code);
Status rename_without_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// "d64" or "d81", any ASCII case, exactly three letters.
bool is_cbm_image_path(const std::filesystem::path& path);
// Makes the path absolute against the working folder without resolving links or "..".
Result<std::filesystem::path> absolute_path(const std::filesystem::path& path);

namespace amiga_disk {
bool supports_path(const std::filesystem::path& path);
} // namespace amiga_disk

} // namespace file_manager
