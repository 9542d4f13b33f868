#pragma once

// The studio's menu bar as the update and the view use it: the menus built from the state, the bar's
// messages and keys, and which messages a visible menu holds back.

#include <studio/app/update.hpp>
#include <studio/menus/studio_menus.hpp>
#include <studio/app/workbench/workbench_view.hpp>

namespace studio::app::menu_bar {

menus::MenuState menu_state(const StudioApp& app);
menus::Leading leading(const StudioApp& app);
// The whole bar, every item sending `MenuChosen`.
std::vector<ui::menu::Menu<Message>> studio_menus(const StudioApp& app);

// The studio message a menu command sends.
Message command_message(menus::Command command);

// Called first for every message: whether the dispatcher drops it. A mouse press closes an armed bar.
bool swallowed_by_menu(StudioApp& app, const Message& message);

// The bar's keys while it is armed or open, and F10 while it is closed; none when the key is not the bar's.
std::optional<Task> menu_key(StudioApp& app, const gui::keyboard::KeyPressed& press);

// What the bar's messages do: opening and hovering its menus, and the item chosen.
struct Handler {
    StudioApp& app;

    Task operator()(msg::MenuOpen m);
    Task operator()(msg::MenuHoverTitle m);
    Task operator()(msg::MenuHoverItem m);
    Task operator()(msg::MenuChosen m);
    Task operator()(msg::MenuCommand m);
};

view::workbench::MenuModel<Message> menu_model(const StudioApp& app);
// Takes the closed bar's titles for this state now and keeps them, as its first frame would: called where the
// state is made, off the window's thread, so that the first view finds them kept.
void keep_titles(const StudioApp& app);

} // namespace studio::app::menu_bar
