/*
 * Moves a menu bar between its closed, armed and open states, each handler rewriting in place the
 * state that the caller passes in.
 */
#include <ui/menu.hpp>
#include <core/utf8.hpp>

namespace ui::menu {

using namespace bar_state;

void on_open(MenuBarState& state, std::optional<std::size_t> menu) {
    if (!menu) {
        state = Closed{};
        return;
    }
    // Asking for the menu that is already open closes it, so a second request toggles.
    if (auto* open = std::get_if<Open>(&state); open && open->menu == *menu)
        state = Closed{};
    else
        state = Open{*menu, std::nullopt};
}

void on_hover_title(MenuBarState& state, std::size_t menu) {
    if (auto* open = std::get_if<Open>(&state); open && open->menu != menu)
        state = Open{menu, std::nullopt};
}

void on_hover_item(MenuBarState& state, std::size_t entry) {
    if (auto* open = std::get_if<Open>(&state))
        open->selected = entry;
}

void on_f10_closed(MenuBarState& state, bool bar_visible) {
    if (std::holds_alternative<Closed>(state) && bar_visible)
        state = Armed{0};
}

std::size_t char_count(std::string_view text) {
    return core::utf8::char_count(text);
}

double char_width(double scale, double cell_width, double measured_font_size) {
    return scale * 15.0 * (cell_width / measured_font_size);
}

} // namespace ui::menu
