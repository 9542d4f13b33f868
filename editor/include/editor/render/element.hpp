#pragma once

// The editor's widgets publish editor messages.

#include <editor/app/message.hpp>

#include <gui/gui.hpp>

namespace editor::render {

using Element = gui::Element<app::Message>;

} // namespace editor::render
