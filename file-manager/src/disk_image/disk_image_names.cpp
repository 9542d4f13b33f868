/*
 * Converts between host file names, CBM names and the hex form used in entry identities.
 * split_import separates a name from its file type, and cbm_key encodes the name part into the
 * bytes stored on the disk. same_cbm_name then compares those bytes, so two spellings of one disk
 * name match.
 */
#include <file_manager/disk_image/disk_image_provider.hpp>

#include <core/utf8.hpp>
#include <disk/cbm/build.hpp>

namespace file_manager::disk_image {
namespace {

// Changes only A to Z, regardless of locale; other bytes pass through.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::optional<disk::cbm::FileType> type_letter(char c) {
    switch (ascii_lower(c)) {
    case 'p':
        return disk::cbm::FileType::Prg;
    case 's':
        return disk::cbm::FileType::Seq;
    case 'u':
        return disk::cbm::FileType::Usr;
    default:
        return std::nullopt;
    }
}

std::optional<disk::cbm::FileType> type_extension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        c = ascii_lower(c);
    }
    if (lower == "prg") {
        return disk::cbm::FileType::Prg;
    }
    if (lower == "seq") {
        return disk::cbm::FileType::Seq;
    }
    if (lower == "usr") {
        return disk::cbm::FileType::Usr;
    }
    return std::nullopt;
}

} // namespace

// Writes two capital digits per byte, high half first: 0xA5 gives "A5". decode_hex reverses it.
std::string encode_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

// Accepts both letter cases. An odd length or any other character fails the whole text, while
// empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

// Tries a type suffix first and an extension second: "GAME,P" and "game.prg" both yield Prg, with
// the names "GAME" and "game". When neither is recognised, the full name comes back without a
// type.
SplitName split_import(std::string_view name) {
    const std::size_t comma = name.rfind(',');
    // Exactly one character must follow the comma: in "GAME,P" the comma is at 4 and the size is
    // 6.
    if (comma != std::string_view::npos && comma + 2 == name.size()) {
        if (auto type = type_letter(name[comma + 1])) {
            return {std::string(name.substr(0, comma)), type};
        }
    }
    // The extension of the last path component; a name whose only dot leads has none.
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view file = name.substr(base);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && file != "..") {
        if (auto type = type_extension(file.substr(dot + 1))) {
            return {std::string(file.substr(0, dot)), type};
        }
    }
    return {std::string(name), std::nullopt};
}

// Uses the comma form, which split_import takes apart again into the same name and type.
std::string named_with_type(std::string_view name, disk::cbm::FileType file_type) {
    switch (file_type) {
    case disk::cbm::FileType::Prg:
        return std::string(name) + ",P";
    case disk::cbm::FileType::Seq:
        return std::string(name) + ",S";
    case disk::cbm::FileType::Usr:
        return std::string(name) + ",U";
    }
    return std::string(name);
}

// The type is dropped before encoding, so "game.prg" and "game.seq" share a key. Text that is not
// valid UTF-8 or cannot be encoded has none.
std::optional<std::vector<std::uint8_t>> cbm_key(std::string_view name) {
    if (!core::utf8::is_valid(name)) {
        return std::nullopt;
    }
    auto encoded = disk::cbm::encode_name(split_import(name).name);
    if (!encoded) {
        return std::nullopt;
    }
    return *encoded;
}

bool same_cbm_name(std::string_view a, std::string_view b) {
    const auto key_a = cbm_key(a);
    const auto key_b = cbm_key(b);
    if (key_a && key_b) {
        return *key_a == *key_b;
    }
    // Without a key on both sides, only identical text counts as equal.
    return a == b;
}

} // namespace file_manager::disk_image
