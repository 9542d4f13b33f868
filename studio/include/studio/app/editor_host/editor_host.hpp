#pragma once

// The embedded editor inside the studio's window: the bands of the workbench read from the studio state,
// the size the editor is told its region is, the keyboard and pointer events that reach it, and the
// editor's drawing in the editor area.

#include <studio/app/update.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <editor/help/rows.hpp>

#include <optional>

namespace studio::app {

// What the editor is told its region is: the window less the sidebar, the terminal band, the dock and the
// menu bar, from the same layout the view draws and the hit tests use.
geometry::Size editor_region_size(const StudioApp& app);

// Applies the divider limits again after the window or the text size changed.
void reclamp_regions(StudioApp& app);

// Tells the editor its region when that differs from what it was last told: after a resize, a zoom, a
// divider drag or a band shown or hidden. Nothing before the window reported its size or without a project.
Task sync_editor_size(StudioApp& app);
// After every message: the editor holds the keyboard while the editor region has the focus, a zoom in the
// editor reaches the studio's bands, the bands fit the window, and the editor learns its region.
Task settle_editor(StudioApp& app);

// The keyboard events the studio's own chords left, by who holds the keyboard: the editor's own prompts
// first, then the focus region. Gives none when the editor does not take the event.
std::optional<Task> route_editor_key(StudioApp& app, const gui::keyboard::Event& event);
// Whether the editor's prompts, dialogs or menus hold every key before the studio's chords.
bool editor_owns_keyboard(const StudioApp& app);

// A pointer event no widget and no terminal took: with a project the editor gets it, the wheel only over
// its region.
Task route_pointer(StudioApp& app, const gui::mouse::Event& event);

// The editor's help rows as the studio shows them: the studio's keys where it takes the editor's.
editor::help::HostRows studio_help();

struct EditorParts {
    gui::Element<Message> body;
    std::optional<gui::Element<Message>> modal; // stacked above the whole workbench
};
EditorParts editor_parts(const StudioApp& app);
// The editor's tab strip, floating layers and modal layer around a page the studio draws in the editor area:
// the file manager's, or the studio's own start page while the editor's start page tab is active.
EditorParts editor_parts_around(const StudioApp& app, gui::Element<Message> page);

} // namespace studio::app
