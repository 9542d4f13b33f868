#pragma once

// What the Search tab of the dock sends.

#include <cstddef>
#include <string>
#include <variant>

namespace studio::app::search_in_files {

namespace panel_msg {
struct QueryChanged {
    std::string text;
};
struct Clear {};
struct Run {};
struct ToggleMatchCase {};
struct ToggleWholeWord {};
struct ToggleRegex {};
struct OpenHit {
    std::size_t index = 0;
};
} // namespace panel_msg

using PanelMessage = std::variant<panel_msg::QueryChanged, panel_msg::Clear, panel_msg::Run, panel_msg::ToggleMatchCase,
                                  panel_msg::ToggleWholeWord, panel_msg::ToggleRegex, panel_msg::OpenHit>;

} // namespace studio::app::search_in_files
