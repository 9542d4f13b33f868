#pragma once

#include <cstdint>

namespace studio::geometry {

// The workbench's three dividers: between the sidebar and the editor, above the terminal area, above the
// bottom dock.
enum class Divider : std::uint8_t { Sidebar = 0, Terminal = 1, Output = 2 };

} // namespace studio::geometry
