/*
 * Parses one line of a machine-readable FTP listing into a name and its facts, and turns the
 * timestamp digits in it into a point in time. Facts that are missing or unknown do not reject the
 * line, and an unusable time just leaves the entry without one.
 */
#include <transfer/ultimate/ftp.hpp>

#include <core/utf8.hpp>

#include <charconv>
#include <ctime>

namespace transfer::ultimate::ftp {

// Only the first space separates facts from name, so "type=file;size=12; a b" gives the name "a
// b". Leading blanks must be gone before the call, or the facts would be taken as empty. A line
// without a space or without a name gives nullopt.
std::optional<std::pair<std::string, Listed>> parse_mlsd_line(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 == line.size()) {
        return std::nullopt;
    }
    std::string_view facts = line.substr(0, blank);
    Listed listed;
    while (!facts.empty()) {
        const std::size_t semicolon = facts.find(';');
        const std::string_view piece = facts.substr(0, semicolon);
        // The last fact may lack its semicolon; the rest then becomes empty and the loop ends.
        facts = semicolon == std::string_view::npos ? std::string_view{} : facts.substr(semicolon + 1);
        const std::size_t equals = piece.find('=');
        if (piece.empty() || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view fact = piece.substr(0, equals);
        std::string_view value = piece.substr(equals + 1);
        if (fact == "size") {
            if (!value.empty() && value.front() == '+') {
                value.remove_prefix(1);
            }
            std::uint64_t size = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
            // A size that is empty, too large for 64 bits or followed by other characters counts
            // as 0.
            listed.size = error == std::errc{} && end == value.data() + value.size() && !value.empty() ? size : 0;
        } else if (fact == "type") {
            // The entries for the folder itself and its parent are flagged and still count as
            // directories; the flag must be set before the kind is chosen from it.
            listed.self_or_parent = value == "cdir" || value == "pdir";
            listed.kind = value == "file"                           ? Listed::Kind::File
                          : value == "dir" || listed.self_or_parent ? Listed::Kind::Directory
                                                                    : Listed::Kind::Other;
        } else if (fact == "modify") {
            listed.modified = core::utf8::is_valid(value) ? fat_clock::from_digits(value) : std::nullopt;
        }
    }
    return std::pair{std::string(line.substr(blank + 1)), listed};
}

namespace fat_clock {

// Needs at least 14 characters, all of them digits. Further digits are accepted but ignored, while
// a fraction after a point makes the whole time invalid.
std::optional<std::chrono::sys_seconds> from_digits(std::string_view text) {
    if (text.size() < 14) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Reads a fixed-width field: "0735" at offset 0 with width 2 gives 0 * 10 + 7 = 7.
    const auto number = [&](std::size_t at, std::size_t width) {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    return timestamp(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2));
}

std::optional<std::chrono::sys_seconds> timestamp(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || hour < 0 || hour > 23 || day < 1 || day > 31 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return std::nullopt;
    }
    std::tm calendar{};
    // std::tm counts years from 1900 and months from 0.
    calendar.tm_year = year - 1900;
    calendar.tm_mon = month - 1;
    calendar.tm_mday = day;
    calendar.tm_hour = hour;
    calendar.tm_min = minute;
    calendar.tm_sec = second;
    // A negative flag leaves it to mktime to work out whether summer time applies, as the fields
    // are read as local time.
    calendar.tm_isdst = -1;
    // mktime carries over days that a month lacks, so day 31 of a 30-day month becomes day 1 of
    // the next.
    const std::time_t seconds = std::mktime(&calendar);
    // Covers mktime's -1 for failure, and also rejects times before the epoch.
    if (seconds < 0) {
        return std::nullopt;
    }
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

} // namespace fat_clock
} // namespace transfer::ultimate::ftp
