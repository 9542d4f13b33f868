#pragma once

// What the dock's header holds beside its tabs and notice, from the studio's state. The view draws it and a tab
// pick measures it, so that both share the header's room alike.

#include <studio/app/update.hpp>
#include <studio/build/machine.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio::app::workbench {

struct DockHeaderContent {
    // The active target's machine strip: its label and cells; empty when the target reaches no networked machine.
    std::string machine_label;
    std::vector<std::pair<std::string, build::machine::Message>> machine_cells;
    std::optional<std::string> offer; // the update notice's text
};

DockHeaderContent dock_header_content(const StudioApp& app);

} // namespace studio::app::workbench
