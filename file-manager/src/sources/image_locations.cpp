/*
 * Forwards to the location functions of the two image providers, so callers need not include
 * either provider's header.
 */
#include "image_locations.hpp"

#include <file_manager/amiga_image/amiga_image_provider.hpp>
#include <file_manager/disk_image/disk_image_provider.hpp>

namespace file_manager {

Result<Location> cbm_image_root(const std::filesystem::path& path) {
    return DiskImageProvider::location(path);
}
Result<Location> amiga_image_root(const std::filesystem::path& path) {
    return AmigaImageProvider::location(path);
}

} // namespace file_manager
