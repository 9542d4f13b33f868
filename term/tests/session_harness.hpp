#pragma once

#include "term/session.hpp"

#include "screen_text.hpp"
#include "shell_harness.hpp"

#include <chrono>
#include <functional>
#include <string>

// Drives a TerminalSession the way the studio's tick does, waiting on the output queue between drains.
namespace term::testing {

inline bool drain_until(TerminalSession& session, const std::function<bool()>& done,
                        std::chrono::seconds limit = std::chrono::seconds(20),
                        std::size_t budget = TerminalSession::DRAIN_BUDGET) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        const Drained drained = session.drain_output(budget);
        if (!drained.arrived && !drained.more) {
            if (session.shell_ended())
                return done();
            session.pty->output().wait_readable(std::chrono::milliseconds(100));
        }
    }
    return true;
}

// Every row of the scrollback and the screen, one line each.
inline std::string screen_text(const Terminal& t) {
    std::string out;
    for (const auto& row : t.visible_rows(0, t.total_rows()))
        out += row_text(*row.cells) + "\n";
    return out;
}

inline bool shows(const TerminalSession& session, const std::string& text) {
    return screen_text(session.terminal).find(text) != std::string::npos;
}

} // namespace term::testing
