/*
 * Reads the scalar tokens: literal words, strings with their escapes, and numbers. Each method
 * expects the cursor just past the byte its caller used to recognise the token, and leaves it just
 * past the token. Most errors are raised after consuming the offending byte, so that position()
 * lands on it. Numbers start in parse_integer, which turns to parse_float for a fraction, an
 * exponent or too many digits.
 */
#include <core/json/reader.hpp>
#include <core/try.hpp>

#include "json/reader_texts.hpp"
#include <core/utf8.hpp>

#include <cmath>
#include <cstdlib>
#include <locale.h>

// Strings, escapes, numbers and the literal words.
namespace core::json {

using namespace detail;

namespace {

// Appends the code point as one to four UTF-8 bytes: 0xE9 takes the second branch and becomes C3
// A9. Surrogates must not be passed in; parse_escape rejects or combines them first.
void push_code_point(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

double c_strtod(const std::string& text) {
    // strtod follows the process locale, where the decimal separator may be a comma. The fixed "C"
    // locale keeps "1.5" readable everywhere; it is created once and kept for the life of the
    // process.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

} // namespace

// Matches the rest of a literal whose first letter the caller has consumed, such as "ull" for
// null. What follows the word is not looked at.
Status Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_end()) {
            return std::unexpected(error(eof_value));
        }
        if (in_[i_++] != expected) {
            return std::unexpected(error(expected_ident));
        }
    }
    return {};
}

std::expected<std::uint16_t, Error> Reader::decode_hex_escape() {
    // Too few bytes for four digits counts as an unfinished string, and the cursor moves to the
    // end so that the error points there.
    if (in_.size() - i_ < 4) {
        i_ = in_.size();
        return std::unexpected(error(eof_string));
    }
    std::uint16_t value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        char c = in_[i_ + static_cast<std::size_t>(k)];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            ok = false;
        }
        value = static_cast<std::uint16_t>(value * 16 + (digit < 0 ? 0 : digit));
    }
    // All four bytes are consumed even when one is not a hex digit, so the error position does not
    // depend on which one was wrong.
    i_ += 4;
    if (!ok) {
        return std::unexpected(error(invalid_escape));
    }
    return value;
}

