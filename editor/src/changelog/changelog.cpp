/*
 * Holds the release notes as one string built into the program and cuts a short summary from it.
 * `brief_of` takes the first "## " heading as the title and the entries under it as the body, up
 * to the number asked for. `latest_brief` runs it on the built-in notes, so the newest release has
 * to stay at the top of the string. Lines are handled as views into the text and copied only once
 * they go into the section or the Brief.
 */
#include <editor/changelog/changelog.hpp>

#include <fmt/format.h>

#include <vector>

namespace editor::changelog {

namespace {

constexpr std::string_view kChangelog = R"(# Tamlore Editor release notes

## 1.5.0-alpha.15
- A click lands on the character drawn under the pointer, whatever the line holds: tabs, wide
  characters, combining marks and control characters each keep their own cell.
- Long files and long lines draw only what is on screen.
- Byte views show the same rows as `hexdump -C`.
- Pages such as the manuals keep their rendering until their text, theme or size changes.

## 1.5.0-alpha.14
- Files are read and saved by a helper process, so a slow disk never stalls the window.
- Saving replaces the file safely and refuses to overwrite changes made on disk meanwhile.
)";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// A final newline adds no empty last line: "a\n\nb\n" gives "a", "" and "b". The views point into
// `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string_view text() {
    return kChangelog;
}

Brief brief_of(std::string_view changelog, std::size_t items) {
    const auto lines = lines_of(changelog);
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with("## "))
        ++at;
    if (at == lines.size())
        return {};
    Brief brief{std::string(trim(lines[at].substr(3))), {}};
    std::string section;
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("# ") || lines[i].starts_with("## "))
            break;
        if (i > at + 1)
            section += '\n';
        section += lines[i];
    }
    std::vector<std::string> entries;
    // A line without a dash continues the entry before it, so a wrapped entry counts once against
    // `items`. The very first line opens an entry even without a dash, because `back()` needs one
    // to exist.
    for (std::string_view line : lines_of(trim(section))) {
        if (line.starts_with("- ") || entries.empty())
            entries.emplace_back(line);
        else
            entries.back() += "\n" + std::string(line);
    }
    for (std::size_t i = 0; i < entries.size() && i < items; ++i) {
        if (i > 0)
            brief.body += '\n';
        brief.body += entries[i];
    }
    // With 4 entries and `items` at 3, the body ends by saying that 1 more follows.
    if (entries.size() > items)
        brief.body += fmt::format("\n… and {} more in the editor's CHANGELOG.md", entries.size() - items);
    return brief;
}

Brief latest_brief(std::size_t items) {
    return brief_of(kChangelog, items);
}

} // namespace editor::changelog
