/*
 * Turns terminal messages into calls on the terminal operations, one overload per message, and
 * hands back the task each one yields. Toggling the panel is worked out here. Operations that
 * return nothing are followed by Task::none().
 */
#include <studio/app/terminal/handler.hpp>
#include <studio/app/terminal/ops.hpp>

namespace studio::app::terminal {

Task Handler::operator()(msg::TerminalToggled) {
    app.terminal_visible = !app.terminal_visible;
    // What the chord shows takes the keys; hiding it gives them back to the editor.
    if (app.terminal_visible)
        app.focus = Region::Terminal;
    else if (app.focus == Region::Terminal)
        app.focus = Region::Editor;
    // Saved last, so the settings hold the visibility just chosen.
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::TerminalNew) {
    return open_new(app);
}

Task Handler::operator()(msg::TerminalStarted m) {
    // Passed as an lvalue because started() moves the shell out of the object the message points
    // to.
    started(app, m);
    return Task::none();
}

Task Handler::operator()(msg::FirstFrameShown) {
    return start_first_shell(app);
}

Task Handler::operator()(msg::TerminalSelected m) {
    return select(app, m.index);
}

Task Handler::operator()(msg::TerminalClosed m) {
    return close(app, m.index);
}

Task Handler::operator()(msg::CursorBlink) {
    return blink(app);
}

Task Handler::operator()(msg::TerminalManagerToggled) {
    return toggle_manager(app);
}

Task Handler::operator()(msg::TerminalMaximizeToggled) {
    return toggle_maximize(app);
}

Task Handler::operator()(msg::TerminalRenameStarted m) {
    return rename_started(app, m.index);
}

Task Handler::operator()(msg::TerminalRenameInput m) {
    rename_input(app, std::move(m.text));
    return Task::none();
}

Task Handler::operator()(msg::TerminalRenameSubmitted) {
    rename_submitted(app);
    return Task::none();
}

Task Handler::operator()(msg::TerminalRenameCancelled) {
    rename_cancelled(app);
    return Task::none();
}

Task Handler::operator()(msg::TerminalPasted m) {
    // The text is empty when the clipboard gave none; pasted() then does nothing.
    pasted(app, m.text);
    return Task::none();
}

} // namespace studio::app::terminal
