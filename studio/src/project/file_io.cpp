/*
 * Wraps the core file helpers for project files, fixing the size limit and the link and mode
 * options, and turns failures into std::error_code.
 */
#include "project/file_io.hpp"

#include <core/atomic_file.hpp>
#include <core/config/settings_file.hpp>
#include <core/read_file.hpp>

#include <sys/stat.h>

namespace studio::project {
namespace fs = std::filesystem;

bool metadata_readable(const fs::path& path) {
    struct stat info {};
    // A link whose target is gone counts as unreadable, since stat looks at the target.
    return ::stat(path.c_str(), &info) == 0;
}

std::expected<std::string, std::error_code> read_whole_file(const fs::path& path) {
    return core::read_regular_file(path, core::config::settings_size_limit);
}

std::error_code replace_file(const fs::path& path, std::string_view bytes) {
    core::WriteOptions options;
    options.links = core::Links::Follow;
    options.keep_mode = true;
    auto written = core::write_file_atomically(path, bytes, options);
    if (!written) {
        const int code = written.error().code;
        // An error_code holding 0 would read as success, so a failure without a system code
        // becomes io_error.
        return code ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
    }
    return {};
}

} // namespace studio::project
