#include "run/text.hpp"
#include <core/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace run::text {

namespace detail {

std::size_t decode_one(std::string_view bytes, char32_t& out) {
    if (bytes.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    return length;
}

// Length of the longest prefix that could start a valid sequence (at least 1): the "maximal subpart" to
// replace.
std::size_t invalid_length(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    std::size_t i = 1;
    for (; i < length && i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            break;
    }
    return i;
}

} // namespace detail

bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    // Walk the characters, remembering where the first and after the last non-blank ones are.
    std::size_t begin = std::string_view::npos, end = 0;
    const bool valid = for_each_char(text, [&](char32_t c, std::size_t at, std::size_t n) {
        if (is_white_space(c))
            return;
        if (begin == std::string_view::npos)
            begin = at;
        end = at + n;
    });
    if (!valid) {
        const auto ascii = std::string_view(" \t\n\v\f\r");
        const auto first = text.find_first_not_of(ascii);
        if (first == std::string_view::npos)
            return {};
        return text.substr(first, text.find_last_not_of(ascii) - first + 1);
    }
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    const auto trimmed = trim(*value);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

bool is_utf8(std::string_view bytes) {
    return for_each_char(bytes, [](char32_t, std::size_t, std::size_t) {});
}

std::string lossy(std::string_view bytes) { return core::utf8::to_lossy(bytes); }

std::string lossy_path(const std::filesystem::path& path) {
    return lossy(std::string_view(path.native()));
}

std::string lower(std::string_view text) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    return ascii_upper(a) == ascii_upper(b);
}

} // namespace run::text
