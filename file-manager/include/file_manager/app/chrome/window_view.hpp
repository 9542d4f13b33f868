#pragma once

// Everything the file manager shows, built once per frame from the application state: the two panes
// with the swap button between them and the notices and transfers dock (the main element), and at
// most one overlay on top (a card, a dialog or the row menu). Every action is an application
// `Message`; the pane view's and the hex card's own messages are turned into it here.
//
// A host that gives the file manager a region of its window calls `window_view` with that region's
// bounds (or `view_parts`, to stack the overlay over its whole window itself).

#include <file_manager/app/app.hpp>
#include <file_manager/app/hex/hex_card.hpp>
#include <file_manager/app/panes/pane_view.hpp>

#include <gui/gui.hpp>

#include <optional>
#include <string>
#include <vector>

namespace file_manager::chrome {

using AppMessage = app::Message;
using AppElement = gui::Element<AppMessage>;

// Where the file manager draws in this frame.
struct WindowFrame {
    app::Size window;             // the whole window: cards are sized against it
    app::Bounds area;             // the part of the window the file manager fills
    gui::Clock::time_point now{}; // the present, for the scroll bars' fade
};

// The frame the application itself records (its window size and the area it was given).
WindowFrame frame_of(const app::App& app, gui::Clock::time_point now);

struct ViewParts {
    AppElement main;                   // exactly the area's size
    std::optional<AppElement> overlay; // drawn over the main element
};

ViewParts view_parts(const app::App& app, const WindowFrame& frame);

// The main element with the overlay stacked on it, both the area's size: what a host puts into the
// region it gives the file manager.
AppElement window_view(const app::App& app, const WindowFrame& frame);

// The notices and transfers dock: the header and, unless collapsed, the body `body_height` high. With no
// height for the body the header carries the latest notice instead.
AppElement dock_view(const app::App& app, float body_height);

// The height the dock's Queue body needs to show a waiting transfer's question and all its answers; 0 when no
// transfer waits for one.
float conflict_body_height(const app::App& app);

// The pane view's and hex card's messages as the application's.
AppMessage app_message(PaneMessage message);
AppMessage app_message(hex::HexCardMessage message);

// A queue row's status as the dock shows it ("Running · 1.0 KiB").
std::string queue_status_text(const queue::QueueRow& row);

// The help card's rows: the keys as this system spells them, and what they do.
struct HelpRow {
    std::string keys;
    std::string description;
};
// Rows whose chord `host_takes` names (the host answers it) are left out.
std::vector<HelpRow> help_rows(const std::function<bool(std::string_view)>& host_takes = {});
// The help list's height in a window this high: 160 to 460.
float help_list_height(float window_height);

// "can: browse, read · not offered: write, …": what a location offers, in a fixed order.
std::string capability_summary(const Capabilities& capabilities);

// The swap column's width: 24 × s.
float swap_column_width(float text_size);
// The dock body's height: 132 × s.
float dock_body_height(float text_size);
// The rows each pane keeps before the dock's body gets any room.
inline constexpr std::size_t rows_kept = 7;
// The body's height in an area this high with panes this wide: the dock gives way to the panes, which
// keep room for their column headers and `panes_keep` rows; 0 when not even one line of the body would fit.
// A body that `wants` more than its height grows to it, as far as the panes give way.
float dock_body_room(float text_size, float area_height, float pane_width, std::size_t panes_keep = rows_kept,
                     float wants = 0);
// The height an area this wide needs for the panes to keep their `rows_kept` rows, with the dock's header
// under them: what a host gives the file manager before anything else of its own.
float area_height_kept(float text_size, float area_width);

} // namespace file_manager::chrome
