/*
 * Turns git's NUL-separated status text into entries and branch facts, and decides how they are
 * shown. parse_porcelain_z walks the output field by field and hands a header field to
 * parse_branch_header, whose result branch_label can put into one line. Each entry keeps two state
 * letters, x for the index and y for the working tree; in_staged, in_changes and row_letter read
 * that pair to place a file and pick its letter. letter_tone then works from that letter alone.
 */
#include <studio/app/source_control/source_control.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <charconv>

namespace studio::app::source_control {

namespace {

// "ahead 2" and "behind 1" of the tracking text; anything else reads as 0.
std::uint64_t count_after(std::string_view part, std::string_view word) {
    // The caller has already matched word at the start of part; this cut relies on it.
    part.remove_prefix(word.size());
    part = core::utf8::trim(part);
    // from_chars accepts no leading plus sign, so one is dropped first.
    if (part.starts_with('+'))
        part.remove_prefix(1);
    std::uint64_t value = 0;
    // The number must fill the rest of the text: "2" gives 2, while "2x", an empty rest or a value
    // too large for 64 bits gives 0.
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc{} && end == part.data() + part.size() ? value : 0;
}

} // namespace

// For example "main...origin/main [ahead 2, behind 1]" gives branch main, upstream origin/main,
// ahead 2 and behind 1.
BranchState parse_branch_header(std::string_view header) {
    BranchState state;
    constexpr std::string_view unborn_prefix = "No commits yet on ";
    if (header.starts_with(unborn_prefix)) {
        state.unborn = true;
        header.remove_prefix(unborn_prefix.size());
    }
    std::string_view head = header;
    std::string_view tracking;
    // Git forbids spaces, "[" and ".." in branch names, so neither " [" nor "..." can cut a name
    // in two.
    if (const auto open = header.find(" ["); open != std::string_view::npos) {
        head = header.substr(0, open);
        tracking = header.substr(open + 2);
        while (tracking.ends_with(']'))
            tracking.remove_suffix(1);
    }
    if (const auto dots = head.find("..."); dots != std::string_view::npos) {
        state.branch = std::string(head.substr(0, dots));
        state.upstream = std::string(head.substr(dots + 3));
    } else {
        state.branch = std::string(head);
    }
    // A part that matches neither word, such as "gone", leaves both counts as they were.
    while (!tracking.empty()) {
        const auto comma = tracking.find(", ");
        const std::string_view part = tracking.substr(0, comma);
        if (part.starts_with("ahead "))
            state.ahead = count_after(part, "ahead ");
        else if (part.starts_with("behind "))
            state.behind = count_after(part, "behind ");
        tracking = comma == std::string_view::npos ? std::string_view{} : tracking.substr(comma + 2);
    }
    return state;
}

std::string branch_label(const BranchState& state) {
    std::string label = state.branch.value_or("no branch");
    if (state.unborn)
        label += " (no commits yet)";
    if (state.ahead != 0)
        label += fmt::format(" ↑{}", state.ahead);
    if (state.behind != 0)
        label += fmt::format(" ↓{}", state.behind);
    return label;
}

std::vector<StatusEntry> parse_porcelain_z(std::string_view output, BranchState* branch) {
    std::vector<StatusEntry> entries;
    // Takes the text up to the next NUL and moves output past it; a tail without its NUL is not
    // returned.
    auto next_field = [&output]() -> std::optional<std::string_view> {
        const auto end = output.find('\0');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view field = output.substr(0, end);
        output.remove_prefix(end + 1);
        return field;
    };
    while (auto field = next_field()) {
        if (field->starts_with("## ")) {
            if (branch != nullptr)
                *branch = parse_branch_header(field->substr(3));
            continue;
        }
        // The shortest entry is two letters, a space and one character of path.
        if (field->size() < 4 || (*field)[2] != ' ')
            continue;
        StatusEntry entry{std::string(field->substr(3)), std::nullopt, (*field)[0], (*field)[1]};
        // A rename or copy names its old path in the next field.
        if (entry.x == 'R' || entry.x == 'C' || entry.y == 'R' || entry.y == 'C') {
            auto previous = next_field();
            // With the old path cut off, the rename is dropped and the entries read so far are
            // returned.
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

bool in_changes(const StatusEntry& entry) {
    return entry.x == '?' || entry.y != ' ';
}

std::string row_letter(const StatusEntry& entry, List list) {
    const bool staged = list == List::Staged;
    if (entry.x == 'U' || entry.y == 'U')
        return "!";
    if (entry.x == '?')
        return "U";
    if (entry.x == 'D' || entry.x == 'A') {
        // "AA" and "DD" are merge conflicts too, though neither letter is a U.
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
