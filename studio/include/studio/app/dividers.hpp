#pragma once

// The workbench's three dividers: the sidebar's (a width), the terminal's (a number of text rows) and the
// bottom panel's (a height). Dragged with the pointer, reset by a double click, nudged from the keyboard;
// each change is laid out at once and kept in the studio's settings.

#include <studio/app/update.hpp>

#include <cstdint>
#include <optional>

namespace studio::app::dividers {

inline constexpr float default_sidebar_width = 240;
inline constexpr std::uint64_t default_tool_rows = 12;
inline constexpr float default_output_body_height = 180;
// A nudge moves the sidebar by this many pixels; the other dividers move by a text row.
inline constexpr float sidebar_nudge = 16;

// Begins a drag at the last pointer position.
void pressed(StudioApp& app, geometry::Divider divider);
// Puts a shown divider back at its default size.
Task double_clicked(StudioApp& app, geometry::Divider divider);
// Moves a shown divider by whole steps.
Task nudged(StudioApp& app, geometry::Divider divider, std::int8_t steps);
// Whether a widget took the pointer event: the press that began a drag on the divider's own strip is a
// taken one and must not end it.
enum class PointerSource { Free, Captured };
// While a divider is dragged every pointer event is the drag's, whichever widget it passed over: a move
// resizes, a free press or the left button's release ends the drag and saves. None when no drag runs.
std::optional<Task> drag_pointer(StudioApp& app, const gui::mouse::Event& event, PointerSource source);

// What the dividers' messages do; a pointer event a widget took goes on to the embedded file manager when no
// drag takes it.
struct Handler {
    StudioApp& app;

    Task operator()(msg::DividerPressed m);
    Task operator()(msg::DividerDoubleClicked m);
    Task operator()(msg::DividerNudged m);
    Task operator()(msg::CapturedPointer m);
};

} // namespace studio::app::dividers
