#pragma once

// What the terminal area's messages do: show, open, select, close, rename and paste into terminals.

#include <studio/app/update.hpp>

namespace studio::app::terminal {

struct Handler {
    StudioApp& app;

    Task operator()(msg::TerminalToggled);
    Task operator()(msg::TerminalNew);
    Task operator()(msg::TerminalStarted m);
    Task operator()(msg::FirstFrameShown);
    Task operator()(msg::TerminalSelected m);
    Task operator()(msg::TerminalClosed m);
    Task operator()(msg::CursorBlink);
    Task operator()(msg::TerminalManagerToggled);
    Task operator()(msg::TerminalMaximizeToggled);
    Task operator()(msg::TerminalRenameStarted m);
    Task operator()(msg::TerminalRenameInput m);
    Task operator()(msg::TerminalRenameSubmitted);
    Task operator()(msg::TerminalRenameCancelled);
    Task operator()(msg::TerminalPasted m);
};

} // namespace studio::app::terminal
