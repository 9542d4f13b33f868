#include <studio/project/text.hpp>
#include <core/path_components.hpp>

#include <core/utf8.hpp>

#include <cstdint>

namespace studio::project {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes one UTF-8 sequence at `at`; gives its length, or 0 when the bytes there are not valid UTF-8.
std::size_t decode(std::string_view text, std::size_t at, char32_t& out) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return length;
}

} // namespace

std::string_view trim_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const std::size_t length = decode(text, begin, c);
        if (length == 0 || !is_white_space(c))
            break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t c = 0;
        const std::size_t length = decode(text, start, c);
        if (length != end - start || !is_white_space(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_utf8(std::string_view bytes) { return core::utf8::is_valid(bytes); }

std::string path_text(const std::filesystem::path& path) { return core::utf8::to_lossy(path.native()); }

std::vector<std::string> components(const std::filesystem::path& path) { return core::path_components(path); }

std::filesystem::path from_components(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (part == "/") {
            text.assign(1, '/');
            continue;
        }
        if (!text.empty() && text.back() != '/')
            text += '/';
        text += part;
    }
    return std::filesystem::path(text);
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return components(a) == components(b);
}

std::optional<std::string> file_name(const std::filesystem::path& path) {
    const std::vector<std::string> parts = components(path);
    if (parts.empty())
        return std::nullopt;
    const std::string& last = parts.back();
    if (last == "/" || last == "." || last == "..")
        return std::nullopt;
    return last;
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& path) {
    std::vector<std::string> parts = components(path);
    if (parts.empty() || parts.back() == "/")
        return std::nullopt;
    parts.pop_back();
    return from_components(parts);
}

} // namespace studio::project
