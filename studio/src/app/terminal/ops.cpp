/*
 * Carries out what the user and the tick ask of the terminals. A new terminal is listed at once
 * while a job spawns its shell, and the answer returns as a TerminalStarted message that started()
 * passes to the manager. After that, drain() takes output on each tick, and key() and pointer()
 * feed input to the active session. Setting app.idle to 0 marks activity; the tick counts it up
 * again.
 */
#include <studio/app/terminal/ops.hpp>
#include <studio/app/update.hpp>

#include <term/keys.hpp>
#include <term/surface.hpp>

#include <ui/scrolling.hpp>

#include <algorithm>

namespace studio::app::terminal {

std::uint16_t terminal_columns(const StudioApp& app) {
    return geometry::terminal_columns(app.workbench());
}

// Resizes each session, not only the active one, so a terminal switched to already fits. Sessions
// with the right size are skipped, which lets drain() call this on each tick. The height never
// goes below 2 rows.
void sync_terminal_size(StudioApp& app) {
    const std::uint16_t columns = terminal_columns(app);
    const std::uint16_t rows = std::max<std::uint16_t>(app.tool_rows, 2);
    for (auto& managed : app.terminals.sessions())
        if (managed.session.pty_cols != columns || managed.session.pty_rows != rows)
            managed.session.resize(columns, rows);
}

namespace {

// A job starts the shell; msg::TerminalStarted hands it to its waiting terminal.
Task start_in_job(ShellStart start) {
    // Copied out before start is moved into the job, as both callbacks below need it.
    const std::uint32_t number = start.number;
    // Success and failure both come back as TerminalStarted. A failure is wrapped as a
    // StartedShell holding the error text, so the waiting terminal learns of it by the same path
    // instead of waiting on.
    return gui::blocking([start = std::move(start)] { return TerminalManager::start_shell(start); },
                         [number](std::shared_ptr<term::StartedShell> shell) {
                             return Message(msg::TerminalStarted{number, std::move(shell)});
                         },
                         [number](std::string error) {
                             return Message(
                                 msg::TerminalStarted{number, std::make_shared<term::StartedShell>(std::unexpected(
                                                                  "The shell could not be started: " + error + "."))});
                         });
}

} // namespace

Task open_new(StudioApp& app) {
    std::optional<std::string> folder;
    if (app.project)
        folder = app.project->root.string();
    // Uses the same floor of 2 rows as sync_terminal_size(). Without a project the folder stays
    // empty.
    ShellStart start =
        app.terminals.open(terminal_columns(app), std::max<std::uint16_t>(app.tool_rows, 2), std::move(folder));
    app.terminal_visible = true;
    app.focus = Region::Terminal;
    app.idle = 0;
    save_studio_config(app);
    return start_in_job(std::move(start));
}

Task start_first_shell(StudioApp& app) {
    if (!app.first_shell)
        return Task::none();
    // Taken out and cleared, so a repeated message cannot start the same shell twice.
    ShellStart start = std::move(*app.first_shell);
    app.first_shell.reset();
    app.idle = 0;
    return start_in_job(std::move(start));
}

void started(StudioApp& app, msg::TerminalStarted& started) {
    if (!started.shell)
        return;
    // Moves the pty out of the shared object, so handling the same message again would find
    // nothing useful in it.
    app.terminals.shell_started(started.number, *started.shell);
    app.idle = 0;
}

Task select(StudioApp& app, std::size_t index) {
    // An open rename is dropped even if the index turns out to be out of range.
    app.terminal_rename.reset();
    if (app.terminals.select(index)) {
        app.focus = Region::Terminal;
        show_cursor(app);
    }
    return Task::none();
}

Task close(StudioApp& app, std::size_t index) {
    // The rename remembers an index, and erasing a session shifts those after it; a kept edit
    // could land on another terminal.
    app.terminal_rename.reset();
    // Dropping the session hangs its shell up.
    if (app.terminals.close(index) && app.terminals.sessions().empty() && app.focus == Region::Terminal)
        app.focus = Region::Editor;
    return Task::none();
}

Task toggle_manager(StudioApp& app) {
    app.terminal_manager_visible = !app.terminal_manager_visible;
    save_studio_config(app);
    // Comes after the flag is flipped, so the columns are worked out from the new layout.
    sync_terminal_size(app);
    return Task::none();
}

// The remembered height doubles as the maximized flag. With 12 rows and room for 40, the first
// call stores 12 and sets 40, and the second goes back to 12. If the window has shrunk meanwhile
// to room for 8, the second call gives 8, and with room for 1 it still gives 2.
Task toggle_maximize(StudioApp& app) {
    app.terminal_visible = true;
    const std::uint64_t most = app.layout().max_tool_rows();
    // The row limit is 64 bits wide and tool_rows 16, so larger values stop at 65535 instead of
    // wrapping.
    const auto clamp_rows = [](std::uint64_t rows) {
        return static_cast<std::uint16_t>(std::min<std::uint64_t>(rows, std::numeric_limits<std::uint16_t>::max()));
    };
    if (!app.tool_rows_before_maximize) {
        app.tool_rows_before_maximize = app.tool_rows;
        app.tool_rows = clamp_rows(most);
    } else {
        const std::uint64_t remembered = *app.tool_rows_before_maximize;
        app.tool_rows = clamp_rows(std::max<std::uint64_t>(std::min(remembered, most), 2));
        app.tool_rows_before_maximize.reset();
    }
    save_studio_config(app);
    sync_terminal_size(app);
    return Task::none();
}

Task rename_started(StudioApp& app, std::size_t index) {
    const auto& sessions = app.terminals.sessions();
    if (index >= sessions.size())
        return Task::none();
    // The edit starts from the current name and works on its own copy; the session's name changes
    // only on submit.
    app.terminal_rename = TerminalRename{index, sessions[index].name};
    return Task(gui::focus(gui::Id("studio-terminal-rename")));
}

void rename_input(StudioApp& app, std::string text) {
    // Input that arrives after the edit has ended is ignored.
    if (app.terminal_rename)
        app.terminal_rename->text = std::move(text);
}

void rename_submitted(StudioApp& app) {
    if (!app.terminal_rename)
        return;
    const TerminalRename rename = std::move(*app.terminal_rename);
    // The edit closes whatever rename() answers; a blank text just leaves the old name.
    app.terminal_rename.reset();
    app.terminals.rename(rename.index, rename.text);
}

void rename_cancelled(StudioApp& app) {
    app.terminal_rename.reset();
}

void pasted(StudioApp& app, const std::optional<std::string>& text) {
    // The clipboard is read asynchronously, so the text goes to the terminal active when it
    // arrives, which may not be the one where the chord was pressed.
    term::TerminalSession* session = app.terminals.active_session();
    if (session == nullptr || !text)
        return;
    session->paste(*text);
    app.idle = 0;
}

void show_cursor(StudioApp& app) {
    if (term::TerminalSession* session = app.terminals.active_session())
        session->cursor_blink_on = true;
}

namespace {

// The cursor's cell in the window, a pixel wider on each side for the grid's rounding to device pixels.
std::optional<QRectF> cursor_cell_in_window(const StudioApp& app, const term::TerminalSession& session) {
    const geometry::Workbench bench = app.workbench();
    const geometry::Rect grid = geometry::terminal_grid_rect(bench, app.presence());
    if (grid.width <= 0 || grid.height <= 0)
        return std::nullopt;
    const term::surface::GridMetrics metrics{&app.theme, bench.text_size, bench.cell_width, bench.row_height};
    const auto cell = term::surface::cursor_cell(session, metrics);
    if (!cell)
        return std::nullopt;
    // The cell is relative to the grid. A cell of 8 by 18 at (16, 36) in a grid at (200, 500)
    // moves to (216, 536) and grows to 10 by 20 at (215, 535). The intersection then keeps the
    // repaint within the grid and its one-pixel margin.
    const QRectF in_window = cell->translated(grid.x, grid.y).adjusted(-1, -1, 1, 1);
    return in_window.intersected(QRectF(grid.x, grid.y, grid.width, grid.height).adjusted(-1, -1, 1, 1));
}

} // namespace

Task blink(StudioApp& app) {
    term::TerminalSession* session = app.terminals.active_session();
    if (session == nullptr || (app.focus != Region::Terminal && session->cursor_blink_on))
        return Task::unchanged();
    // Away from the terminal the cursor is shown for good: the blink's timer ends with this update.
    if (app.focus != Region::Terminal) {
        session->cursor_blink_on = true;
        return Task::none();
    }
    // Flipped even while the terminal is hidden; only the repaint is skipped.
    session->cursor_blink_on = !session->cursor_blink_on;
    // Only the cursor's cell changes on the screen; a hidden terminal or a hidden cursor shows no change.
    if (!app.terminal_visible)
        return Task::unchanged();
    if (const auto cell = cursor_cell_in_window(app, *session))
        return Task(gui::repaint_only(*cell));
    return Task::unchanged();
}

namespace {

// A selection drag held above or below the grid scrolls the view, faster the farther the pointer is, and the
// selection's end follows to the row now at that edge.
void drag_autoscroll(StudioApp& app) {
    term::TerminalSession* session = app.terminals.active_session();
    if (session == nullptr || !session->selecting || !session->selection)
        return;
    const geometry::Workbench w = app.workbench();
    const geometry::Rect grid = geometry::terminal_grid_rect(w, app.presence());
    if (grid.width <= 0 || grid.height <= 0)
        return;
    const float step = ui::drag_autoscroll_step(app.cursor_y, grid.y, grid.y + grid.height, w.row_height);
    // With no step, or nothing scrolled, the selection and the idle count stay as they are.
    if (step == 0 || !session->drag_scroll(step, w.row_height))
        return;
    app.idle = 0;
    // Must follow the scroll: the hit test then finds the row that has just come into view.
    if (auto cell = session->hit_test({grid.x, grid.y, grid.width, grid.height}, {app.cursor_x, app.cursor_y},
                                      w.cell_width, w.row_height))
        session->selection->head = *cell;
}

} // namespace

void drain(StudioApp& app) {
    // Sizes are settled before output is read, so new output meets the current grid. Background
    // terminals are drained below as well as the active one.
    sync_terminal_size(app);
    for (auto& managed : app.terminals.sessions()) {
        const term::Drained drained = managed.session.drain_output();
        managed.session.poll_git_status();
        // Output keeps the tick fast, so an answer to a typed command shows at once.
        if (drained.arrived || drained.more)
            app.idle = 0;
    }
    drag_autoscroll(app);
}

// The order decides who gets a key: copy, paste, scrolling, then the shell. A copy chord with
// nothing selected is swallowed and does not reach the shell.
Task key(StudioApp& app, const gui::keyboard::KeyPressed& press) {
    term::TerminalSession* session = app.terminals.active_session();
    if (session == nullptr)
        return Task::none();
    if (term::is_copy_chord(press)) {
        if (auto text = session->selected_text())
            return Task(gui::clipboard_write(std::move(*text)));
        return Task::none();
    }
    if (term::is_paste_chord(press))
        return Task(gui::clipboard_read(
            [](std::optional<std::string> text) { return Message(msg::TerminalPasted{std::move(text)}); }));
    if (session->scroll_key(press.key, press.modifiers)) {
        app.idle = 0;
        return Task::none();
    }
    // Keys with no encoding write nothing and do not count as activity.
    if (auto bytes = session->encode_key(press.key, press.text, press.modifiers)) {
        session->write_key(*bytes);
        app.idle = 0;
    }
    return Task::none();
}

namespace {

// An empty result means the event was not taken and pointer() may go on with it; a Task, even
// none(), ends its handling.
std::optional<Task> pointer_selection(StudioApp& app, const gui::mouse::Event& event) {
    term::TerminalSession* session = app.terminals.active_session();
    if (session == nullptr)
        return std::nullopt;
    if (std::holds_alternative<gui::mouse::CursorMoved>(event) && session->selecting) {
        // Off the grid there is no cell, so the head keeps its last place; drag_autoscroll() moves
        // it on the tick.
        if (auto cell = app.terminal_grid_point(app.cursor_x, app.cursor_y); cell && session->selection)
            session->selection->head = *cell;
        return Task::none();
    }
    if (const auto* press = std::get_if<gui::mouse::ButtonPressed>(&event);
        press && press->button == gui::MouseButton::Left && app.over_terminal_viewport(app.cursor_x, app.cursor_y)) {
        if (auto cell = app.terminal_grid_point(app.cursor_x, app.cursor_y)) {
            session->selection = term::Selection{*cell, *cell};
            session->selecting = true;
        }
        return Task::none();
    }
    if (const auto* release = std::get_if<gui::mouse::ButtonReleased>(&event);
        release && release->button == gui::MouseButton::Left && session->selecting) {
        // The drag ends wherever the button is released, even outside the viewport. A press and
        // release on the same cell is a plain click and leaves no selection.
        session->selecting = false;
        if (session->selection && session->selection->anchor == session->selection->head)
            session->selection.reset();
        return Task::none();
    }
    return std::nullopt;
}

} // namespace

std::optional<Task> pointer(StudioApp& app, const gui::mouse::Event& event) {
    if (const auto* moved = std::get_if<gui::mouse::CursorMoved>(&event)) {
        // Stored before anything else, because presses, wheel events and the tick's autoscroll
        // read the position from here.
        app.cursor_x = static_cast<float>(moved->position.x());
        app.cursor_y = static_cast<float>(moved->position.y());
    }
    if (const auto* press = std::get_if<gui::mouse::ButtonPressed>(&event);
        press && press->button == gui::MouseButton::Left) {
        app.focus = static_cast<Region>(app.region_at(app.cursor_x, app.cursor_y));
        // A cursor caught in its off phase would otherwise stay hidden until the next blink.
        if (app.focus != Region::Terminal)
            show_cursor(app);
    }
    if (auto taken = pointer_selection(app, event))
        return taken;
    // The wheel scrolls a terminal with or without a project: the first-run terminal has none.
    if (const auto* wheel = std::get_if<gui::mouse::WheelScrolled>(&event);
        wheel && app.over_terminal_viewport(app.cursor_x, app.cursor_y)) {
        term::TerminalSession* session = app.terminals.active_session();
        if (session == nullptr)
            return Task::none();
        const float row_height = app.workbench().row_height;
        // Line deltas become pixels: 2 lines at a row height of 18 give 36. Pixel deltas pass
        // through unchanged.
        const float distance =
            wheel->delta.unit == gui::ScrollDelta::Unit::Lines ? wheel->delta.y * row_height : wheel->delta.y;
        session->wheel_at(app.terminal_grid_point(app.cursor_x, app.cursor_y), 3, distance, row_height);
        app.idle = 0;
        return Task::none();
    }
    return std::nullopt;
}

} // namespace studio::app::terminal
