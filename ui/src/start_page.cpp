/*
 * Supplies the look of the start page: a banner, a footer prepared for wrapping, a column width
 * that fits it and a style for its entries. The functions keep no state between calls.
 */
#include <ui/start_page.hpp>

#include <core/utf8.hpp>

#include <cmath>

namespace ui {

std::string_view start_banner() {
    return " ██████╗  ██╗   ██╗ ██╗     \n"
           "██╔═══██╗ ██║   ██║ ██║     \n"
           "██║   ██║ ██║   ██║ ██║     \n"
           "██║  ██╔╝ ╚██╗ ██╔╝ ██║     \n"
           "╚████╔██╗  ╚████╔╝  ███████╗\n"
           " ╚═══╝╚═╝   ╚═══╝   ╚══════╝";
}

std::string hints_kept_whole(std::string_view footer) {
    constexpr std::string_view between = "   \u00B7   ";
    constexpr std::string_view no_break = "\u00A0";
    std::string out;
    out.reserve(footer.size() + 8);
    while (!footer.empty()) {
        const std::size_t end = footer.find(between);
        const std::string_view hint = footer.substr(0, end);
        for (const char c : hint)
            if (c == ' ')
                out += no_break;
            else
                out += c;
        if (end == std::string_view::npos)
            break;
        // The separator goes out unchanged, so its ordinary spaces are left as the places where
        // the line can break.
        out += between;
        footer.remove_prefix(end + between.size());
    }
    return out;
}

float start_column_width(std::string_view footer) {
    // The footer is set at 12 pixels in the embedded monospace face, 0.602 of its size a character; past a tenth
    // more than 560 it wraps between its hints as before.
    const float one_line = std::ceil(static_cast<float>(core::utf8::char_count(footer)) * 0.602f * 12) + 1;
    // At 7.224 pixels a character, 77 characters come to 558 and keep 560, 78 widen the column to
    // 565, 85 just reach 616, and 86 fall back to 560.
    return one_line > 560 && one_line <= 616 ? one_line : 560;
}

gui::ButtonStyle start_entry_style(gui::Color accent, gui::ButtonStatus status) {
    gui::ButtonStyle style;
    style.background = gui::Color::transparent();
    style.border = gui::Border{};
    const bool lit = status == gui::ButtonStatus::Hovered || status == gui::ButtonStatus::Pressed;
    style.text_color = lit ? accent : accent.with_alpha(0.85f);
    return style;
}

} // namespace ui
