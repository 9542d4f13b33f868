#include <core/theme/hex.hpp>

#include <fmt/format.h>

namespace core::theme::hex {
namespace {

// Decodes one UTF-8 character at `i` (a stray byte counts as one character); gives its code point
// and length.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + length > s.size()) {
        return {b, 1};
    }
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    return {cp, length};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        auto [cp, n] = decode(s, 0);
        if (!is_white_space(cp)) {
            break;
        }
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        // Step back to the start of the last character.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) {
            --start;
        }
        auto [cp, n] = decode(s, start);
        if (start + n != s.size() || !is_white_space(cp)) {
            break;
        }
        s.remove_suffix(n);
    }
    return s;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string HexError::text() const {
    if (kind == Kind::BadDigit) {
        return fmt::format("'{}' is not a hex digit", digit);
    }
    return fmt::format("expected 3, 6 or 8 hex digits (like #2ee6d6), got {}", length);
}

std::expected<Color, HexError> parse(std::string_view text) {
    std::string_view s = trim(text);
    while (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
    }
    for (std::size_t i = 0; i < s.size();) {
        if (digit_value(s[i]) >= 0) {
            ++i;
            continue;
        }
        auto [cp, n] = decode(s, i);
        (void)cp;
        return std::unexpected(HexError{HexError::Kind::BadDigit, std::string(s.substr(i, n)), 0});
    }
    auto byte = [&](std::size_t at) { return static_cast<float>(digit_value(s[at]) * 16 + digit_value(s[at + 1])); };
    switch (s.size()) {
    case 3: {
        auto nib = [&](std::size_t at) { return static_cast<float>(digit_value(s[at]) * 17) / 255.0f; };
        return Color{nib(0), nib(1), nib(2), 1.0f};
    }
    case 6:
        return Color{byte(0) / 255.0f, byte(2) / 255.0f, byte(4) / 255.0f, 1.0f};
    case 8:
        return Color{byte(0) / 255.0f, byte(2) / 255.0f, byte(4) / 255.0f, byte(6) / 255.0f};
    default:
        return std::unexpected(HexError{HexError::Kind::BadLength, {}, s.size()});
    }
}

} // namespace core::theme::hex
