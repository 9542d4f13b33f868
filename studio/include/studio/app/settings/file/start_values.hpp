#pragma once

// The values the studio starts with, taken from a loaded settings record with its defaults and bounds.
// A damaged or hand-edited file must never size the window or the terminal absurdly.

#include <studio/app/settings/file/studio_config.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace studio::settings {

struct WindowSize {
    float width = 1024;
    float height = 768;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The largest size a window system accepts in either direction.
inline constexpr float max_window_side = 32767;
// Far above what any screen shows; a bigger saved count would only allocate a giant terminal grid.
inline constexpr std::uint32_t max_saved_tool_rows = 1000;

struct StartValues {
    WindowSize window;
    PanelChoices panels;
    std::string theme = "neon-retro";
    float sidebar_width = 240;
    std::uint32_t tool_rows = 12;
    std::optional<std::uint32_t> tool_rows_before_maximize;
    float output_body_height = 180;
    bool check_for_updates = true;
    bool offer_betas = false;
};

// Both sides saved, finite, above 0 and at most 32767, or else 1024 × 768.
WindowSize window_size(const StudioConfig& config);

StartValues start_values(const StudioConfig& config);

} // namespace studio::settings
