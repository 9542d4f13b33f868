/*
 * Turns stored file names into text for display, for the host file system and for messages, and
 * plain text back into PETSCII bytes.
 */
#include <disk/cbm/names.hpp>

#include <core/quoting.hpp>

namespace disk::cbm {

std::string display_petscii(const Petscii& name) {
    std::string text = name.to_string();
    // Byte 0xA0 decodes to a non-breaking space, two bytes in UTF-8. Only those at the end are
    // cut.
    static constexpr std::string_view nbsp = "\xC2\xA0";
    while (text.size() >= 2 && std::string_view(text).substr(text.size() - 2) == nbsp)
        text.resize(text.size() - 2);
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

std::string host_name(std::string_view display, std::span<const std::uint8_t> raw_name) {
    std::string out = core::quoting::escaped(display, core::quoting::percent_name);
    // These names cannot be used for a host file, so the raw bytes are escaped instead.
    if (display.empty() || out == "." || out == "..")
        return core::quoting::escaped({reinterpret_cast<const char*>(raw_name.data()), raw_name.size()},
                                      core::quoting::percent_all);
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
        // Letters are uppercase by now, so "abc" gives 41 42 43, while "{" or a non-ASCII
        // character gives no result.
        if (byte < 0x20 || byte > 0x5F)
            return std::nullopt;
        bytes.push_back(byte);
    }
    return Petscii::from_bytes(bytes);
}

} // namespace disk::cbm
