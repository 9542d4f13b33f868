#pragma once

#include <file_manager/sources/provider.hpp>

#include <filesystem>

namespace file_manager {

// The root folder of an image file, served by the image providers the router holds.
Result<Location> cbm_image_root(const std::filesystem::path& path);
Result<Location> amiga_image_root(const std::filesystem::path& path);

} // namespace file_manager
