#pragma once

// The terminal area's behaviour: opening, closing, selecting and renaming terminals, their size, their
// output each tick, the cursor blink, and the keys and pointer events that reach the terminal region.

#include <studio/app/message.hpp>
#include <studio/app/studio_app.hpp>
#include <studio/app/workbench/workbench_view.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <optional>

namespace studio::app::terminal {

using Task = gui::Task<Message>;

// 80 before the window reported its width, else what fits beside the terminal list, never fewer than 2.
std::uint16_t terminal_columns(const StudioApp& app);
// Gives every session the current columns and tool rows; sessions already at that size are left alone.
void sync_terminal_size(StudioApp& app);

// The new terminal shows at once; a job starts its shell and answers with msg::TerminalStarted.
Task open_new(StudioApp& app);
void started(StudioApp& app, msg::TerminalStarted& started);
// The first terminal's shell, when it waits for the first frame: a job starts it, as for a new terminal.
Task start_first_shell(StudioApp& app);
Task select(StudioApp& app, std::size_t index);
Task close(StudioApp& app, std::size_t index);
Task toggle_manager(StudioApp& app);
Task toggle_maximize(StudioApp& app);
Task rename_started(StudioApp& app, std::size_t index);
void rename_input(StudioApp& app, std::string text);
void rename_submitted(StudioApp& app);
void rename_cancelled(StudioApp& app);
void pasted(StudioApp& app, const std::optional<std::string>& text);
Task blink(StudioApp& app);
// Sets the active terminal's cursor to its drawn phase (it stops blinking without the focus).
void show_cursor(StudioApp& app);

// The tick's share: drains every session's output within its budget and follows its git folder.
void drain(StudioApp& app);

// A key press while the terminal region has the keyboard.
Task key(StudioApp& app, const gui::keyboard::KeyPressed& press);
// A pointer event; a task when the terminal took it (focus, selection, wheel), none to pass it on.
std::optional<Task> pointer(StudioApp& app, const gui::mouse::Event& event);

// The terminal area's part of the workbench view: the active grid or the empty prompt, and the list.
view::workbench::TerminalArea<Message> area(const StudioApp& app, bool live_cursor);

} // namespace studio::app::terminal
