/*
 * Parses hex colour text into float channels from 0 to 1, or says which character or length is
 * wrong. Digits are checked before the length, so "xy" is reported as a bad digit, not as a bad
 * length.
 */
#include <core/theme/hex.hpp>
#include <core/utf8.hpp>

#include <algorithm>

#include <fmt/format.h>

namespace core::theme::hex {
namespace {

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
    std::string_view s = utf8::trim(text);
    // Any number of leading '#' is dropped, so "#" alone ends as a length of 0.
    while (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
    }
    for (std::size_t i = 0; i < s.size();) {
        if (digit_value(s[i]) >= 0) {
            ++i;
            continue;
        }
        char32_t ignored = 0;
        // The error carries the whole UTF-8 character, not just its first byte, and at least one
        // byte in any case.
        const std::size_t n = std::max<std::size_t>(1, utf8::decode_one(s.substr(i), ignored));
        return std::unexpected(HexError{HexError::Kind::BadDigit, std::string(s.substr(i, n)), 0});
    }
    auto byte = [&](std::size_t at) { return static_cast<float>(digit_value(s[at]) * 16 + digit_value(s[at + 1])); };
    switch (s.size()) {
    case 3: {
        // A single digit is doubled: f is 15 * 17 = 255, the same as ff.
        auto nib = [&](std::size_t at) { return static_cast<float>(digit_value(s[at]) * 17) / 255.0f; };
        return Color{nib(0), nib(1), nib(2), 1.0f};
    }
    case 6:
        // "#2ee6d6" gives 46, 230 and 214, each divided by 255, with full alpha.
        return Color{byte(0) / 255.0f, byte(2) / 255.0f, byte(4) / 255.0f, 1.0f};
    case 8:
        return Color{byte(0) / 255.0f, byte(2) / 255.0f, byte(4) / 255.0f, byte(6) / 255.0f};
    default:
        return std::unexpected(HexError{HexError::Kind::BadLength, {}, s.size()});
    }
}

} // namespace core::theme::hex
