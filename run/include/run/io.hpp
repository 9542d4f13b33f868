#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// Small file helpers with the system's error texts.
namespace run::io {

// The system's description of an error with its number, e.g. "No such file or directory (os error 2)".
std::string error_text(const std::error_code& error);
std::error_code last_error();

// The whole file's bytes.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Why a file could not be read as text; message() is the system's description, or the one for bytes that are
// not UTF-8.
struct ReadError {
    enum class Kind : std::uint8_t { System, NotUtf8 };
    Kind kind = Kind::System;
    std::error_code code; // System
    std::string message() const;
    bool operator==(const ReadError&) const = default;
};

// The whole file as UTF-8 text; bytes that are not UTF-8 give an error of their own.
std::expected<std::string, ReadError> read_text(const std::filesystem::path& path);

} // namespace run::io
