#pragma once

#include <core/debug_text.hpp>

#include <cstdint>
#include <disk/cbm/disk_error.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace disk::cbm {

// The disk-image service's failure, with the texts the user sees.
struct Error {
    enum Kind : std::uint8_t {
        InvalidDiskName,
        InvalidDiskId,
        InvalidFileName,
        DuplicateFileName,
        SourceNotFile,
        UnsupportedFormat,
        InvalidImage,
        FileMissing,
        NotStreamable,
        NoRoom,
        Failed,
        Io,
    };
    Kind kind = Failed;
    std::string reason; // InvalidDiskName, InvalidDiskId, InvalidFileName
    std::string name;   // InvalidFileName, DuplicateFileName, NotStreamable, NoRoom
    std::filesystem::path path;
    std::string message;   // InvalidImage, Failed
    std::string context;   // Failed, Io
    std::string kind_text; // NotStreamable
    std::vector<std::uint8_t> raw_name;
    std::optional<IoError> io;

    std::string to_string() const;

    static Error invalid_image(std::filesystem::path path, std::string message);
    static Error failed(std::string context, std::string message);
    static Error invalid_file_name(std::string reason, std::string name);
    static Error duplicate(std::string name);
    static Error file_missing(std::vector<std::uint8_t> raw_name);
    static Error source_not_file(std::filesystem::path path);
};

// The `Io` variant: a context and the I/O error's own text.
Error io_error(std::string context, IoError error);

using core::debug_quoted;
using core::path_text;

} // namespace disk::cbm
