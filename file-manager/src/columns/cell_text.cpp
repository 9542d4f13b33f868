/*
 * Turns file metadata into the short strings shown in list cells. The three formatters take
 * optional values and give missing_value when there is none, so callers need no check of their
 * own. The two elide functions shorten text to a budget counted in code points rather than bytes.
 * Nothing here keeps state between calls.
 */
#include <file_manager/columns/cell_text.hpp>

#include <core/utf8.hpp>

#include <array>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

namespace file_manager {

// For example, 1536 bytes gives "1.5 KiB", or "1536 B" when exact is set.
std::string format_size(std::optional<std::uint64_t> size, bool exact) {
    if (!size) {
        return std::string(missing_value);
    }
    if (exact || *size < 1024) {
        return fmt::format("{} B", *size);
    }
    static constexpr std::array<const char*, 4> units{"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(*size) / 1024.0;
    std::size_t unit = 0;
    // The bound on unit keeps the index inside the table: 2048 TiB stays "2048.0 TiB" because no
    // larger unit follows.
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    // The C library rounds the exact binary value, ties to even, as the column promises.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string format_modified(std::optional<Timestamp> time) {
    if (!time) {
        return std::string(missing_value);
    }
    // Timestamps keep whole seconds rounded down, so times before 1970 are already floored.
    const std::time_t seconds = static_cast<std::time_t>(time->seconds);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return std::string(missing_value);
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", static_cast<long long>(local.tm_year) + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min);
}

std::string format_permissions(std::optional<std::uint32_t> mode) {
    if (!mode) {
        return std::string(missing_value);
    }
    const std::uint32_t m = *mode;
    // The special bits have no column of their own and share the execute one. A capital letter
    // means special without execute: 04755 reads "rwsr-xr-x", 04644 reads "rwSr--r--".
    auto execute = [m](std::uint32_t bit, std::uint32_t special, char with, char with_no_bit) {
        if (m & special) {
            return (m & bit) ? with : with_no_bit;
        }
        return (m & bit) ? 'x' : '-';
    };
    std::string out(9, '-');
    out[0] = (m & 0400) ? 'r' : '-';
    out[1] = (m & 0200) ? 'w' : '-';
    out[2] = execute(0100, 04000, 's', 'S');
    out[3] = (m & 040) ? 'r' : '-';
    out[4] = (m & 020) ? 'w' : '-';
    out[5] = execute(010, 02000, 's', 'S');
    out[6] = (m & 04) ? 'r' : '-';
    out[7] = (m & 02) ? 'w' : '-';
    out[8] = execute(01, 01000, 't', 'T');
    return out;
}

namespace {

constexpr std::u32string_view ellipsis = U"\u2026";

} // namespace

std::string elide_tail(std::string_view text, std::size_t budget) {
    std::u32string chars = core::utf8::decode(text);
    if (chars.size() <= budget) {
        return std::string(text);
    }
    if (budget == 0) {
        return {};
    }
    // One place goes to the ellipsis, so "abcdef" with a budget of 4 becomes "abc…".
    chars.resize(budget - 1);
    chars += ellipsis;
    return core::utf8::encode(chars);
}

std::string elide_middle(std::string_view text, std::size_t budget) {
    const std::u32string chars = core::utf8::decode(text);
    if (chars.size() <= budget) {
        return std::string(text);
    }
    if (budget == 0) {
        return {};
    }
    // With 2 places, only one character would fit beside the ellipsis and the tail would be empty.
    if (budget <= 2) {
        return core::utf8::encode(ellipsis);
    }
    const std::size_t kept = budget - 1;
    // An odd remainder favours the head: a budget of 6 keeps 5 characters, 3 in front and 2
    // behind.
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept / 2;
    std::u32string out = chars.substr(0, head);
    out += ellipsis;
    out += chars.substr(chars.size() - tail);
    return core::utf8::encode(out);
}

} // namespace file_manager
