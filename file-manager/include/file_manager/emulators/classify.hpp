#pragma once

// What a file is for the run flow, from its name's extension and its first bytes only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace file_manager::emulators {

struct FileKind {
    enum class Variant : std::uint8_t {
        C64Program = 0,    // PRG loading at $0801
        Mega65Program = 1, // PRG loading at $2001
        OtherProgram = 2,  // PRG with any other load address
        AmigaExecutable = 3,
        C64Image = 4, // d64, d71, g64, t64, tap
        C64Cartridge = 5,
        SidTune = 6,
        D81Image = 7,
        AdfImage = 8,
        HdfImage = 9,
    };
    Variant variant = Variant::C64Program;
    std::uint16_t load_address = 0; // meaningful for OtherProgram only

    friend bool operator==(const FileKind&, const FileKind&) = default;
};

// `name` may be a file name or a path; `head` is the start of the file (8 KiB is plenty).
std::optional<FileKind> classify(std::string_view name, std::span<const std::uint8_t> head);

// The extension of a name with its ASCII letters lower-cased; empty when there is none or it is not UTF-8.
std::string lower_extension(std::string_view name);

} // namespace file_manager::emulators
