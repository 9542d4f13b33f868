#include "app/chrome/window_parts.hpp"

#include <ui/context_menu_view.hpp>

namespace file_manager::chrome::window_parts {

namespace {

// The menu's labels are set at 15 points whatever the file manager's text size; the chrome scale alone
// grows them.
constexpr float row_menu_text_size = 15.0f;

} // namespace

AppElement row_menu(const app::App& app, const WindowFrame& frame) {
    const app::ContextMenu& menu = *app.context_menu;
    // The pointer was recorded in window coordinates; the overlay is laid out over the file manager's area.
    const ui::context_menu::Point anchor{menu.position.x - frame.area.x, menu.position.y - frame.area.y};
    const ui::context_menu::Size room{frame.area.width, frame.area.height};
    const std::function<AppMessage(std::size_t)> hover = [](std::size_t index) {
        return AppMessage(app::msg::Context{app::context_msg::Highlight{index}});
    };
    return ui::context_menu::view<AppMessage>(menu.entries, menu.highlighted, app.theme, anchor, room,
                                              row_menu_text_size * advance_per_size(), row_menu_text_size,
                                              chrome_scale(app.text_size), hover,
                                              AppMessage(app::msg::Context{app::context_msg::Close{}}));
}

} // namespace file_manager::chrome::window_parts
