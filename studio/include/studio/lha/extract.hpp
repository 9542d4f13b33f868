#pragma once

// LHA archives, extracted in-process: every member is decoded and checked (method, CRC, path) before the
// first file is written, so a bad archive leaves the destination untouched.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace studio::lha {

struct Error {
    enum class Kind { Read, Method, Crc, Escape, Write };
    Kind kind = Kind::Read;
    std::string detail;
    std::string text() const;
};

// The member paths written, in archive order.
std::expected<std::vector<std::string>, Error> extract(std::string_view archive,
                                                       const std::filesystem::path& destination);

} // namespace studio::lha
