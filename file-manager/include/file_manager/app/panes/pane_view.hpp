#pragma once

// One browser pane as the user sees it: toolbar, location header, the file list with its column
// headers, and the status line. A pure function of the pane state and a few application values; every
// action is a `PaneMessage` that the application turns into its own message.
//
// The list builds only the rows near the part in view (with spacers for the rest, and the cursor row
// always), so a folder of 100,000 entries costs a frame no more than one of a hundred. For that the
// application keeps, per pane, where the list was last scrolled to (`PaneScrolled` reports it).

#include <file_manager/app/app_state.hpp>
#include <file_manager/app/chrome/styles.hpp>
#include <file_manager/columns/file_settings.hpp>
#include <file_manager/pane/pane_id.hpp>
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/places/places.hpp>

#include <gui/gui.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace file_manager::chrome {

namespace pane_message {
struct Back {
    PaneId pane;
    friend bool operator==(const Back&, const Back&) = default;
};
struct Forward {
    PaneId pane;
    friend bool operator==(const Forward&, const Forward&) = default;
};
struct ParentFolder {
    PaneId pane;
    friend bool operator==(const ParentFolder&, const ParentFolder&) = default;
};
struct ToggleDotfiles {
    PaneId pane;
    friend bool operator==(const ToggleDotfiles&, const ToggleDotfiles&) = default;
};
struct OpenPicker {
    PaneId pane;
    friend bool operator==(const OpenPicker&, const OpenPicker&) = default;
};
struct ToggleBookmark {
    PaneId pane;
    friend bool operator==(const ToggleBookmark&, const ToggleBookmark&) = default;
};
struct OpenConnections {
    PaneId pane;
    friend bool operator==(const OpenConnections&, const OpenConnections&) = default;
};
// kind 0 a file, 1 a folder.
struct BeginCreate {
    std::uint8_t kind = 0;
    PaneId pane;
    friend bool operator==(const BeginCreate&, const BeginCreate&) = default;
};
// mode 0 copy, 1 move.
struct TransferSelected {
    PaneId pane;
    std::uint8_t mode = 0;
    friend bool operator==(const TransferSelected&, const TransferSelected&) = default;
};
struct BeginRename {
    PaneId pane;
    friend bool operator==(const BeginRename&, const BeginRename&) = default;
};
struct DeleteSelected {
    PaneId pane;
    friend bool operator==(const DeleteSelected&, const DeleteSelected&) = default;
};
// `width` is the column's width on screen divided by the chrome scale.
struct ColumnResizeStart {
    FileColumn column = FileColumn::Name;
    float width = 0.0f;
    friend bool operator==(const ColumnResizeStart&, const ColumnResizeStart&) = default;
};
struct ColumnResizeEnd {
    friend bool operator==(const ColumnResizeEnd&, const ColumnResizeEnd&) = default;
};
struct PaneFocus {
    PaneId pane;
    friend bool operator==(const PaneFocus&, const PaneFocus&) = default;
};
struct RowPress {
    PaneId pane;
    EntryId entry;
    friend bool operator==(const RowPress&, const RowPress&) = default;
};
struct OpenEntry {
    PaneId pane;
    EntryId entry;
    friend bool operator==(const OpenEntry&, const OpenEntry&) = default;
};
// The right press on a row: the application opens the row menu for the entry.
struct RowMenu {
    PaneId pane;
    EntryId entry;
    friend bool operator==(const RowMenu&, const RowMenu&) = default;
};
struct RowHover {
    PaneId pane;
    std::optional<EntryId> entry;
    friend bool operator==(const RowHover&, const RowHover&) = default;
};
struct ToggleExpanded {
    PaneId pane;
    EntryId entry;
    friend bool operator==(const ToggleExpanded&, const ToggleExpanded&) = default;
};
// The list moved: the application records the moment (for the scroll bar's fade) and where it is.
struct PaneScrolled {
    PaneId pane;
    float offset = 0.0f;          // the top of the part in view, in list pixels
    float viewport_height = 0.0f; // the height of the part in view
    friend bool operator==(const PaneScrolled&, const PaneScrolled&) = default;
};
} // namespace pane_message

using PaneMessage =
    std::variant<pane_message::Back, pane_message::Forward, pane_message::ParentFolder, pane_message::ToggleDotfiles,
                 pane_message::OpenPicker, pane_message::ToggleBookmark, pane_message::OpenConnections,
                 pane_message::BeginCreate, pane_message::TransferSelected, pane_message::BeginRename,
                 pane_message::DeleteSelected, pane_message::ColumnResizeStart, pane_message::ColumnResizeEnd,
                 pane_message::PaneFocus, pane_message::RowPress, pane_message::OpenEntry, pane_message::RowMenu,
                 pane_message::RowHover, pane_message::ToggleExpanded, pane_message::PaneScrolled>;

