/*
 * Makes the window title's text and shortens it to the room it has, measuring candidates as
 * unwrapped paragraphs.
 */
#include <studio/app/workbench/workbench_view.hpp>

#include <gui/paragraph.hpp>

#include <fmt/format.h>

#include <vector>

namespace studio::view::workbench {

std::string title_text(const std::optional<TitleParts>& parts) {
    if (!parts) {
        return "No project · " + menus::studio_chord("⇧⌘O");
    }
    return fmt::format("{} · {} → {}", parts->project, parts->target, parts->toolchain);
}

float text_width(std::string_view text, float size) {
    gui::TextParams params;
    params.size = size;
    params.wrapping = gui::Wrapping::None;
    return static_cast<float>(gui::Paragraph({gui::Span(std::string(text))}, params).min_bounds().width());
}

std::string fitted_title(const std::string& title, float size, float room) {
    if (text_width(title, size) <= room)
        return title;
    std::vector<std::size_t> cuts; // the starts of the title's characters
    for (std::size_t i = 0; i < title.size(); ++i)
        if ((static_cast<unsigned char>(title[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    // Binary search for the most characters that fit with the ellipsis, on the premise that a
    // longer cut is never narrower. If four of six fit, it tries 3 (fits), 5 (too wide), 4 (fits)
    // and keeps 4. When not even one fits, the result is empty rather than a lone ellipsis.
    std::size_t fits = 0, low = 1, high = cuts.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (text_width(title.substr(0, cuts[middle]) + "…", size) <= room) {
            fits = middle;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return fits == 0 ? std::string() : title.substr(0, cuts[fits]) + "…";
}

} // namespace studio::view::workbench
