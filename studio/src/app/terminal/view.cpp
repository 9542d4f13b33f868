/*
 * Builds the description of the terminal area from the app's state: the active session's grid, the
 * list of terminals with their git lines, and the messages the panel's controls send. It changes
 * nothing in the app; clicks and edits come back as messages for the handler. Sizes come from the
 * workbench geometry, and the panel's parts share one scale.
 */
#include <studio/app/terminal/ops.hpp>

#include <term/surface.hpp>

#include <ui/controls.hpp>
#include <ui/keys/control_chords.hpp>

#include <fmt/format.h>

namespace studio::app::terminal {

namespace {

// The branch and, when there are any, how many files changed, as "main ±2": the row has room for little more
// beside the session's name and its close button. A long branch name gives way first, the count last.
std::string terminal_git_line(const term::GitInfo& git, const std::string& name, float scale) {
    namespace panel = view::terminal_panel;
    using view::workbench::fitted_title;
    using view::workbench::text_width;
    const float size = panel::git_text_size(scale);
    const std::string count = git.changed == 0 ? std::string() : fmt::format(" ±{}", git.changed);
    const gui::Padding close_padding = ui::icon_button_padding(scale);
    // The close button's width and the name's width are both taken off the panel. At scale 1, a
    // panel of 200 with a close button of 30 and a name of 60 leaves 200 - 2 - 8 - 30 - 60 - 6 =
    // 94. A long name could push this below zero, hence the floor.
    const float close = text_width("×", 16 * scale) + close_padding.left + close_padding.right;
    const float room =
        std::max(panel::panel_width(true, scale) - 2 - 8 - close - text_width(name, 12 * scale) - 6 * scale, 0.0f);
    if (text_width(git.branch + count, size) <= room)
        return git.branch + count;
    // With room for 94 and a count 15 wide, the branch is fitted into 79. If nothing of it
    // survives, the whole line is fitted instead, so the count may be cut too.
    const std::string branch = fitted_title(git.branch, size, room - text_width(count, size));
    return branch.empty() ? fitted_title(git.branch + count, size, room) : branch + count;
}

} // namespace

view::workbench::TerminalArea<Message> area(const StudioApp& app, bool live_cursor) {
    const geometry::Workbench bench = app.workbench();
    const float scale = geometry::chrome_scale(bench.text_size);
    // The grid starts empty and stays so when no terminal is active.
    view::workbench::TerminalArea<Message> out{std::nullopt, msg::TerminalNew{}, {},
                                               {},           bench.tool_rows,    bench.row_height};
    if (const term::TerminalSession* session = app.terminals.active_session()) {
        const bool focused = app.focus == Region::Terminal;
        // The same metrics as cursor_cell_in_window() uses; if they differed, the blink would
        // repaint the wrong spot.
        const term::surface::GridMetrics metrics{&app.theme, bench.text_size, bench.cell_width, bench.row_height};
        // Text the input method composes travels the ordinary key path as one key press.
        out.grid = term::view<Message>(*session, metrics, focused, focused && live_cursor, [](std::string text) {
            return Message(msg::Event{gui::Event(gui::keyboard::Event(ui::keys::composed_key_press(text)))});
        });
    }
    // Names and git lines are pushed in step, with an empty string where there is no git
    // information, so one index fits both lists and the manager's sessions.
    for (const auto& managed : app.terminals.sessions()) {
        out.panel.names.push_back(managed.name);
        const auto& git = managed.session.git();
        out.panel.git.push_back(git ? terminal_git_line(*git, managed.name, scale) : std::string());
    }
    out.panel.active = app.terminals.active();
    if (app.terminal_rename)
        out.panel.rename = view::terminal_panel::Rename{app.terminal_rename->index, app.terminal_rename->text};
    out.panel.open = app.terminal_manager_visible;
    out.panel.maximized = app.tool_rows_before_maximize.has_value();
    out.panel.row_height = bench.row_height;
    out.panel.scale = scale;
    // Matched by position. Selected, closed and rename-started have the same shape, so swapping
    // them would still compile and send the wrong message.
    out.panel_messages = {
        [] { return Message(msg::TerminalMaximizeToggled{}); },
        [] { return Message(msg::TerminalNew{}); },
        [] { return Message(msg::TerminalManagerToggled{}); },
        [](std::size_t i) { return Message(msg::TerminalSelected{i}); },
        [](std::size_t i) { return Message(msg::TerminalClosed{i}); },
        [](std::size_t i) { return Message(msg::TerminalRenameStarted{i}); },
        [](std::string text) { return Message(msg::TerminalRenameInput{std::move(text)}); },
        [] { return Message(msg::TerminalRenameSubmitted{}); },
        [] { return Message(msg::TerminalRenameCancelled{}); },
    };
    return out;
}

} // namespace studio::app::terminal
