// The editor's help as the studio shows it: a key the studio keeps for itself is named by what the studio
// does with it, the editor's Settings row names the studio's Settings chord, and the two pages about the
// editor's own windows and workspaces, which the studio has not, describe the studio's window and Explorer.
// Every chord comes from the studio's shortcut registry, the table its key map is built from.

#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/editor_host/help_chords.hpp>
#include <studio/shortcuts/registry.hpp>

#include <editor/modes/menu.hpp>

#include <core/keys/chord_label.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace studio::app {

namespace {

using editor::help::HelpPage;
using editor::help::Row;

std::string studio_words(const shortcuts::Shortcut& row) {
    return row.label_for(shortcuts::LabelStyle::Words).value_or(std::string(row.chord));
}

// The studio's row for a chord, when the studio answers that key before the editor does (the Explorer's keys
// answer only with the file tree focused).
const shortcuts::Shortcut* taken_by_studio(std::string_view chord) {
    for (const auto& table : {shortcuts::registry(), shortcuts::unlisted()})
        for (const shortcuts::Shortcut& row : table)
            if (row.works_everywhere && studio_words(row) == chord)
                return &row;
    return nullptr;
}

// The chords again as one row's keys; a run of three or more that differ only in a rising last digit is
// written as the run ("Ctrl+Shift+3…9").
std::string joined(const std::vector<std::string>& parts) {
    const bool run = parts.size() >= 3 && std::ranges::all_of(parts, [&](const std::string& part) {
                         const std::size_t at = static_cast<std::size_t>(&part - parts.data());
                         return part.size() == parts[0].size() &&
                                std::isdigit(static_cast<unsigned char>(part.back())) &&
                                part.compare(0, part.size() - 1, parts[0], 0, part.size() - 1) == 0 &&
                                part.back() == parts[0].back() + static_cast<char>(at);
                     });
    if (run)
        return parts.front() + "…" + parts.back().back();
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : " / ") + part;
    return out;
}

// A row whose keys the studio answers, each named by what the studio does with it; where the studio answers
// only some of them, those get a row of their own before the editor's row of the others.
void name_studio_keys(const Row& row, std::vector<Row>& out) {
    const auto chords = help_chords(row.keys);
    std::vector<std::string> taken, actions, free;
    for (const auto& chord : chords) {
        if (const auto* studio = taken_by_studio(chord)) {
            taken.push_back(chord);
            actions.emplace_back(studio->action);
        } else {
            free.push_back(chord);
        }
    }
    if (taken.empty()) {
        out.push_back(row);
        return;
    }
    if (!free.empty() && chords.size() > 1) {
        out.push_back({joined(taken), "Studio: " + joined(actions)});
        out.push_back({joined(free), row.description});
        return;
    }
    out.push_back({row.keys, "Studio: " + joined(actions)});
}

std::vector<Row> studio_rows_of_group(std::string_view group) {
    std::vector<Row> rows;
    for (const shortcuts::Shortcut& row : shortcuts::registry())
        if (row.group == group)
            rows.push_back({studio_words(row), std::string(row.action)});
    return rows;
}

std::string studio_words_of(std::string_view action) {
    const auto* row = shortcuts::find_action(action);
    return row ? studio_words(*row) : std::string(action);
}

std::vector<Row> window_rows() {
    auto rows = studio_rows_of_group("Window");
    for (const shortcuts::Shortcut& row : shortcuts::unlisted())
        if (row.command == shortcuts::Command::Quit)
            rows.push_back({studio_words(row), "Quit - asks about unsaved work first"});
    rows.push_back({"Closing the last tab", "Shows the start page; the project stays open"});
    rows.push_back({studio_words_of("Keyboard Shortcuts…"), "Keyboard Shortcuts… - every key of the studio"});
    return rows;
}

std::vector<Row> explorer_rows() {
    std::vector<Row> rows{{studio_words_of("Show Files"), "Show Files - the project's Explorer"},
                          {"Click a row", "Focuses the Explorer and opens the file"},
                          {"↑ / ↓", "Move the selection (Explorer focused)"},
                          {"← / →", "Collapse / expand a folder"},
                          {"Enter", "Open the selected file"},
                          {"p", "Pin / unpin the selection"}};
    for (Row& row : studio_rows_of_group("Explorer"))
        rows.push_back({std::move(row.keys), row.description + " the selected entry"});
    rows.push_back({"File menu", "Add Folder to Explorer…, Remove Folder from Explorer, Refresh Explorer"});
    return rows;
}

std::vector<Row> studio_help_rows(HelpPage page, std::vector<Row> rows) {
    if (page == HelpPage::Windows)
        return window_rows();
    if (page == HelpPage::Workspace)
        return explorer_rows();
    // The studio's menus carry its own Settings in place of the editor's, on the same ⌘ chord.
    const auto* settings = editor::modes::menu::entry_for(editor::app::Command::Settings);
    std::vector<Row> out;
    for (Row& row : rows) {
        if (row.keys == core::keys::chord_label(true, 0, settings->standard) ||
            row.keys == core::keys::chord_label(true, 1, settings->vim))
            out.push_back({studio_words_of("Settings…"), std::move(row.description)});
        else if (row.description == "Close pane, then tab, then this window")
            // Closing the last tab shows the start page; the studio's window stays.
            name_studio_keys({std::move(row.keys), "Close pane, then tab"}, out);
        else
            name_studio_keys(row, out);
    }
    return out;
}

} // namespace

std::vector<std::string> help_chords(std::string_view keys) {
    std::vector<std::string> chords;
    std::string modifiers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = keys.find(" / ", start);
        std::string part(keys.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (const auto plus = part.rfind('+'); plus != std::string::npos && plus + 1 < part.size())
            modifiers = part.substr(0, plus + 1);
        else
            part = modifiers + part;
        const std::string_view run = "…";
        if (const auto dots = part.find(run); dots != std::string::npos && dots > 0 &&
                                              dots + run.size() + 1 == part.size() &&
                                              std::isdigit(static_cast<unsigned char>(part[dots - 1])) &&
                                              std::isdigit(static_cast<unsigned char>(part.back()))) {
            const std::string prefix = part.substr(0, dots - 1);
            for (char digit = part[dots - 1]; digit <= part.back(); ++digit)
                chords.push_back(prefix + digit);
        } else {
            chords.push_back(std::move(part));
        }
        if (end == std::string_view::npos)
            return chords;
        start = end + 3;
    }
}

editor::help::HostRows studio_help() {
    return studio_help_rows;
}

} // namespace studio::app
