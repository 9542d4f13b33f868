#pragma once

#include <ui/icons/icon.hpp>

#include <gui/gui.hpp>

namespace ui::icons {

// The fifty decoded icons, made once for the whole process on first use.
const std::array<gui::SvgHandle, icon_count>& handles();

// The icon at a size, its strokes in the colour's red, green and blue, drawn at the colour's opacity.
gui::Svg tinted(Icon icon, gui::Color color, float size);

} // namespace ui::icons
