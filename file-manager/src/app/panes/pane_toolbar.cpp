/*
 * Builds a pane's toolbar and works out how many lines it takes. tool_groups decides from the
 * capabilities of both panes which buttons carry a message, and toolbar lays the groups out,
 * wrapping them as wholes. toolbar_lines repeats that wrapping on numbers alone, so that a pane's
 * height can be computed without building any element. Both go through group_width and starts_line
 * and must advance `used` alike, or the computed height stops matching what is drawn.
 */
#include "pane_parts.hpp"

#include <ui/icons/icon.hpp>

#include <fmt/format.h>

#include <cmath>

namespace file_manager::chrome::pane_parts {

namespace {

using ui::icons::Icon;
namespace msg = pane_message;

// An empty `message` marks an action that is not available now. The button keeps its place all the
// same, so a group's width does not depend on the pane's state.
struct ToolButton {
    Icon icon;
    std::string tip;
    std::optional<PaneMessage> message;
    bool danger = false;
};

bool has_target(const PaneState& pane) {
    return pane.cursor.has_value() || !pane.selection.empty();
}

// A location that has no Place form counts as not bookmarked.
bool is_bookmarked(const PaneState& pane, const std::vector<Place>& bookmarks) {
    const auto place = Place::from_location(pane.location.id);
    return place && std::find(bookmarks.begin(), bookmarks.end(), *place) != bookmarks.end();
}

template <class M> std::optional<PaneMessage> when(bool enabled, M message) {
    if (!enabled)
        return std::nullopt;
    return PaneMessage(std::move(message));
}

// Tests Trash before DeletePermanently, the same order as delete_mode_for, so the tip names what a
// deletion would do. The word after the dot is the key.
std::string delete_tip(const Capabilities& here) {
    if (here.supports(Capability::Trash))
        return "Trash · Delete";
    if (here.supports(Capability::DeletePermanently))
        return "Delete · Delete";
    return "Delete · not offered here";
}

// Creating, renaming and deleting go by this pane's capabilities, while copying and moving go by
// what the other pane accepts.
std::vector<std::vector<ToolButton>> tool_groups(const PaneViewInput& input, const ListPlan& plan) {
    const PaneState& pane = input.pane;
    const PaneId side = input.side;
    const Capabilities& here = pane.location.capabilities;
    const Capabilities& there = input.other_capabilities;
    const bool target = has_target(pane);
    const bool bookmarked = is_bookmarked(pane, input.bookmarks);
    const bool left = side == PaneId::Left;
    // Renaming needs the cursor on an entry of the pane; a selection alone is not enough, though
    // it is for deleting or transferring.
    const bool renamable = plan.cursor_names_entry && here.supports(Capability::Rename);
    const bool deletable = here.supports(Capability::Trash) || here.supports(Capability::DeletePermanently);
    // The bare numbers in the messages tell variants apart: BeginCreate takes 0 for a file and 1
    // for a folder, TransferSelected takes 0 to copy and 1 to move.
    return {
        {
            {Icon::ArrowLeft, "Back · " + key_label("⌥←"), when(!pane.back.empty(), msg::Back{side})},
            {Icon::ArrowRight, "Forward · " + key_label("⌥→"), when(!pane.forward.empty(), msg::Forward{side})},
            {Icon::ArrowUp, "Parent folder · Backspace", msg::ParentFolder{side}},
        },
        {
            {pane.show_hidden ? Icon::EyeOff : Icon::Eye, pane.show_hidden ? "Hide dotfiles" : "Show dotfiles",
             msg::ToggleDotfiles{side}},
            {Icon::List, "Go to a bookmark or recent folder · " + key_label("⌘B"), msg::OpenPicker{side}},
            {bookmarked ? Icon::BookmarkCheck : Icon::Bookmark,
             std::string(bookmarked ? "Remove this bookmark" : "Bookmark this folder") + " · " + key_label("⌘D"),
             msg::ToggleBookmark{side}},
            {Icon::Network, "Connections", msg::OpenConnections{side}},
        },
        {
            {Icon::FilePlus, "New file · F4", when(here.supports(Capability::NewFile), msg::BeginCreate{0, side})},
            {Icon::FolderPlus, "New folder · F7",
             when(here.supports(Capability::NewFolder), msg::BeginCreate{1, side})},
        },
        {
            {left ? Icon::FileInput : Icon::FileOutput, "Copy to the other pane · F5",
             when(target && there.supports(Capability::CopyInto), msg::TransferSelected{side, 0})},
            {left ? Icon::MoveRight : Icon::MoveLeft, "Move to the other pane · F6",
             when(target && there.supports(Capability::MoveInto), msg::TransferSelected{side, 1})},
            {Icon::FilePen, "Rename · F2", when(renamable, msg::BeginRename{side})},
            {Icon::Trash, delete_tip(here), when(deletable && target, msg::DeleteSelected{side}), true},
        },
    };
}

// The icon's 16 and the padding on both sides: at scale 1, if rounding leaves the padding at 6, a
// button is 28 wide.
float button_width(float scale) {
    return 16 * scale + 2 * ui::round_padding(6 * scale);
}

// Needs at least one button, since `buttons - 1` is unsigned. Four buttons of 28 with gaps of 2
// make 118.
float group_width(std::size_t buttons, float scale) {
    return static_cast<float>(buttons) * button_width(scale) + static_cast<float>(buttons - 1) * 2;
}

// The groups wrap as wholes onto further lines; a divider (6 + 1 + 6) only stands between two groups on
// one line. Whether the group of this width starts a new line, given what the line holds so far.
bool starts_line(float used, bool line_empty, float width, float room) {
    // The first group on a line stays there even when it is wider than the room, so no line is
    // left empty.
    return !line_empty && used + 6 + 1 + 6 + width > room;
}

// The buttons in each group, as `tool_groups` makes them.
constexpr std::size_t group_sizes[] = {3, 4, 2, 4};

} // namespace

// With buttons 28 wide the groups measure 88, 118, 58 and 118. In a room of 220 the first two fit
// (88 + 13 + 118 = 219), the third would reach 290 and starts a line, and the fourth joins it at
// 189: two lines.
std::size_t toolbar_lines(float scale, float room) {
    std::size_t lines = 1;
    float used = 0.0f;
    bool line_empty = true;
    for (const std::size_t size : group_sizes) {
        const float width = group_width(size, scale);
        if (starts_line(used, line_empty, width, room)) {
            ++lines;
            used = 0.0f;
            line_empty = true;
        }
        used += (line_empty ? 0.0f : 6 + 1 + 6) + width;
        line_empty = false;
    }
    return lines;
}

// Leaves out the spacing of 6 between lines, which pane_height_for_rows adds itself.
float toolbar_line_height(float scale) {
    // The icon's line (16 × s at line height 1.3) and the button's padding above and below.
    return 16 * scale * line_height_factor + 2 * ui::round_padding(2 * scale);
}

Element toolbar(const PaneViewInput& input, const ListPlan& plan, float room) {
    const float s = chrome_scale(input.text_size);
    const gui::Color accent = ui::to_gui(input.theme.accent);
    const gui::Color danger = ui::to_gui(input.theme.danger);
    const gui::Color border = ui::to_gui(input.theme.border);

    auto lines = gui::column<PaneMessage>().spacing(6);
    auto line = gui::row<PaneMessage>().spacing(6).align_items(gui::Align::Center);
    float used = 0.0f;
    bool line_empty = true;
    for (auto& group : tool_groups(input, plan)) {
        auto buttons = gui::row<PaneMessage>().spacing(2);
        for (auto& button : group) {
            // The message and the tip can be moved out because tool_groups returns fresh groups
            // for this call.
            Element icon = ui::icons::icon_button<PaneMessage>(button.icon, std::move(button.message),
                                                               button.danger ? danger : accent, s);
            buttons.push(ui::tooltip(std::move(icon), std::move(button.tip), input.theme, gui::Placement::Bottom));
        }
        // Measured from the buttons really made, whereas toolbar_lines relies on group_sizes; a
        // button added to a group must be counted there too.
        const float width = group_width(group.size(), s);
        if (starts_line(used, line_empty, width, room)) {
            lines.push(line);
            line = gui::row<PaneMessage>().spacing(6).align_items(gui::Align::Center);
            used = 0.0f;
            line_empty = true;
        }
        if (!line_empty) {
            line.push(toolbar_divider<PaneMessage>(border, s));
            // The divider's own 1 and the row's spacing of 6 on either side of it.
            used += 6 + 1 + 6;
        }
        line.push(buttons);
        used += width;
        line_empty = false;
    }
    // The loop pushes a line when the next one starts, so the last line is still to be added.
    lines.push(line);
    return lines;
}

} // namespace file_manager::chrome::pane_parts
