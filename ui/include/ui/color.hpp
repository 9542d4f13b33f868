#pragma once

#include <core/theme/color.hpp>

#include <gui/color.hpp>

namespace ui {

// A theme colour as the toolkit draws it.
constexpr gui::Color to_gui(core::theme::Color c) {
    return {c.r, c.g, c.b, c.a};
}

} // namespace ui
