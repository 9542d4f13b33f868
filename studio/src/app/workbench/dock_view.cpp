#include <studio/app/workbench/dock_view.hpp>

namespace studio::view::dock {

gui::Color status_color(const core::theme::Theme& theme, StatusColor color) {
    switch (color) {
    case StatusColor::Fg:
        return ui::to_gui(theme.fg);
    case StatusColor::Attention:
        return ui::to_gui(theme.attention);
    case StatusColor::Danger:
        return ui::to_gui(theme.danger);
    case StatusColor::Ok:
        return ui::to_gui(theme.ok);
    case StatusColor::Muted:
        break;
    }
    return ui::to_gui(theme.muted);
}

} // namespace studio::view::dock
