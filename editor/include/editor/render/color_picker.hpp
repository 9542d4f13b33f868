#pragma once

// The colour picker of a tab or a tab group, opened by a secondary press on its chip.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>
#include <utility>

namespace editor::render {

// Where the picker stands: at the press, kept inside the editor area while its size is known, never
// above or left of its corner.
std::pair<float, float> color_picker_position(const app::EditorApp& editor);

std::optional<Element> color_picker_overlay(const app::EditorApp& editor);

} // namespace editor::render
