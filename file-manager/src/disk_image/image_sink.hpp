#pragma once

#include <file_manager/sources/provider.hpp>

#include <disk/cbm/image_service.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace file_manager {

// Stages the written bytes beside the image; `finish` imports them through one validated change.
Result<std::unique_ptr<FileSink>> make_image_sink(const std::filesystem::path& image, std::string name,
                                                  disk::cbm::FileType file_type);

} // namespace file_manager
