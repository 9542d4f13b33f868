#include <studio/docs/manual.hpp>

#include "manual_chapters.hpp"

#include <editor/modes/menu.hpp>

#include <algorithm>

namespace studio::docs::manual {

namespace {

// Whether a line is a platform marker, and then whether lines after it are kept on this system: Linux
// and not-Windows blocks stay, macOS and Windows blocks go. Blocks do not nest.
std::optional<bool> platform_marker(std::string_view line) {
    if (line == "<!-- macos -->" || line == "<!-- windows -->")
        return false;
    if (line == "<!-- /macos -->" || line == "<!-- linux -->" || line == "<!-- /linux -->" ||
        line == "<!-- /windows -->" || line == "<!-- not-windows -->" || line == "<!-- /not-windows -->")
        return true;
    return std::nullopt;
}

// The chord a manual placeholder names: the studio's shortcut of that action, else the editor's menu entry
// (its Standard chord, else its Vim chord, else "menu only"); none for a name in neither table.
std::optional<std::string> placeholder_chord(std::string_view name) {
    if (const auto* row = shortcuts::find_action(name))
        if (auto label = row->label_for(shortcuts::LabelStyle::Words))
            return code_span(*label);
    static const std::vector<editor::modes::menu::KeyBinding> bindings = editor::modes::menu::key_bindings(true);
    const auto found = std::ranges::find(bindings, name, &editor::modes::menu::KeyBinding::entry);
    if (found == bindings.end())
        return std::nullopt;
    if (found->standard)
        return code_span(*found->standard);
    if (found->vim)
        return code_span(*found->vim);
    return "*menu only*";
}

std::string with_placeholders(std::string_view line) {
    constexpr std::string_view mod = "{mod}";
    constexpr std::string_view key = "{key:";
    std::string out;
    while (!line.empty()) {
        if (line.starts_with(mod)) {
            out += "Ctrl";
            line.remove_prefix(mod.size());
            continue;
        }
        if (line.starts_with(key)) {
            const auto close = line.find('}');
            if (close != std::string_view::npos) {
                if (auto text = placeholder_chord(line.substr(key.size(), close - key.size()))) {
                    out += *text;
                    line.remove_prefix(close + 1);
                    continue;
                }
            }
        }
        out += line.front();
        line.remove_prefix(1);
    }
    return out;
}

} // namespace

std::string build_page() {
    std::string out = "# Tamlore Corvana — User's Manual\n\n";
    for (const Chapter& chapter : chapters()) {
        out += render_chapter(chapter.text);
        out += '\n';
        if (chapter.generator) {
            chapter.generator(out);
            out += '\n';
        }
    }
    return out;
}

std::string code_span(std::string_view text) {
    if (text.find('`') != std::string_view::npos)
        return std::string(text);
    return "`" + std::string(text) + "`";
}

std::string render_chapter(std::string_view chapter) {
    while (!chapter.empty() &&
           (chapter.back() == ' ' || chapter.back() == '\n' || chapter.back() == '\t' || chapter.back() == '\r'))
        chapter.remove_suffix(1);
    std::string out;
    bool keeping = true;
    while (true) {
        const auto end = chapter.find('\n');
        std::string_view line = chapter.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (auto keep = platform_marker(line))
            keeping = *keep;
        else if (keeping)
            out += with_placeholders(line) + "\n";
        if (end == std::string_view::npos)
            break;
        chapter.remove_prefix(end + 1);
    }
    return out;
}

const std::string& page() {
    static const std::string text = build_page();
    return text;
}

} // namespace studio::docs::manual
