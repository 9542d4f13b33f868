#pragma once

// What a window leaves that a user can see or find afterwards, for the tests that do one thing two ways (a menu
// row and its chord, a help page's chord and another way to it) and compare what each way left.

#include "app/editor_window.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace studio::app::testing {

struct Left {
    std::vector<std::string> drawn;
    std::vector<std::string> file_dialogs;
    std::optional<std::string> clipboard;
    Region focus = Region::Editor;
    std::vector<std::string> files;
    bool leaving = false;
    friend bool operator==(const Left&, const Left&) = default;
};

// The lines of `a` that `b` lacks, for a failure's message.
inline std::string lacking(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::multiset<std::string> others(b.begin(), b.end());
    std::string out;
    for (const auto& line : a)
        if (auto at = others.find(line); at != others.end())
            others.erase(at);
        else
            out += "  " + line + "\n";
    return out;
}

// How what the first way (`first`, named `way` in the message) left differs from what the chord left.
inline std::string difference(const Left& first, const Left& chord, std::string_view way) {
    std::ostringstream out;
    if (first.drawn != chord.drawn)
        out << " drawn only after the " << way << ":\n"
            << lacking(first.drawn, chord.drawn) << " drawn only after the chord:\n"
            << lacking(chord.drawn, first.drawn);
    if (first.file_dialogs != chord.file_dialogs)
        out << " file dialogs: " << way << " " << first.file_dialogs.size() << ", chord " << chord.file_dialogs.size()
            << "\n";
    if (first.clipboard != chord.clipboard)
        out << " clipboard: " << way << " \"" << first.clipboard.value_or("") << "\", chord \""
            << chord.clipboard.value_or("") << "\"\n";
    if (first.focus != chord.focus)
        out << " focus: " << way << " " << static_cast<int>(first.focus) << ", chord " << static_cast<int>(chord.focus)
            << "\n";
    if (first.files != chord.files)
        out << " files only after the " << way << ":\n"
            << lacking(first.files, chord.files) << " files only after the chord:\n"
            << lacking(chord.files, first.files);
    if (first.leaving != chord.leaving)
        out << " leaving: " << way << " " << first.leaving << ", chord " << chord.leaving << "\n";
    return out.str();
}

// How the project folder's files are written down: by name and size, and also by the text of the small ones.
enum class FileLook { Sizes, SizesAndSmallTexts };

// What `window` leaves now, with the files under `root` written down as `look` says.
inline Left left_by(EditorWindowFixture& window, const std::filesystem::path& root, FileLook look) {
    Left seen;
    for (const auto& [bounds, text] : window.texts()) {
        std::ostringstream line;
        line << static_cast<int>(bounds.left()) << "," << static_cast<int>(bounds.top()) << " " << text;
        seen.drawn.push_back(line.str());
    }
    for (const auto& dialog : window.ui().host().dialogs())
        seen.file_dialogs.push_back(dialog.title);
    seen.clipboard = window.ui().host().memory_clipboard().text;
    seen.focus = window.studio().focus;
    // A save under way may take its temporary file away between the listing and the look at its size: the look
    // then leaves it out, and the settling goes on until the jobs are done and nothing changes.
    std::error_code gone;
    for (auto entry = std::filesystem::recursive_directory_iterator(root, gone);
         !gone && entry != std::filesystem::end(entry); entry.increment(gone)) {
        std::error_code looked;
        if (!entry->is_regular_file(looked))
            continue;
        const auto size = entry->file_size(looked);
        if (looked)
            continue;
        std::string line = entry->path().lexically_relative(root).string() + " " + std::to_string(size);
        if (look == FileLook::SizesAndSmallTexts)
            line += " " + (size < 4096 ? read_file(entry->path()) : std::string());
        seen.files.push_back(std::move(line));
    }
    std::ranges::sort(seen.files);
    seen.leaving = window.ui().host().exit_requested() || window.ui().host().closed();
    return seen;
}

// What `window` leaves once `idle` holds and a further frame changes nothing.
template <class Idle>
Left settled(EditorWindowFixture& window, Idle idle, const std::filesystem::path& root, FileLook look) {
    Left last = left_by(window, root, look);
    for (int i = 0; i < 2000; ++i) {
        window.ui().wait_until([&] { return idle(); }, std::chrono::milliseconds(20));
        window.ui().advance(std::chrono::milliseconds(33));
        window.ui().render();
        Left now = left_by(window, root, look);
        if (idle() && now == last)
            return now;
        last = std::move(now);
    }
    ADD_FAILURE() << "the window never settled";
    return last;
}

} // namespace studio::app::testing
