/*
 * Builds a text description of one GEOS file on a disk image. The entry list already held in
 * memory settles whether the name exists and whether a GEOS lookup can succeed; only then is the
 * image opened again, read-only, and parsed to get the file's details and dump. An empty optional
 * means the entry is not a GEOS file.
 */
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/image.hpp>
#include <disk/cbm/image_service.hpp>

#include <algorithm>

namespace disk::cbm {

std::expected<std::optional<std::string>, Error> Image::geos_description(std::span<const std::uint8_t> raw_name) const {
    const auto found = std::ranges::find_if(
        entries, [&](const ImageEntry& entry) { return std::ranges::equal(entry.raw_name, raw_name); });
    if (found == entries.end())
        return std::unexpected(Error::file_missing({raw_name.begin(), raw_name.end()}));
    // A linear entry cannot have a GEOS scheme, so this answers without touching the image file.
    if (found->linear)
        return std::nullopt;
    const auto unreadable = [&](const IoError& error) {
        return std::unexpected(Error::invalid_image(path, error.text));
    };
    auto bytes = image::Image::open_read_only(path);
    if (!bytes)
        return unreadable(bytes.error());
    auto disk = Disk::from_image(format == Format::D81 ? DiskFormat::d81 : DiskFormat::d64, std::move(*bytes));
    if (!disk)
        return unreadable(disk.error());
    auto entry = disk->find_directory_entry(raw_name);
    if (!entry)
        return unreadable(entry.error());
    // Other non-linear schemes exist too, and they get the same empty answer.
    if (entry->scheme != Scheme::GEOSSequential && entry->scheme != Scheme::GEOSVLIR)
        return std::nullopt;
    auto file = disk->open_file_from_entry(*entry);
    if (!file)
        return unreadable(file.error());
    std::string text;
    if (auto described = (*file)->details(text, false); !described)
        return unreadable(described.error());
    text += '\n';
    if (auto dumped = (*file)->dump(text); !dumped)
        return unreadable(dumped.error());
    return text;
}

} // namespace disk::cbm
