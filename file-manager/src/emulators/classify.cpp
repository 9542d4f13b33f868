/*
 * Sorts a file into a kind of emulator content by its extension and its first bytes. Disk and tape
 * images are recognised by extension alone, cartridges and SID tunes also need a matching
 * signature, and a .prg is judged by its load address. The Amiga hunk header is tried last, for
 * names that no extension rule has claimed. An empty result means the file wasn't recognised.
 */
#include <file_manager/emulators/classify.hpp>

#include <core/utf8.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>

namespace file_manager::emulators {

namespace {

// The size test comes first, so a head shorter than four bytes simply doesn't match.
bool head_starts_with(std::span<const std::uint8_t> head, std::array<std::uint8_t, 4> prefix) {
    return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
}

constexpr std::array<std::uint8_t, 4> hunk_header = {0x00, 0x00, 0x03, 0xF3};
constexpr std::array<std::uint8_t, 4> cartridge_signature = {'C', '6', '4', ' '};
constexpr std::array<std::uint8_t, 4> psid = {'P', 'S', 'I', 'D'};
constexpr std::array<std::uint8_t, 4> rsid = {'R', 'S', 'I', 'D'};

FileKind kind_of(FileKind::Variant variant) {
    return FileKind{variant, 0};
}

} // namespace

// "Game.D64" gives "d64". A name without an extension, one ending in a bare dot, or an extension
// that isn't valid UTF-8 gives an empty string, which matches none of the extensions in classify.
std::string lower_extension(std::string_view name) {
    const std::string extension = std::filesystem::path(name).extension().string();
    if (extension.size() < 2 || !core::utf8::is_valid(extension))
        return {};
    std::string lowered = extension.substr(1);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::optional<FileKind> classify(std::string_view name, std::span<const std::uint8_t> head) {
    using V = FileKind::Variant;
    const std::string extension = lower_extension(name);
    if (extension == "prg") {
        // A load address alone is no program: it takes at least one byte after it.
        if (head.size() < 3)
            return std::nullopt;
        // The load address is stored low byte first: the bytes 01 08 give 0x01 | 0x08 << 8 =
        // 0x0801.
        const auto address = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
        if (address == 0x0801)
            return kind_of(V::C64Program);
        if (address == 0x2001)
            return kind_of(V::Mega65Program);
        return FileKind{V::OtherProgram, address};
    }
    if (extension == "d64" || extension == "d71" || extension == "g64" || extension == "t64" || extension == "tap")
        return kind_of(V::C64Image);
    if (extension == "d81")
        return kind_of(V::D81Image);
    if (extension == "adf")
        return kind_of(V::AdfImage);
    if (extension == "hdf")
        return kind_of(V::HdfImage);
    if (extension == "crt") {
        if (head_starts_with(head, cartridge_signature))
            return kind_of(V::C64Cartridge);
        // A .crt without the signature ends here and isn't tried as an Amiga executable; .sid
        // works the same way.
        return std::nullopt;
    }
    if (extension == "sid") {
        if (head_starts_with(head, psid) || head_starts_with(head, rsid))
            return kind_of(V::SidTune);
        return std::nullopt;
    }
    if (head_starts_with(head, hunk_header))
        return kind_of(V::AmigaExecutable);
    return std::nullopt;
}

} // namespace file_manager::emulators
