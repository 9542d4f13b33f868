#pragma once

// The row of editor tabs above the panes: tabs and group bands, the active tab's underline, a
// close button on every tab, drop gaps, and buttons for a new tab and for scrolling the strip.

#include <editor/render/element.hpp>

#include <editor/app/editor_app.hpp>

#include <optional>
#include <string>

namespace editor::render {

Element tab_strip(const app::EditorApp& editor);
// The floating copy of a dragged tab or group, once the pointer moved more than 5 pixels.
std::optional<Element> drag_ghost(const app::EditorApp& editor);

// The renamed title, or the focused document's name with "*" while it has unsaved changes.
std::optional<std::string> tab_title(const app::EditorApp& editor, std::size_t index);
gui::Color tab_color(const app::EditorApp& editor, std::size_t index);

// Band position of a strip item: 1 alone, 2 first, 3 inside, 4 last of its group's band.
std::uint8_t band_position(bool in_band, bool joins_previous, bool joins_next);
Element banded_entry(Element content, gui::Color color, std::uint8_t band, bool underline, gui::Color underline_color,
                     float scale);

// The inline rename field of tabs and groups.
Element rename_field(const app::EditorApp& editor, float size);

} // namespace editor::render
