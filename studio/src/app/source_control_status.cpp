/*
 * Parses NUL-separated git status output into entries, then sorts and letters them for the staged
 * and changes lists. The parser fills x and y from the first two characters of a field, and the
 * other functions work from those alone.
 */
#include <studio/app/source_control.hpp>

namespace studio::app::source_control {

// The output must come without a branch header: a field such as "## main" has the shape of an
// entry and would be kept as one.
std::vector<StatusEntry> parse_porcelain_z(std::string_view output) {
    std::vector<StatusEntry> entries;
    auto next_field = [&output]() -> std::optional<std::string_view> {
        const auto end = output.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view field = output.substr(0, end);
        output.remove_prefix(end + 1);
        return field;
    };
    while (auto field = next_field()) {
        // Shorter fields have no path after the two letters and the space, and are skipped.
        if (field->size() < 4 || (*field)[2] != ' ')
            continue;
        StatusEntry entry{std::string(field->substr(3)), std::nullopt, (*field)[0], (*field)[1]};
        // A rename or copy names its old path in the next field.
        if (entry.x == 'R' || entry.x == 'C' || entry.y == 'R' || entry.y == 'C') {
            auto previous = next_field();
            // A rename whose old path is cut off is left out, and parsing ends there.
            if (!previous)
                break;
            entry.previous = std::string(*previous);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool in_staged(const StatusEntry& entry) {
    return entry.x != '?' && entry.x != ' ';
}

// "MM" is in both lists, "M " only in the staged one.
bool in_changes(const StatusEntry& entry) {
    return entry.x == '?' || entry.y != ' ';
}

std::string row_letter(const StatusEntry& entry, List list) {
    const bool staged = list == List::Staged;
    if (entry.x == 'U' || entry.y == 'U')
        return "!";
    if (entry.x == '?')
        return "U";
    // The same letter on both sides, "AA" or "DD", is a merge conflict.
    if (entry.x == 'D' || entry.x == 'A') {
        if (entry.y == entry.x)
            return "!";
        return std::string(1, staged ? entry.x : entry.y);
    }
    return std::string(1, staged ? entry.x : entry.y);
}

LetterTone letter_tone(std::string_view letter) {
    if (letter == "A" || letter == "C" || letter == "R")
        return LetterTone::Ok;
    if (letter == "D")
        return LetterTone::Danger;
    if (letter == "U")
        return LetterTone::Untracked;
    return LetterTone::Plain;
}

} // namespace studio::app::source_control
