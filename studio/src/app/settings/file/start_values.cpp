/*
 * Turns a stored StudioConfig into the values the program starts with. A field that is absent gets
 * its default here, so the defaults for a first run are these literals. Numbers that decide layout
 * are also checked or bounded, since the stored config may hold sizes that cannot be used.
 */
#include <studio/app/settings/file/start_values.hpp>

#include <algorithm>
#include <cmath>

namespace studio::settings {

namespace {

// Infinity and NaN are refused along with zero and negative sides; max_window_side itself is still
// accepted.
bool usable_side(float side) {
    return std::isfinite(side) && side > 0 && side <= max_window_side;
}

} // namespace

WindowSize window_size(const StudioConfig& config) {
    // The size counts only as a pair: a stored width of 800 with no height gives the default
    // WindowSize, not 800 beside a default height.
    if (!config.window_width || !config.window_height) {
        return {};
    }
    if (!usable_side(*config.window_width) || !usable_side(*config.window_height)) {
        return {};
    }
    return {*config.window_width, *config.window_height};
}

StartValues start_values(const StudioConfig& config) {
    StartValues start;
    start.window = window_size(config);
    start.panels.focus = config.focus.value_or(FocusConfig::Editor);
    start.panels.sidebar_visible = config.sidebar_visible.value_or(true);
    start.panels.terminal_visible = config.terminal_visible.value_or(false);
    start.panels.terminal_manager_visible = config.terminal_manager_visible.value_or(true);
    start.panels.output_visible = config.output_visible.value_or(false);
    start.panels.bottom_tab = config.bottom_tab.value_or(BottomTabConfig::Build);
    start.panels.sidebar_panel = config.sidebar_panel.value_or(SidebarPanelConfig::Explorer);
    start.panels.settings_page = config.settings_page.value_or(SettingsPageConfig::General);
    start.theme = config.theme.value_or("neon-retro");
    // An infinite width (a huge number read as a 32-bit float) clamps to the maximum like any large one.
    start.sidebar_width = std::clamp(config.sidebar_width.value_or(240.0f), 220.0f, 600.0f);
    const float body = config.output_body_height.value_or(180.0f);
    // There is no upper bound, so infinity would pass through max; it falls back to 180 instead. A
    // stored 20 becomes 40, and 900 stays 900.
    start.output_body_height = std::isfinite(body) ? std::max(body, 40.0f) : 180.0f;
    start.tool_rows = std::clamp<std::uint32_t>(config.tool_rows.value_or(12), 2, max_saved_tool_rows);
    // Stays empty when nothing was stored, unlike tool_rows, which falls back to 12.
    if (config.tool_rows_before_maximize) {
        start.tool_rows_before_maximize =
            std::clamp<std::uint32_t>(*config.tool_rows_before_maximize, 2, max_saved_tool_rows);
    }
    start.check_for_updates = config.check_for_updates.value_or(true);
    start.offer_betas = config.offer_betas.value_or(false);
    return start;
}

} // namespace studio::settings
