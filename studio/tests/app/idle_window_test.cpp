// The studio left alone in the headless window over the ACME starter project: once nothing is under way its
// polling tick sleeps (no timer wakes it), Build ▸ Build wakes it until the build is over, the terminal
// cursor's blink paints only the cursor's cell, not the window, a file opened reaches the screen on the read
// helper's answer rather than on a later tick, and an opened File Manager tab keeps no timer running: only a
// change in a folder its panes show wakes it.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <file_manager/app/app.hpp>

#include <term/pty.hpp>

#include <gui/headless.hpp>

#include <sys/stat.h>

#include <fstream>

namespace studio::app::testing {
namespace {

using Ui = gui::Headless<Held, Message>;

// Whether the subscription holds a timer that sends the tick.
bool ticking(const StudioApp& app) {
    return std::ranges::any_of(timer_messages(app),
                               [](const Message& m) { return std::holds_alternative<msg::Tick>(m); });
}

std::size_t count_ticks(const std::vector<Message>& messages) {
    return static_cast<std::size_t>(
        std::ranges::count_if(messages, [](const Message& m) { return std::holds_alternative<msg::Tick>(m); }));
}

// Runs the window's clock and its finished jobs until the check holds, or a minute passes.
bool run_until(Ui& ui, std::chrono::milliseconds step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ui->wait_until(done, std::chrono::milliseconds(10));
        ui->advance(step);
    }
    return true;
}

bool shows_line(const term::TerminalSession& session, const std::string& wanted) {
    for (const auto& row : session.terminal.grid) {
        std::string text;
        for (const auto& cell : row)
            cell.append_text(text);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (text == wanted)
            return true;
    }
    return false;
}

// The smallest rectangle holding every pixel that differs between two frames; empty when none does.
QRect blink_changed_area(const QImage& before, const QImage& after) {
    QRect changed;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

class IdleWindow : public StudioFixture {
  protected:
    std::unique_ptr<Ui> open() {
        make_demo_project();
        start(root_.string());
        settle();
        // As the window's first resize tells it.
        app_->window_width = 1024;
        app_->window_height = 768;
        return std::make_unique<Ui>(Held{std::move(app_)}, headless_application(true), QSize(1024, 768));
    }
    // The studio goes quiet: its tick sleeps once the start-up work is done.
    static bool quiet(Ui& ui) {
        const StudioApp& app = *ui.state().app;
        return run_until(ui, std::chrono::milliseconds(100), [&] { return !ticking(app); });
    }
};

TEST_F(IdleWindow, TheTickSleepsWhileNothingIsPendingAndWakesForABuild) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    ASSERT_TRUE(quiet(*ui));
    ui->take_messages();
    (*ui)->advance(std::chrono::seconds(10));
    EXPECT_EQ(count_ticks(ui->take_messages()), 0u) << "a quiet studio ticked";

    // Build ▸ Build: the tick polls the running build and takes its end.
    ASSERT_TRUE(press_menu_keys(ui->driver(), menu_keys(menu_bar::studio_menus(app), "Build", "Build")));
    EXPECT_TRUE(ticking(app));
    ASSERT_TRUE(run_until(*ui, std::chrono::milliseconds(33), [&] {
        return app.build.status() == build::BuildStatus::Succeeded || app.build.status() == build::BuildStatus::Failed;
    })) << app.build.output();
    EXPECT_EQ(app.build.status(), build::BuildStatus::Succeeded) << app.build.output();
    EXPECT_GT(count_ticks(ui->take_messages()), 0u);

    // Once the build is over, the tick sleeps again.
    ASSERT_TRUE(quiet(*ui));
    ui->take_messages();
    (*ui)->advance(std::chrono::seconds(10));
    EXPECT_EQ(count_ticks(ui->take_messages()), 0u);
    app_ = std::move(ui->state().app);
}

TEST_F(IdleWindow, ShellOutputWakesTheSleepingTick) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    const auto fifo = home_ / "later";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    app.terminals.set_spawn_options(term::SpawnOptions{.environment = term::Environment{{"HOME", home_.path().string()},
                                                                                        {"PATH", "/usr/bin:/bin"},
                                                                                        {"LC_ALL", "C"},
                                                                                        {"SHELL", "/bin/bash"},
                                                                                        {"PS1", "$ "}}});
    ui->run_task(Task::done(msg::TerminalNew{}));
    ASSERT_EQ(app.focus, Region::Terminal);
    // The shell waits on the pipe; the studio goes quiet meanwhile.
    (*ui)->type_text("cat " + fifo.string());
    (*ui)->press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    ASSERT_TRUE(quiet(*ui));
    ui->take_messages();

    // What the shell writes then reaches the screen on the clock's own time: no timer fires, the output wakes it.
    {
        std::ofstream pipe(fifo);
        pipe << "woken\n";
    }
    EXPECT_TRUE((*ui)->wait_until([&] { return shows_line(*app.terminals.active_session(), "woken"); },
                                  std::chrono::seconds(30)));
    EXPECT_GT(count_ticks(ui->take_messages()), 0u);
    app_ = std::move(ui->state().app);
}

