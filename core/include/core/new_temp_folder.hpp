#pragma once

// The system's temporary folder and a new private folder in it, in a header of its own that needs nothing
// but the standard library and POSIX: every test program's main makes its private data folder with it,
// also in the toolkit's test binary, which links no core.

#include <cerrno>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace core::temp {

// The system's temporary folder: $TMPDIR when it is set and not empty, else /tmp.
inline std::filesystem::path system_folder() {
    const char* value = std::getenv("TMPDIR");
    if (value != nullptr && *value != '\0') {
        return value;
    }
    return "/tmp";
}

// A new private folder "<base>/<prefix>" and six random characters, kept until the caller removes it;
// the error number when none could be made.
inline std::expected<std::filesystem::path, int> new_folder(std::string_view prefix,
                                                            const std::filesystem::path& base = system_folder()) {
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected(errno);
    }
    return std::filesystem::path(std::move(pattern));
}

} // namespace core::temp
