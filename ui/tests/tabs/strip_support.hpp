/*
 * Builds tab strips from single letters and reads back the active tab's text.
 */
#pragma once

#include <ui/tabs/strip.hpp>

#include <string>
#include <string_view>

using TextStrip = ui::tabs::Strip<std::string>;

// Ungrouped tabs named by the letters of `names`.
inline TextStrip strip_of(std::string_view names) {
    TextStrip strip;
    for (char c : names)
        strip.push_in_group(std::string(1, c), std::nullopt);
    return strip;
}

// Needs at least one tab: an empty strip reports active index 0, which has no entry.
inline std::string active_item(const TextStrip& strip) {
    return strip.entries()[strip.active()].item;
}
