#pragma once

// The colour picker of a tab or a tab group, opened by a secondary press on its chip.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>
#include <utility>

namespace editor::render {

// Where the picker asks to stand: just below the press, never above or left of the editor area's corner. The
// popup moves back left and up from there by its own drawn size as far as it must to show whole in the area.
std::pair<float, float> color_picker_position(const app::EditorApp& editor);

std::optional<Element> color_picker_overlay(const app::EditorApp& editor);

} // namespace editor::render
