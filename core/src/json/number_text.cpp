/*
 * Writes floating point numbers as the shortest decimal text that reads back as the same value.
 * shortest_digits splits a number into sign, digits and decimal point, and the public functions
 * differ only in how they lay these out: the shortest_ pair switches to an exponent for very large
 * or small values, while plain_decimal does not.
 */
#include <core/json/number_text.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace core::json {
namespace {

// Shortest digits and the decimal exponent such that value = 0.d1d2d3… × 10^point.
struct Digits {
    bool negative = false;
    std::string digits;
    int point = 0; // position of the decimal point relative to the first digit
};

template <class F> Digits shortest_digits(F value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Digits out;
    if (!text.empty() && text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    for (char c : mantissa) {
        if (c != '.') {
            out.digits += c;
        }
    }
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    // Scientific form has one digit before its point, while `point` counts from in front of the
    // first digit, hence the extra one.
    out.point = exponent + 1;
    return out;
}

// The layout of the shortest-digits printer: `limit` digits before the point at most, `small` the lowest
// exponent written as plain "0.000ddd".
std::string pretty(const Digits& d, int limit, int small) {
    std::string out = d.negative ? "-" : "";
    const int length = static_cast<int>(d.digits.size());
    const int kk = d.point;
    // Zeros to add after the digits to reach the decimal point; negative when the point falls
    // inside or before them.
    const int k = kk - length;
    if (d.digits == "0") {
        return out + "0.0";
    }
    if (0 <= k && kk <= limit) {
        out += d.digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (0 < kk && kk <= limit) {
        out += d.digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(kk));
    } else if (small < kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += d.digits;
    } else if (length == 1) {
        out += d.digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += d.digits.substr(0, 1);
        out += '.';
        out += d.digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

} // namespace

std::string shortest_f64(double value) {
    // With these limits 1e15 is written "1000000000000000.0" and 1e16 "1e16"; 0.00001 stays plain
    // and 0.000001 becomes "1e-6".
    return pretty(shortest_digits(value), 16, -5);
}

std::string shortest_f32(float value) {
    return pretty(shortest_digits(value), 13, -6);
}

std::string plain_decimal(double value) {
    // NaN and infinities have no digits to split, so they must be answered before shortest_digits
    // runs.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    Digits d = shortest_digits(value);
    std::string out = d.negative ? "-" : "";
    const int length = static_cast<int>(d.digits.size());
    if (d.digits == "0") {
        return out + "0.0";
    }
    // For 0.05 the digits are "5" and point is -1, so one zero goes between "0." and the 5.
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= length) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - length), '0');
        out += ".0";
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.point));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

} // namespace core::json
