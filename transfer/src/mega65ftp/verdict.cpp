/*
 * Interprets the text mega65_ftp prints, since its exit status alone does not settle the result.
 * verdict decides whether a run succeeded, downloaded_bytes finds the size the tool reported for a
 * copy, and listing pairs directory rows with their type lines to build entries. All three work on
 * the trimmed, non-empty lines from output_lines, which are views into the caller's text and valid
 * only as long as that text. Numbers and dates are parsed strictly: a field with leftover
 * characters counts as unreadable.
 */
#include "transfer/mega65ftp/card.hpp"

#include <charconv>

namespace transfer::mega65ftp {

namespace {

constexpr std::string_view blank = " \t\r\n\f\v";

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return {};
    // A first non-blank character was found, so a last one exists too and the length is at least
    // 1.
    return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

FtpError tool(std::string text) {
    return FtpError{.kind = FtpError::Kind::Tool, .name = std::move(text)};
}

// Rules 2 to 4 name an entry: trimmed, one trailing "!" dropped, quotes at both ends dropped.
std::string entry_name(std::string_view text) {
    // The order matters: in 'GAMES'! the mark hides the closing quote, so it has to go before the
    // quotes are dropped.
    text = trim(text);
    if (text.ends_with('!'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\'' || text.front() == '"'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"'))
        text.remove_suffix(1);
    return std::string(text);
}

// Takes what lies between the first two quote marks: "File 'A.D81' already exists" gives A.D81.
// Without a closing mark the rest of the line is used, and with no quotes or nothing between them
// the whole line, so the error still has something to show.
std::string existing_name(std::string_view line) {
    const auto open = line.find_first_of("'\"");
    if (open == std::string_view::npos)
        return std::string(line);
    const auto close = line.find_first_of("'\"", open + 1);
    const auto quoted =
        line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    if (quoted.empty())
        return std::string(line);
    return std::string(quoted);
}

// from_chars does not accept a leading plus, so one is removed first. The whole text must be used
// up: "12x", an empty text and a value too large for Number all give nullopt.
template <typename Number> std::optional<Number> number(std::string_view text, int base = 10) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The signed type lets from_chars accept a leading minus.
std::optional<std::int32_t> signed_year(std::string_view text) {
    std::int32_t value{};
    if (text.starts_with('+'))
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Returns at most parts pieces, and the last keeps any further separators: "1:2:3:4" split at ':'
// into 3 gives "1", "2" and "3:4". A surplus field therefore makes the number parse fail instead
// of being ignored.
std::vector<std::string_view> split(std::string_view text, char separator, std::size_t parts) {
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < parts) {
        const auto at = text.find(separator);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    pieces.push_back(text);
    return pieces;
}

// Expects a date and a time parted by a space, as in "2024-03-05 10:20:30"; anything else gives
// nullopt.
std::optional<Modified> modified_time(std::string_view text) {
    const auto halves = split(text, ' ', 2);
    if (halves.size() != 2)
        return std::nullopt;
    // The year may be signed, so the date splits at its last two dashes.
    const auto date = halves[0];
    const auto second_dash = date.rfind('-');
    // A dash at 0 leaves no room for another before it, and second_dash - 1 would wrap around.
    if (second_dash == std::string_view::npos || second_dash == 0)
        return std::nullopt;
    const auto first_dash = date.rfind('-', second_dash - 1);
    // In "-5-1-2" the last two dashes are at 4 and 2, which leaves "-5" as the year. A first dash
    // at 0 would leave the year empty.
    if (first_dash == std::string_view::npos || first_dash == 0)
        return std::nullopt;
    const auto time = split(halves[1], ':', 3);
    if (time.size() != 3)
        return std::nullopt;
    const auto year = signed_year(date.substr(0, first_dash));
    const auto month = number<std::uint32_t>(date.substr(first_dash + 1, second_dash - first_dash - 1));
    const auto day = number<std::uint32_t>(date.substr(second_dash + 1));
    const auto hour = number<std::uint32_t>(time[0]);
    const auto minute = number<std::uint32_t>(time[1]);
    const auto second = number<std::uint32_t>(time[2]);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    // The fields are range-checked one by one; the day is not compared with the length of the
    // month.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour >= 24 || *minute >= 60 || *second >= 60)
        return std::nullopt;
    return Modified{*year, *month, *day, *hour, *minute, *second};
}

// The caller must have matched the prefix already, as substr throws when the line is shorter than
// it.
std::string_view after(std::string_view line, std::string_view prefix) {
    return line.substr(prefix.size());
}

} // namespace

std::vector<std::string_view> output_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // Splitting at either character makes "\r\n" yield an empty line, which is dropped, and
        // separates progress text that is rewritten with a bare carriage return. The min handles a
        // last line without a line break.
        const auto end = std::min(text.find_first_of("\r\n", at), text.size());
        const auto line = trim(text.substr(at, end - at));
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The first line that matches a rule decides, standard output before standard error, whatever the
// exit status was. Within a line the specific rules come first, because the general ERROR rule
// would otherwise swallow them as a plain Tool error.
Result<void> verdict(const RunOutput& output) {
    auto lines = output_lines(output.standard_output);
    const auto errors = output_lines(output.standard_error);
    lines.insert(lines.end(), errors.begin(), errors.end());
    for (const auto line : lines) {
        if (line.find("Do you want to delete") != std::string_view::npos ||
            line.find("Are you sure") != std::string_view::npos)
            return std::unexpected(
                tool("mega65_ftp asked for confirmation and could not be answered, so nothing was deleted"));
        if (constexpr std::string_view prefix = "ERROR: Could not open directory "; line.starts_with(prefix))
            return std::unexpected(
                FtpError{.kind = FtpError::Kind::NoDirectory, .name = entry_name(after(line, prefix))});
        if (constexpr std::string_view prefix = "?  FILE NOT FOUND ERROR FOR "; line.starts_with(prefix))
            return std::unexpected(FtpError{.kind = FtpError::Kind::NotFound, .name = entry_name(after(line, prefix))});
        constexpr std::string_view missing = " does not exist.";
        for (const std::string_view prefix : {"File ", "ERROR: File "}) {
            // Prefix and suffix could share a space: "File does not exist." has 20 characters, but
            // the two need 5 + 16 = 21. Without the size check the name's length would wrap below
            // zero.
            if (line.starts_with(prefix) && line.ends_with(missing) && line.size() >= prefix.size() + missing.size())
                return std::unexpected(FtpError{
                    .kind = FtpError::Kind::NotFound,
                    .name = entry_name(line.substr(prefix.size(), line.size() - prefix.size() - missing.size()))});
        }
        // Tested before ERROR so that a line with both texts is still reported as AlreadyExists.
        if (line.find("already exists") != std::string_view::npos)
            return std::unexpected(FtpError{.kind = FtpError::Kind::AlreadyExists, .name = existing_name(line)});
        if (line.find("ERROR") != std::string_view::npos)
            return std::unexpected(tool(std::string(line)));
    }
    // Exit status counts only once no line has matched.
    if (output.success)
        return {};
    if (errors.empty())
        return std::unexpected(tool("mega65_ftp failed without a message"));
    if (errors.size() == 1)
        return std::unexpected(tool(std::string(errors.back())));
    // The last two error lines are joined in the order they were printed, as the final one alone
    // may lack the context.
    return std::unexpected(tool(std::string(errors[errors.size() - 2]) + " — " + std::string(errors.back())));
}

Result<std::uint64_t> downloaded_bytes(std::string_view standard_output, std::string_view name) {
    const auto lines = output_lines(standard_output);
    // Searches from the end, so the last size reported wins. A line that starts alike but has no
    // readable count is passed over.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        constexpr std::string_view prefix = "Downloaded ";
        if (!line->starts_with(prefix))
            continue;
        auto rest = line->substr(prefix.size());
        // digits is the length of the number including an optional plus. "Downloaded 174848 bytes
        // in 2s" gives 6, and the text after those 6 characters must go on with " bytes in ".
        std::size_t digits = rest.starts_with('+') ? 1 : 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        const auto count = number<std::uint64_t>(rest.substr(0, digits));
        if (count && rest.substr(digits).starts_with(" bytes in "))
            return *count;
    }
    return std::unexpected(
        tool("mega65_ftp copied " + std::string(name) + " without reporting a size, so the copy cannot be trusted"));
}

// A row with size, time and names is parked in waiting until its "type: $" line arrives, which
// completes or drops it. The result counts only if no row is left waiting and the closing summary
// line was seen; an empty directory with a summary is a valid empty list.
Result<std::vector<Entry>> listing(std::string_view standard_output) {
    std::vector<Entry> entries;
    std::optional<Entry> waiting;
    bool complete = false;
    const auto listing_error = [](std::string text) {
        return std::unexpected(FtpError{.kind = FtpError::Kind::Listing, .name = std::move(text)});
    };
    for (const auto line : output_lines(standard_output)) {
        if (line.find("Dir(s),") != std::string_view::npos && line.find("File(s)") != std::string_view::npos)
            complete = true;
        if (constexpr std::string_view prefix = "type: $"; line.starts_with(prefix)) {
            // The row before this type line was not recognised as an entry, so its type is of no
            // use.
            if (!waiting)
                continue;
            auto text = line.substr(prefix.size());
            // Only the part before the first comma is the type, read as hexadecimal: "$10, x"
            // gives 16. Without a comma the whole rest is used.
            text = trim(text.substr(0, text.find(',')));
            const auto type = number<std::uint32_t>(text, 16);
            if (!type || *type > 0xFF)
                return listing_error("mega65_ftp reported a directory entry type this build does not understand: " +
                                     std::string(line));
            // waiting is emptied before the filter below, otherwise a dropped entry would make the
            // next row look like one that follows a missing type.
            Entry entry = std::move(*waiting);
            waiting.reset();
            // Only types 1 and 2 are kept, compared as whole values, and 2 marks a directory. The
            // self and parent links are left out under either name.
            if ((*type != 1 && *type != 2) || entry.short_name == "." || entry.short_name == ".." ||
                entry.name == "." || entry.name == "..")
                continue;
            entry.is_dir = *type == 2;
            entries.push_back(std::move(entry));
            continue;
        }
        // Columns are separated by " | "; the fourth holds the rest of the line.
        std::vector<std::string_view> parts;
        std::string_view rest = line;
        // Stopping after three columns keeps a long name that itself contains " | " in one piece.
        while (parts.size() < 3) {
            const auto at = rest.find(" | ");
            if (at == std::string_view::npos)
                break;
            parts.push_back(trim(rest.substr(0, at)));
            rest = rest.substr(at + 3);
        }
        // A row whose long name is empty ends in " |" once the line is trimmed.
        if (parts.size() == 2 && rest.ends_with(" |")) {
            parts.push_back(trim(rest.substr(0, rest.size() - 2)));
            parts.push_back({});
        } else {
            parts.push_back(trim(rest));
        }
        // Headings, the summary and other text end up here or fail the size parse below, and are
        // skipped without an error.
        if (parts.size() < 3 || parts[0].empty() || parts[2].empty())
            continue;
        std::uint64_t size = 0;
        if (parts[0] != "<DIR>") {
            const auto parsed = number<std::uint64_t>(parts[0]);
            if (!parsed)
                continue;
            size = *parsed;
        }
        // Checked only once the line has proved to be an entry row, so other text between a row
        // and its type does no harm.
        if (waiting)
            return listing_error(
                "mega65_ftp listed a directory entry without its type — this build does not support dirent_raw");
        const std::string short_name(parts[2]);
        const std::string long_name = parts.size() > 3 ? std::string(parts[3]) : std::string();
        // An empty long name falls back to the short one. An unreadable time leaves the field
        // without a value but keeps the entry, and is_dir is settled by the type line.
        waiting = Entry{long_name.empty() ? short_name : long_name, short_name, size, modified_time(parts[1]), false};
    }
    // The last row has no following row to reveal that its type is missing.
    if (waiting)
        return listing_error("mega65_ftp listed " + waiting->name +
                             " without its type — this build does not support dirent_raw");
    // Without this check, output cut off between two entries would pass for a smaller directory.
    if (!complete)
        return listing_error("mega65_ftp stopped before the end of the directory listing");
    return entries;
}

} // namespace transfer::mega65ftp
