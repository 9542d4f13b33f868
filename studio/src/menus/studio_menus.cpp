#include <studio/menus/studio_menus.hpp>

#include <studio/menus/chord_labels.hpp>

#include <ui/keys/control_chords.hpp>

namespace studio::menus::detail {

std::optional<std::string> shortcut_of(std::string_view action) {
    return item_shortcut(action);
}

// Quit is the window's own chord, not one of the registry's.
std::string quit_shortcut() {
    return ui::keys::shown_label(1, "⌘Q");
}

} // namespace studio::menus::detail
