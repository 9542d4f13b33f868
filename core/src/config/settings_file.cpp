/*
 * Reads and writes the settings file as UTF-8 text. Reading treats a missing file as an empty
 * optional, so callers can tell "no settings yet" from a failure.
 */
#include <core/config/settings_file.hpp>
#include <core/read_file.hpp>

#include <core/utf8.hpp>

namespace core::config {

std::expected<std::optional<std::string>, std::string> read_settings_text(const std::filesystem::path& path,
                                                                          std::size_t max_bytes) {
    auto text = read_regular_file(path, max_bytes);
    if (!text) {
        if (text.error() == std::errc::no_such_file_or_directory) {
            return std::optional<std::string>();
        }
        return std::unexpected(text.error().message());
    }
    // Checked here, so the caller gets an error rather than malformed text.
    if (!utf8::is_valid(*text)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return std::optional<std::string>(std::move(*text));
}

std::expected<void, FileError> write_settings_text(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    // Following links first makes the write land on the file a link leads to, not on the link.
    // This fails for a file that does not exist yet, and then the path is used as given.
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
        target = path;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return std::unexpected(FileError{ec.message(), ec.value()});
    }
    const std::filesystem::path name = target.filename();
    // A path ending in a slash has an empty filename.
    if (name.empty() || name == "." || name == "..") {
        return std::unexpected(FileError{"config path has no file name", 0});
    }
    return write_file_atomically(folder / name, text);
}

} // namespace core::config