using app::PaneScroll;

struct PaneViewInput {
    const core::theme::Theme& theme;
    float text_size = 15.0f;
    PaneId side = PaneId::Left;
    bool active = false;
    const PaneState& pane;
    Capabilities other_capabilities; // of the other pane's location
    const std::vector<Place>& bookmarks;
    const FileSettings& files;
    float width = 512.0f;         // the pane's width
    float window_height = 768.0f; // bounds the list's viewport until the list reports its own
    PaneScroll scroll;
    std::optional<gui::Clock::time_point> last_scroll; // absent until the list first scrolled
    gui::Clock::time_point now{};
};

gui::Element<PaneMessage> pane_view(const PaneViewInput& input);

// Widget ids the application reaches.
std::string pane_scroll_id(PaneId side);
std::string pane_cursor_row_id(PaneId side);
std::string pane_top_band_id(PaneId side);

// The scroll bar shows fully for 0.7 s after the list last scrolled, then fades out over 0.5 s; a list
// that never scrolled shows none.
float scrollbar_opacity(std::optional<gui::Clock::time_point> last_scroll, gui::Clock::time_point now);

// The fixed heights of the list's lines, so that the application can scroll a row into view without
// the row being built: the column headers (fixed above the scrolled part), then, scrolled, the ".." row
// and every entry row.
struct ListGeometry {
    float header_height = 0.0f;
    float parent_height = 0.0f;
    float row_height = 0.0f;
    // The top of the entry row at this index of `PaneState::rows`, in scrolled list pixels.
    float row_top(std::size_t index) const { return parent_height + row_height * static_cast<float>(index); }
};
ListGeometry list_geometry(float text_size);

// The on-screen width of each visible column at text size t, Name first, every column the user turned on kept
// and the row never wider than `list_width` (where it is wider than the columns, Name takes the rest, its
// text shortened with "…"). The others take configured × s (Size at least `min_size_width`, what its widest
// value needs). A narrower list takes from the columns in this order, each step down to its floor: Name to
// its comfortable width (`name_comfortable_width` × s); the columns other than Size to the least width a
// column can be set to; Name to `name_least_width` × s; Size to that least width; the columns other than Size,
// then Size, to "…" alone; Name to the head and tail of a name (`ColumnFloors::name_head`); the others to a
// sliver; Name to the ".." row and its title; then every column its share. Name never takes more
// than its configured width's worth of these floors, and alone it keeps at least its configured width.
inline constexpr float name_comfortable_width = 160.0f;
inline constexpr float name_least_width = 120.0f;
// The characters of a name (around its "…") that a narrowed Name column keeps room for.
inline constexpr float name_head_characters = 6.0f;
struct ColumnFloors {
    float name_head = 0.0f;      // the ".." row, the title "Name" and `name_head_characters` of a name
    float name_least = 0.0f;     // the ".." row and the title "Name" whole
    float value_ellipsis = 0.0f; // a value and a title shortened to "…"
    float value_least = 0.0f;    // a sliver, never zero
};
ColumnFloors column_floors(float text_size);
// The room a list cell keeps beside the characters it counts: a text is laid out to whole pixels, and a glyph
// such as "—" reaches a pixel past its advance.
inline constexpr float text_slack = 2.0f;
// The icon scale of a folder row's disclosure button, relative to chrome scale s.
inline constexpr float disclosure_icon_scale = 0.75f;
// The width a folder row's disclosure button takes before the name, at chrome scale s: at least the 18 × s
// of other rows' space.
float disclosure_width(float scale);
struct ColumnLayout {
    FileColumn column = FileColumn::Name;
    float width = 0.0f;
};
std::vector<ColumnLayout> column_layout(const FileSettings& files, float text_size, float list_width,
                                        float min_size_width);

// The width the Size column needs to show `characters` characters whole at this text size.
float size_column_need(std::size_t characters, float text_size);

// The height a pane `pane_width` wide takes to show its toolbar, location, column headers, ".." row,
// `rows` entry rows and status line.
float pane_height_for_rows(float text_size, float pane_width, std::size_t rows);

// The width the list's columns share in a pane this wide (the pane's and the list box's padding and
// the frame taken off).
float list_width_in_pane(float pane_width);

// The status line's text: "Loading…", "{} items" (hidden entries left out while not shown, children
// of folders opened in place not counted), or "Could not load: {}".
std::string status_text(const PaneState& pane);

} // namespace file_manager::chrome
