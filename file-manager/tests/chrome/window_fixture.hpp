/*
 * Joins a harness, which owns the application state, to a headless window that borrows it. The
 * view reads the state through WindowHost::app, and a press ends in WindowHost::seen, where
 * last_of finds it. State and size are set first and ui() is called after, since it fixes the
 * surface size and draws at once.
 */
#pragma once

// The composed file-manager window over a real application state, headless; what the view sends is
// recorded, not applied.

#include <file_manager/app/chrome/window_view.hpp>

#include "app/app_harness.hpp"
#include "view_texts.hpp"

#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::chrome::window_tests {

namespace msg = app::msg;
using app::testing::AppHarness;
using testing::plain_texts_in;
using testing::shows;
using testing::texts_in;

struct WindowHost {
    app::App* app = nullptr;
    std::vector<AppMessage> seen;
};

using Ui = gui::Headless<WindowHost, AppMessage>;

inline gui::Application<WindowHost, AppMessage> window_app() {
    gui::Application<WindowHost, AppMessage> application;
    application.update = [](WindowHost& host, AppMessage message) -> gui::Task<AppMessage> {
        host.seen.push_back(std::move(message));
        return {};
    };
    application.view = [](const WindowHost& host) {
        // A fixed time, so the drawing does not depend on when the test runs.
        return window_view(*host.app, frame_of(*host.app, gui::Clock::time_point{}));
    };
    return application;
}

class WindowView : public ::testing::Test {
  protected:
    WindowView() {
        // The files are written before first_task runs, so the first listing contains them.
        std::ofstream(harness.left_folder() / "alpha.prg") << "alpha";
        std::ofstream(harness.left_folder() / "beta.seq") << "beta";
        harness.run(std::move(harness.first_task));
        size(1024, 768);
    }
    app::App& app() { return harness.app(); }
    void size(float width, float height) {
        app().window_size = app::Size{width, height};
        app().window_bounds = app::Bounds{0, 0, width, height};
    }
    Ui ui() {
        Ui made(WindowHost{&app(), {}}, window_app(),
                QSize(static_cast<int>(app().window_size.width), static_cast<int>(app().window_size.height)));
        made->render();
        return made;
    }
    // Searches from the newest message back. The pointer leads into seen, so read it before the
    // next press, which may move the stored messages.
    template <class M> static const M* last_of(Ui& ui) {
        for (auto it = ui.state().seen.rbegin(); it != ui.state().seen.rend(); ++it)
            if (const auto* m = std::get_if<M>(&it->variant()))
                return m;
        return nullptr;
    }
    static std::optional<QRectF> text_bounds(Ui& ui, std::string_view wanted) {
        for (const auto& [bounds, text] : texts_in(ui))
            if (text == wanted)
                return bounds;
        return std::nullopt;
    }

    AppHarness harness;
};

} // namespace file_manager::chrome::window_tests