TEST_F(IdleWindow, AFileOpenedReachesTheScreenOnTheHelpersAnswerNoTimer) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    const auto later = root_ / "later.asm";
    std::ofstream(later) << "; opened later\n";
    app.editor.keymap_profile = editor::app::KeymapProfile::Vim;
    ASSERT_TRUE(quiet(*ui));
    ASSERT_EQ(app.focus, Region::Editor);
    ui->take_messages();

    // ":e later.asm" hands the read to the helper. The clock stands still from here, so no timer fires: the
    // helper's answer itself wakes the window, and the text is on the next frame.
    for (const char c : std::string_view(":e later.asm"))
        (*ui)->press_key(gui::Key::character(std::string(1, c)), {}, std::string(1, c));
    (*ui)->press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    const auto opened = [&] {
        return app.editor.has_open_document() && app.editor.active_document().path == later.string() &&
               !app.editor.io_pending();
    };
    ASSERT_TRUE((*ui)->wait_until(opened, std::chrono::seconds(60)));
    (*ui)->render();
    const auto* text = app.editor.active_document().text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->buffer().text().to_string(), "; opened later\n");
    // The frame names it in its tab and in the status line (and in the explorer once its listing shows it).
    const auto texts = drawn_texts(*ui);
    EXPECT_GE(std::ranges::count_if(texts, [](const auto& drawn) { return drawn.second == "later.asm"; }), 2)
        << "the opened file is not named in its tab and in the status line";
    EXPECT_GT(count_ticks(ui->take_messages()), 0u);
    app_ = std::move(ui->state().app);
}

TEST_F(IdleWindow, WithTheFileManagerTabOpenedNoTimerWakesTheStudioTillAShownFolderChanges) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    ASSERT_TRUE(quiet(*ui));
    // Window ▸ File Manager: the tab opens over the project's folder and the user's home.
    ASSERT_TRUE(press_menu_keys(ui->driver(), menu_keys(menu_bar::studio_menus(app), "Window", "File Manager")));
    ASSERT_TRUE(app.file_manager.app);
    const auto& fm = *app.file_manager.app;
    const auto left_shows = [&](const std::string& name) {
        return std::ranges::any_of(fm.pane(::file_manager::PaneId::Left).rows(),
                                   [&](const auto& row) { return row.entry->name == name; });
    };
    ASSERT_TRUE(run_until(*ui, std::chrono::milliseconds(100), [&] { return left_shows("main.asm"); }));
    ASSERT_TRUE(quiet(*ui));

    // Left alone, no timer is subscribed and ten seconds bring no message.
    EXPECT_TRUE(timer_messages(app).empty()) << timer_messages(app).size() << " timers run in a quiet studio";
    ui->take_messages();
    (*ui)->advance(std::chrono::seconds(10));
    EXPECT_TRUE(ui->take_messages().empty()) << "a quiet studio with the File Manager tab woke";

    // A file another program writes into the shown folder reaches the pane on the clock's own time: the
    // system's notice wakes the window, no timer.
    std::ofstream(root_ / "later.asm") << "; written meanwhile\n";
    EXPECT_TRUE((*ui)->wait_until([&] { return left_shows("later.asm"); }, std::chrono::seconds(30)));
    app_ = std::move(ui->state().app);
}

TEST_F(IdleWindow, TheCursorBlinkPaintsOnlyTheCursorCell) {
    auto ui = open();
    StudioApp& app = *ui->state().app;
    // Focus Terminal by its chord: the terminal shows and takes the keys, its cursor blinks.
    const auto* focus = shortcuts::find_action("Focus Terminal");
    ASSERT_NE(focus, nullptr);
    const auto keys = ui::keys::chord_keys(focus->label_kind, focus->chord);
    (*ui)->press_key(gui::Key::character(keys.key), keys.modifiers);
    ASSERT_EQ(app.focus, Region::Terminal);
    ASSERT_TRUE(app.terminal_visible);
    ASSERT_TRUE(quiet(*ui));

    // A blink alone (no tick, no output between): the one area painted is the cursor's cell, and every pixel
    // that changed lies in it.
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        QImage before = (*ui)->render();
        ui->take_messages();
        (*ui)->host().take_repaints();
        const bool shown = app.terminals.active_session()->cursor_blink_on;
        (*ui)->advance(std::chrono::milliseconds(530));
        const auto messages = ui->take_messages();
        if (messages.size() != 1 || !std::holds_alternative<msg::CursorBlink>(messages.front()))
            continue; // the shell wrote meanwhile: try the next blink
        seen = true;
        EXPECT_NE(app.terminals.active_session()->cursor_blink_on, shown);
        const auto repaints = (*ui)->host().take_repaints();
        ASSERT_EQ(repaints.size(), 1u);
        ASSERT_TRUE(repaints.front()) << "the blink repainted the whole window";
        const QRectF area = *repaints.front();
        EXPECT_LE(area.width(), app.cell_width + 2.5);
        EXPECT_LE(area.height(), app.cell_height + 2.5);
        const QImage after = (*ui)->render();
        const QRect changed = blink_changed_area(before, after);
        ASSERT_FALSE(changed.isEmpty()) << "the blink changed nothing on the screen";
        EXPECT_TRUE(area.toAlignedRect().contains(changed))
            << "changed " << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height()
            << " outside " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
        // Painting only that area over the last frame gives the whole new frame.
        (*ui)->render_area_into(before, area);
        EXPECT_TRUE(blink_changed_area(before, after).isEmpty());
    }
    EXPECT_TRUE(seen) << "no blink came without other work";
    app_ = std::move(ui->state().app);
}

} // namespace
} // namespace studio::app::testing
