#include <ui/start_page.hpp>

namespace ui {

std::string_view start_banner() {
    return " ██████╗  ██╗   ██╗ ██╗     \n"
           "██╔═══██╗ ██║   ██║ ██║     \n"
           "██║   ██║ ██║   ██║ ██║     \n"
           "██║  ██╔╝ ╚██╗ ██╔╝ ██║     \n"
           "╚████╔██╗  ╚████╔╝  ███████╗\n"
           " ╚═══╝╚═╝   ╚═══╝   ╚══════╝";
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