// Decodes one escape whose backslash has been consumed and appends the result to `out`.
Status Reader::parse_escape(std::string& out) {
    if (at_end()) {
        return std::unexpected(error(eof_string));
    }
    char c = in_[i_++];
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += c;
        return {};
    case 'b':
        out += '\b';
        return {};
    case 'f':
        out += '\f';
        return {};
    case 'n':
        out += '\n';
        return {};
    case 'r':
        out += '\r';
        return {};
    case 't':
        out += '\t';
        return {};
    case 'u':
        break;
    default:
        return std::unexpected(error(invalid_escape));
    }
    auto first = TAMLORE_TRY(decode_hex_escape());
    std::uint16_t n = first;
    // A low surrogate is valid only as the second half of a pair.
    if (n >= 0xDC00 && n <= 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    if (n < 0xD800 || n > 0xDBFF) {
        push_code_point(n, out);
        return {};
    }
    for (char expected : {'\\', 'u'}) {
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        if (in_[i_] != expected) {
            ++i_;
            return std::unexpected(error(end_of_hex_escape));
        }
        ++i_;
    }
    auto second = TAMLORE_TRY(decode_hex_escape());
    if (second < 0xDC00 || second > 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    push_code_point(((static_cast<std::uint32_t>(n - 0xD800) << 10) | (second - 0xDC00u)) + 0x10000u, out);
    return {};
}

// Reads up to the closing quote, the opening one being consumed already. Stretches without escapes
// are copied whole from `start`, which has to be reset after each escape or the escape's raw text
// would be copied too.
std::expected<std::string, Error> Reader::parse_str() {
    std::string out;
    std::size_t start = i_;
    while (true) {
        while (!at_end() && in_[i_] != '"' && in_[i_] != '\\' && static_cast<unsigned char>(in_[i_]) >= 0x20) {
            ++i_;
        }
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        char c = in_[i_];
        if (c == '"') {
            out.append(in_.substr(start, i_ - start));
            ++i_;
            // One check over the finished text covers the raw bytes, which were copied unexamined.
            if (!core::utf8::is_valid(out)) {
                return std::unexpected(error("invalid unicode code point"));
            }
            return out;
        }
        if (c == '\\') {
            out.append(in_.substr(start, i_ - start));
            ++i_;
            TAMLORE_TRY_VOID(parse_escape(out));
            start = i_;
            continue;
        }
        // Raw bytes below 0x20 are not allowed in JSON strings and must be written as escapes.
        ++i_;
        return std::unexpected(error(control_character));
    }
}

// Continues after the integer digits. It may find neither fraction nor exponent, namely when
// parse_integer came here because of overflow. `start` marks the whole number, sign included.
std::expected<Number, Error> Reader::parse_float(std::size_t start) {
    if (peek_byte() == '.') {
        ++i_;
        bool digits = false;
        while (is_digit(peek_byte())) {
            ++i_;
            digits = true;
        }
        if (!digits) {
            return std::unexpected(peek_error(at_end() ? eof_value : invalid_number));
        }
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        ++i_;
        if (peek_byte() == '+' || peek_byte() == '-') {
            ++i_;
        }
        if (at_end()) {
            return std::unexpected(error(eof_value));
        }
        if (!is_digit(in_[i_++])) {
            return std::unexpected(error(invalid_number));
        }
        while (is_digit(peek_byte())) {
            ++i_;
        }
    }
    double value = c_strtod(std::string(in_.substr(start, i_ - start)));
    // 1e400 is refused here, while a value too small for a double, such as 1e-400, is accepted as
    // zero.
    if (std::isinf(value)) {
        return std::unexpected(error("number out of range"));
    }
    return Number(value);
}

// Reads a number from its first digit, with `positive` false when a minus has been consumed. The
// result is unsigned for positive integers, signed for negative ones, and a double where neither
// can hold the value.
std::expected<Number, Error> Reader::parse_integer(bool positive, std::size_t start) {
    if (at_end()) {
        return std::unexpected(error(eof_value));
    }
    char c = in_[i_++];
    std::uint64_t significand = 0;
    bool overflow = false;
    if (c == '0') {
        // JSON allows no leading zeros, so 01 is an error and not 1.
        if (is_digit(peek_byte())) {
            return std::unexpected(peek_error(invalid_number));
        }
    } else if (c >= '1' && c <= '9') {
        significand = static_cast<std::uint64_t>(c - '0');
        while (is_digit(peek_byte())) {
            auto digit = static_cast<std::uint64_t>(in_[i_] - '0');
            // Tests before multiplying whether significand * 10 + digit would exceed the 64-bit
            // maximum. After 1844674407370955161 a 5 still fits and a 6 does not. Scanning goes on
            // after an overflow to find the number's end; the wrapped significand is then not
            // used.
            if (significand > (UINT64_MAX - digit) / 10) {
                overflow = true;
            }
            significand = significand * 10 + digit;
            ++i_;
        }
    } else {
        return std::unexpected(error(invalid_number));
    }
    auto next = peek_byte();
    if (overflow || next == '.' || next == 'e' || next == 'E') {
        return parse_float(start);
    }
    if (positive) {
        return Number(significand);
    }
    if (significand == 0) {
        // Integers have no negative zero, so -0 becomes a double to keep its sign.
        return Number(-0.0);
    }
    // The limit is 2^63, the magnitude of the lowest signed value. Subtracting from zero in
    // unsigned arithmetic avoids negating a value that has no positive signed counterpart.
    if (significand <= (std::uint64_t{1} << 63)) {
        return Number(static_cast<std::int64_t>(0 - significand));
    }
    return Number(-static_cast<double>(significand));
}

} // namespace core::json
