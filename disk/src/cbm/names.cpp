#include <disk/cbm/names.hpp>

#include <core/quoting.hpp>

#include <fmt/format.h>

namespace disk::cbm {

std::string display_petscii(const Petscii& name) {
    std::string text = name.to_string();
    static constexpr std::string_view nbsp = "\xC2\xA0";
    while (text.size() >= 2 && std::string_view(text).substr(text.size() - 2) == nbsp)
        text.resize(text.size() - 2);
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

std::string host_name(std::string_view display, std::span<const std::uint8_t> raw_name) {
    std::string out;
    for (std::size_t i = 0; i < display.size(); ++i) {
        auto byte = static_cast<unsigned char>(display[i]);
        bool c1 = byte == 0xC2 && i + 1 < display.size() && static_cast<unsigned char>(display[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(display[i + 1]) <= 0x9F;
        if (byte == '%' || byte == '/' || byte < 0x20 || byte == 0x7F) {
            out += fmt::format("%{:02X}", byte);
        } else if (c1) {
            out += fmt::format("%{:02X}%{:02X}", byte, static_cast<unsigned char>(display[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (display.empty() || out == "." || out == "..") {
        out.clear();
        for (auto byte : raw_name)
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

std::string escaped_bytes(std::span<const std::uint8_t> bytes) {
    return core::quoting::escaped({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                  core::quoting::graphic_hex);
}

std::optional<Petscii> portable_petscii(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<unsigned char>(byte - 32);
        if (byte < 0x20 || byte > 0x5F)
            return std::nullopt;
        bytes.push_back(byte);
    }
    return Petscii::from_bytes(bytes);
}

} // namespace disk::cbm
