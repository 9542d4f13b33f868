// One terminal in a window, for the window test: it prints "row:" and each screen row's text whenever
// output arrived, so the test sees what the shell wrote once it is on the screen.

#include "terminal_host.hpp"

#include <cstdio>

int main() {
    term::host::State state = term::host::make_state(80, 24);
    state.on_output = [](const term::TerminalSession& session) {
        for (const auto& row : session.terminal.grid) {
            std::string text;
            for (const auto& cell : row)
                cell.append_text(text);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            std::printf("row:%s\n", text.c_str());
        }
        std::fflush(stdout);
    };
    gui::WindowSettings settings;
    settings.title = "Corvana terminal window test";
    settings.size = QSize(static_cast<int>(state.cell.first * 80), static_cast<int>(state.cell.second * 24));
    return gui::run(settings, state, term::host::application());
}
