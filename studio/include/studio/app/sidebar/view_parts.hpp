#pragma once

// The pieces the sidebar's view is built from, public so that their rules can be checked alone.

#include <studio/app/sidebar/sidebar.hpp>

#include <ui/icons/icon.hpp>

#include <core/theme/theme.hpp>

#include <gui/gui.hpp>

#include <optional>
#include <string>

namespace studio::app::sidebar {

// One panel tab of the strip.
gui::Element<Message> sidebar_tab(const core::theme::Theme& theme, const std::string& label, bool selected,
                                  SidebarPanel panel, float s);

// How far along its range (0 to 1) the tab strip is scrolled to show the panel's tab whole in a column this
// wide: the first tab at the strip's start, the last at its end, a middle one by the least scroll.
float tab_strip_fraction(float sidebar_width, float s, SidebarPanel panel);

// One tooltip-wrapped icon button of the Explorer's toolbar; without a message it is disabled.
gui::Element<Message> explorer_toolbar(const core::theme::Theme& theme, ui::icons::Icon icon, std::string tip,
                                       std::optional<Message> message, float s);

// What the toolbar's buttons depend on: a selected entry below a root, whether it is pinned, and
// whether the selected row is an attached folder that can be removed.
struct ToolbarState {
    bool entry_selected = false;
    bool pinned = false;
    bool detachable = false;
};
ToolbarState toolbar_state(const StudioApp& app);

gui::ContainerStyle bookmark_rows(const core::theme::Theme& theme, bool selected);

// A tree row's background: the drop target, then the selected row, then the hovered row.
enum class RowMark : std::uint8_t { None, Hovered, Selected, SelectedFocused, DropTarget };
gui::ContainerStyle sidebar_rows(const core::theme::Theme& theme, RowMark mark);
RowMark row_mark(const StudioApp& app, const StudioTree& tree, std::size_t index);

// The line shown in place of the panel's rows when its tree is absent or empty; none for an Outline
// without an active document.
std::optional<std::string> empty_text(const StudioApp& app);

// Where the inline field goes among the Explorer's rows.
struct EditPlacement {
    std::size_t row = 0; // the row replaced (rename) or followed (new entry)
    bool replaces = false;
    float indent = 0;
};
std::optional<EditPlacement> edit_placement(const StudioApp& app);

// The rows' column width: at least the sidebar's less 8, wider when a row needs it.
float rows_width(const StudioApp& app, const StudioTree& tree);

gui::Element<Message> tree_edit_field(const StudioApp& app, const TreeEdit& edit, float indent);

// The panel body over a tree with rows: only the rows in view are built.
gui::Element<Message> tree_rows(const StudioApp& app, const StudioTree& tree);

} // namespace studio::app::sidebar
