#pragma once

// The workbench's bands as numbers: the menu bar on top, the sidebar on the left, the editor in the
// middle, the terminal band below it and the dock at the bottom. The view draws these bands and the hit
// tests, divider drags and terminal sizing use the same arithmetic, so it lives here once.

#include <studio/app/workbench/divider.hpp>
#include <cstdint>
#include <optional>

namespace studio::geometry {

// The stored numbers and switches the bands follow; the studio state holds one of these.
struct Workbench {
    float window_width = 0; // 0 until the window reported its size
    float window_height = 0;
    float text_size = 16;
    float cell_width = 9.6f; // the monospace cell at the text size
    float row_height = 19.0f;
    std::uint64_t tool_rows = 12;
    std::optional<std::uint64_t> tool_rows_before_maximize;
    float sidebar_width = 240;
    float output_body_height = 180;
    bool sidebar_visible = true;
    bool terminal_visible = false;
    bool terminal_manager_visible = true;
    bool output_visible = false;
};

// What else decides which bands show.
struct Presence {
    bool project_open = false;
    bool notice_showing = false;
    bool update_offered = false;
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

inline constexpr float divider_thickness = 6;
inline constexpr float terminal_padding = 16; // 8 above the grid and 8 below
inline constexpr float terminal_inset = 8;
inline constexpr float min_sidebar_width = 220;
inline constexpr float max_sidebar_width = 600;
inline constexpr float min_output_body_height = 40;
inline constexpr std::uint64_t min_tool_rows = 2;

// Bars follow the text size, half as fast above the base size 15.
float chrome_scale(float text_size);

// One frame's bands, made from the workbench and what is present.
struct Layout {
    float window_width = 0;
    float window_height = 0;
    std::uint64_t tool_rows = 0;
    float cell_height = 0;
    float scale = 1;
    float sidebar_width = 0;
    float output_body_height = 0;
    bool sidebar_shown = false;
    bool terminal_shown = false;
    bool terminal_manager_shown = false;
    bool dock_shown = false;
    bool output_shown = false;

    float menu_bar_height() const { return 26 * scale; }
    float dock_row_height() const { return 24 * scale; }
    float dock_height() const;
    float terminal_band_height() const;
    float terminal_manager_width() const { return (terminal_manager_shown ? 184 : 32) * scale; }
    // The height the editor always keeps: five text rows and the allowances of its own bars.
    float min_editor_height() const;
    bool over_editor(float x, float y) const;
    std::uint64_t max_tool_rows() const;

    Rect menu_bar() const;
    Rect sidebar() const; // empty when not shown
    Rect editor() const;
    Rect terminal_band() const; // divider included at its top
    Rect dock() const;          // empty when not shown
};

Layout layout(const Workbench& workbench, const Presence& presence);

enum class Region { Other = 0, Terminal = 1, Sidebar = 2 };
Region region_at(const Workbench& workbench, const Presence& presence, float x, float y);

// The active terminal's character grid; all zero when the terminal is hidden.
Rect terminal_grid_rect(const Workbench& workbench, const Presence& presence);
bool over_terminal_viewport(const Workbench& workbench, const Presence& presence, float x, float y);

// What the embedded editor is told its region is; never negative.
Size editor_region_size(const Workbench& workbench, const Presence& presence);

// 80 before the window reported its width, else what fits, never fewer than 2.
std::uint16_t terminal_columns(const Workbench& workbench);

// Stores the proposed size within its limits; whether it changed (by a pixel, or a row). Nothing changes
// before the window's size is known.
bool set_divider_size(Workbench& workbench, const Presence& presence, Divider divider, float value);

// Applies the divider limits again after the window or the text size changed, or a band was shown: the dock's
// body within what the window leaves it, then the terminal, which gives up rows to the body, then the sidebar.
void reclamp_regions(Workbench& workbench, const Presence& presence);

// Whether the bands that show fit the window as they stand: false once a band shown (the dock's body opened,
// the terminal brought back) leaves the others more than the window has.
bool bands_fit(const Workbench& workbench, const Presence& presence);

// Whether the editor's text size differs from the studio's enough to adopt it (a zoom that changed nothing
// must not re-measure or resize anything).
bool text_size_changed(float studio_size, float editor_size);

// Takes a new text size with its measured cell and re-clamps the dividers. The caller then resizes the
// terminals and tells the editor its region.
void adopt_text_size(Workbench& workbench, const Presence& presence, float text_size, float cell_width,
                     float row_height);

} // namespace studio::geometry
