#pragma once

// The editor's open comparison as the Source Control tab lists it: its caption, its changed files with their
// kinds, and the buttons that re-scan and close it. Every control sends the editor's own comparison messages.

#include <studio/app/message.hpp>
#include <studio/app/studio_app.hpp>

#include <gui/element.hpp>

#include <optional>

namespace studio::app::source_control {

// The height of one changed-file row at the interface scale.
float comparison_row_height(float scale);

// The section, while the editor has a comparison open; nothing otherwise.
std::optional<gui::Element<Message>> comparison_section(const StudioApp& app);

} // namespace studio::app::source_control
