// The studio's terminals driven by messages, with real bash on a pseudo-terminal: typing, the project
// folder, pointer focus and selection, the cursor blink, the size following the window, and closing; and in the
// headless window, a new terminal that takes keys before its shell has started, and whose shell a closed
// window does not leave behind.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/pump_until.hpp"

#include <studio/app/terminal/ops.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <term/pty.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

gui::keyboard::KeyPressed typed(std::string text) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character(text);
    press.modified_key = press.key;
    press.text = std::move(text);
    return press;
}

gui::keyboard::KeyPressed enter() {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(gui::NamedKey::Enter);
    press.modified_key = press.key;
    press.text = "\r";
    return press;
}

Message key_event(gui::keyboard::KeyPressed press) {
    return msg::Event{gui::Event(gui::keyboard::Event(std::move(press)))};
}

Message mouse_event(gui::mouse::Event event) {
    return msg::Event{gui::Event(std::move(event))};
}

std::vector<std::string> screen_lines(const term::TerminalSession& session) {
    std::vector<std::string> lines;
    for (const auto& row : session.terminal.grid) {
        std::string text;
        for (const auto& cell : row)
            cell.append_text(text);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        lines.push_back(std::move(text));
    }
    return lines;
}

bool shows_terminal_line(const term::TerminalSession& session, const std::string& line) {
    return std::ranges::count(screen_lines(session), line) > 0;
}

// Whether the process behind the descriptor ends within the limit.
bool ended_within(int pidfd, std::chrono::seconds limit) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) == 1;
}

// This process's children whose command name is `name`, from /proc.
std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // getline, not a stream iterator: a process that ends while it is read fails the read with ESRCH, which
        // an iterator throws and getline turns into an empty line.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (stat.substr(open + 1, close - open - 1) == name && parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return found;
}

bool eventually(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class TerminalArea : public StudioFixture {
  protected:
    // A project, the window at 1024 × 768 and a fresh bash as the active terminal.
    void open_with_bash() {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        start(root_.string());
        ASSERT_TRUE(app_->has_project());
        term::Environment env{{"HOME", home_.path().string()},
                              {"PATH", "/usr/bin:/bin"},
                              {"LC_ALL", "C"},
                              {"SHELL", "/bin/bash"},
                              {"PS1", "$ "}};
        term::SpawnOptions options;
        options.environment = env;
        app_->terminals.set_spawn_options(std::move(options));
        send(msg::Event{gui::Event(gui::window::Event(gui::window::Resized{QSize(1024, 768)}))});
        send(msg::TerminalNew{});
    }

    term::TerminalSession& active() { return *app_->terminals.active_session(); }

    static term::SpawnOptions shell_options(const TempFolder& home, const std::string& shell) {
        term::SpawnOptions options;
        options.environment = term::Environment{{"HOME", home.path().string()},
                                                {"PATH", "/usr/bin:/bin"},
                                                {"LC_ALL", "C"},
                                                {"SHELL", shell},
                                                {"PS1", "$ "}};
        options.hangup_grace = std::chrono::milliseconds(500);
        return options;
    }

    // The project in the headless window at 1024 × 768, its new terminals running `shell`.
    std::unique_ptr<gui::Headless<Held, Message>> open_window(const std::string& shell) {
        make_demo_project();
        start(root_.string());
        settle();
        app_->window_width = 1024;
        app_->window_height = 768;
        app_->terminals.set_spawn_options(shell_options(home_, shell));
        return std::make_unique<gui::Headless<Held, Message>>(Held{std::move(app_)}, headless_application(true),
                                                              QSize(1024, 768));
    }

    // Focus Terminal by its chord, then the terminal list's "+" button, as the user opens a terminal.
    static void open_terminal_by_hand(gui::Headless<Held, Message>& ui) {
        const auto* focus = shortcuts::find_action("Focus Terminal");
        ASSERT_NE(focus, nullptr);
        const auto keys = ui::keys::chord_keys(focus->label_kind, focus->chord);
        ui->press_key(gui::Key::character(keys.key), keys.modifiers);
        ui->advance(std::chrono::milliseconds(1));
        const StudioApp& app = *ui.state().app;
        const auto grid = geometry::terminal_grid_rect(app.workbench(), app.presence());
        // The list's "+" stands right of the grid, in the terminal area's header.
        std::optional<QRectF> plus;
        for (const auto& [bounds, text] : drawn_texts(ui))
            if (text == "+" && bounds.left() >= grid.x + grid.width && bounds.bottom() >= grid.y)
                plus = bounds;
        ASSERT_TRUE(plus) << "no + button in the terminal list";
        ui->click(plus->center());
    }

    void type(const std::string& text) {
        for (char c : text)
            send(key_event(typed(std::string(1, c))));
        send(key_event(enter()));
    }

    // The middle of a cell of the active terminal's grid, in window coordinates.
    std::pair<float, float> cell_centre(std::uint16_t col, std::uint16_t row) {
        const auto grid = geometry::terminal_grid_rect(app_->workbench(), app_->presence());
        return {grid.x + (static_cast<float>(col) + 0.5f) * app_->cell_width,
                grid.y + (static_cast<float>(row) + 0.5f) * app_->cell_height};
    }

    void press_at(float x, float y) {
        send(mouse_event(gui::mouse::CursorMoved{QPointF(x, y)}));
        send(mouse_event(gui::mouse::ButtonPressed{gui::MouseButton::Left}));
    }
};

TEST_F(TerminalArea, ANewTerminalRunsTheTypedCommandInTheProjectFolder) {
    open_with_bash();
    ASSERT_EQ(app_->terminals.sessions().size(), 2u);
    EXPECT_EQ(app_->terminals.active(), 1u);
    EXPECT_EQ(app_->terminals.sessions()[1].name, "Terminal 2");
    EXPECT_EQ(app_->terminals.sessions()[1].working_folder, app_->project->root.string());
    EXPECT_EQ(app_->focus, Region::Terminal);
    EXPECT_TRUE(app_->terminal_visible);
    EXPECT_EQ(active().pty_cols, terminal::terminal_columns(*app_));
    EXPECT_EQ(active().pty_rows, app_->tool_rows);

    // The second command waits for the first one's output: keys typed ahead are echoed by the terminal
    // driver while the first command still writes, and would share its line.
    type("echo hi");
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), "hi"); }))
        << fmt::format("{}", fmt::join(screen_lines(active()), "\n"));
    type("pwd");
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), app_->project->root.string()); }))
        << fmt::format("{}", fmt::join(screen_lines(active()), "\n"));
}

TEST_F(TerminalArea, KeysReachTheShellOnlyWhileTheTerminalHasTheFocus) {
    open_with_bash();
    send(msg::FocusRegion{Region::Editor});
    type("echo elsewhere");
    send(msg::FocusRegion{Region::Terminal});
    type("echo here");
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), "here"); }));
    EXPECT_FALSE(shows_terminal_line(active(), "elsewhere"));
}

// Show Terminal's chord, pressed while the editor has the keys: the terminal it shows takes them, and hiding it
// again gives them back to the editor.
TEST_F(TerminalArea, ShowTerminalGivesTheShownTerminalTheKeys) {
    open_with_bash();
    const auto* show = shortcuts::find_action("Show Terminal");
    ASSERT_NE(show, nullptr);
    const auto chord = ui::keys::chord_keys(show->label_kind, show->chord);
    const auto press_show = [&] {
        gui::keyboard::KeyPressed press = typed(chord.key);
        press.modifiers = chord.modifiers;
        press.text.clear();
        send(key_event(std::move(press)));
    };
    press_show();
    ASSERT_FALSE(app_->terminal_visible);
    EXPECT_EQ(app_->focus, Region::Editor);
    press_show();
    ASSERT_TRUE(app_->terminal_visible);
    type("echo shown-$((6*7))");
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), "shown-42"); }))
        << fmt::format("{}", fmt::join(screen_lines(active()), "\n"));
    EXPECT_EQ(app_->focus, Region::Terminal);
}

TEST_F(TerminalArea, PastedTextReachesTheShell) {
    open_with_bash();
    send(msg::TerminalPasted{std::string("echo pasted\n")});
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), "pasted"); }));
}

TEST_F(TerminalArea, APressFocusesTheRegionUnderItAndAClickLeavesNoSelection) {
    open_with_bash();
    send(msg::FocusRegion{Region::Editor});
    const auto [x, y] = cell_centre(3, 1);
    press_at(x, y);
    EXPECT_EQ(app_->focus, Region::Terminal);
    ASSERT_TRUE(active().selection);
    EXPECT_TRUE(active().selecting);
    send(mouse_event(gui::mouse::ButtonReleased{gui::MouseButton::Left}));
    EXPECT_FALSE(active().selection);

    const auto [x2, y2] = cell_centre(6, 1);
    press_at(x, y);
    send(mouse_event(gui::mouse::CursorMoved{QPointF(x2, y2)}));
    send(mouse_event(gui::mouse::ButtonReleased{gui::MouseButton::Left}));
    ASSERT_TRUE(active().selection);
    EXPECT_EQ(active().selection->head.col - active().selection->anchor.col, 3);

    // The editor, in the middle of the window, takes the focus back and the cursor stops blinking.
    active().cursor_blink_on = false;
    press_at(600, 200);
    EXPECT_EQ(app_->focus, Region::Editor);
    EXPECT_TRUE(active().cursor_blink_on);
}

// A selection drag held above the grid scrolls back through the history while the pointer stays there, and the
// selection's end follows to the lines that come into view; below the grid it scrolls forward again.
TEST_F(TerminalArea, ASelectionDragHeldAtTheGridsEdgeScrollsTheHistory) {
    open_with_bash();
    type("seq 1 200");
    ASSERT_TRUE(tick_until([&] { return shows_terminal_line(active(), "200"); }));
    EXPECT_EQ(active().terminal.scroll_offset, 0u);
    const auto grid = geometry::terminal_grid_rect(app_->workbench(), app_->presence());
    const auto [x, y] = cell_centre(2, 2);
    press_at(x, y);
    ASSERT_TRUE(active().selecting);
    const std::uint64_t anchor = active().selection->anchor.line;

    send(mouse_event(gui::mouse::CursorMoved{QPointF(x, grid.y - 40)}));
    ASSERT_TRUE(tick_until([&] { return active().terminal.scroll_offset >= 10; }));
    EXPECT_LT(active().selection->head.line + 10, anchor) << "the end follows the lines scrolled into view";
    const auto text = active().selected_text();
    ASSERT_TRUE(text);
    EXPECT_GE(std::ranges::count(*text, '\n'), 10) << *text;

    // Inside the grid nothing scrolls.
    send(mouse_event(gui::mouse::CursorMoved{QPointF(x, y)}));
    const std::size_t held = active().terminal.scroll_offset;
    for (int i = 0; i < 5; ++i)
        send(msg::Tick{});
    EXPECT_EQ(active().terminal.scroll_offset, held);

    send(mouse_event(gui::mouse::CursorMoved{QPointF(x, grid.y + grid.height + 40)}));
    ASSERT_TRUE(tick_until([&] { return active().terminal.scroll_offset == 0; }));
    send(mouse_event(gui::mouse::ButtonReleased{gui::MouseButton::Left}));
    EXPECT_FALSE(active().selecting);
}

TEST_F(TerminalArea, TheCursorBlinksOnlyWithTheFocus) {
    open_with_bash();
    ASSERT_EQ(app_->focus, Region::Terminal);
    EXPECT_TRUE(active().cursor_blink_on);
    send(msg::CursorBlink{});
    EXPECT_FALSE(active().cursor_blink_on);
    send(msg::CursorBlink{});
    EXPECT_TRUE(active().cursor_blink_on);
    send(msg::CursorBlink{});
    send(msg::FocusRegion{Region::Editor});
    EXPECT_TRUE(active().cursor_blink_on);
    send(msg::CursorBlink{});
    EXPECT_TRUE(active().cursor_blink_on);
}

TEST_F(TerminalArea, TheGridFollowsTheWindowTheListAndTheMaximizedRows) {
    open_with_bash();
    const std::uint16_t wide_list = active().pty_cols;
    EXPECT_EQ(wide_list, static_cast<std::uint16_t>(std::floor(
                             (1024 - 16 - 184 * geometry::chrome_scale(app_->font_size)) / app_->cell_width)));
    send(msg::TerminalManagerToggled{});
    EXPECT_FALSE(app_->terminal_manager_visible);
    const float freed = (184 - 32) * geometry::chrome_scale(app_->font_size);
    EXPECT_NEAR(active().pty_cols - wide_list, freed / app_->cell_width, 1.0);
    EXPECT_EQ(active().terminal.cols, active().pty_cols);

    send(msg::TerminalMaximizeToggled{});
    EXPECT_EQ(app_->tool_rows_before_maximize, 12u);
    EXPECT_EQ(app_->tool_rows, app_->layout().max_tool_rows());
    EXPECT_EQ(active().pty_rows, app_->tool_rows);
    send(msg::TerminalMaximizeToggled{});
    EXPECT_EQ(app_->tool_rows, 12u);
    EXPECT_EQ(active().pty_rows, 12u);

    send(msg::Event{gui::Event(gui::window::Event(gui::window::Resized{QSize(640, 480)}))});
    for (const auto& managed : app_->terminals.sessions())
        EXPECT_EQ(managed.session.pty_cols, terminal::terminal_columns(*app_));
}

TEST_F(TerminalArea, RenameTakesTheTypedNameAndEscapeDropsIt) {
    open_with_bash();
    send(msg::TerminalRenameStarted{1});
    ASSERT_TRUE(app_->terminal_rename);
    EXPECT_EQ(app_->terminal_rename->text, "Terminal 2");
    send(msg::TerminalRenameInput{"  build  "});
    send(msg::TerminalRenameSubmitted{});
    EXPECT_EQ(app_->terminals.sessions()[1].name, "build");
    EXPECT_FALSE(app_->terminal_rename);

    send(msg::TerminalRenameStarted{0});
    send(msg::TerminalRenameInput{"other"});
    send(msg::Cancel{});
    EXPECT_FALSE(app_->terminal_rename);
    EXPECT_EQ(app_->terminals.sessions()[0].name, "Terminal 1");
    send(msg::TerminalRenameSubmitted{});
    EXPECT_EQ(app_->terminals.sessions()[0].name, "Terminal 1");
}

TEST_F(TerminalArea, ClosingEndsTheShellAndTheLastCloseGivesTheEditorTheFocus) {
    open_with_bash();
    const pid_t shell = active().shell_pid();
    ASSERT_GT(shell, 0);
    send(msg::TerminalClosed{1});
    EXPECT_EQ(app_->terminals.sessions().size(), 1u);
    EXPECT_EQ(app_->focus, Region::Terminal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::kill(shell, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_NE(::kill(shell, 0), 0) << "the shell outlived its terminal";
    send(msg::TerminalClosed{0});
    EXPECT_TRUE(app_->terminals.sessions().empty());
    EXPECT_EQ(app_->focus, Region::Editor);
    EXPECT_EQ(app_->terminals.active(), std::nullopt);
}

TEST_F(TerminalArea, InTheWindowANewTerminalShowsAtOnceAndKeepsTheKeysTypedBeforeItsShellStarted) {
    auto ui = open_window("/bin/bash");
    StudioApp& app = *ui->state().app;
    const std::size_t before = app.terminals.sessions().size();
    ASSERT_NO_FATAL_FAILURE(open_terminal_by_hand(*ui));
    // Typed at once: the window has not turned since the press, so no job's answer can have arrived.
    (*ui)->type_text("echo typed-early");
    (*ui)->press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    ASSERT_EQ(app.terminals.sessions().size(), before + 1);
    EXPECT_EQ(app.terminals.active(), before);
    EXPECT_EQ(app.terminals.sessions().back().name, "Terminal " + std::to_string(before + 1));
    EXPECT_EQ(app.focus, Region::Terminal);
    term::TerminalSession& session = *app.terminals.active_session();
    EXPECT_TRUE(session.starting()) << "the shell was started on the window's thread";
    EXPECT_TRUE(drawn_text(*ui, "Terminal " + std::to_string(before + 1))) << "the new terminal is not listed";

    // The shell gets what was typed once it is there, and the terminal shows its answer.
    ASSERT_TRUE(pump_until(*ui, [&] { return shows_terminal_line(session, "typed-early"); }))
        << fmt::format("{}", fmt::join(screen_lines(session), "\n"));
    EXPECT_FALSE(session.starting());
    EXPECT_GT(session.shell_pid(), 0);
    app_ = std::move(ui->state().app);
}

// The shell arrives after its terminal was closed: it is hung up, not kept.
TEST_F(TerminalArea, AShellThatStartsAfterItsTerminalClosedEnds) {
    open_with_bash();
    const std::size_t before = app_->terminals.sessions().size();
    Task opening = update(*app_, msg::TerminalNew{});
    ASSERT_EQ(app_->terminals.sessions().size(), before + 1);
    EXPECT_TRUE(active().starting());
    type("echo never");
    send(msg::TerminalClosed{before});
    ASSERT_EQ(app_->terminals.sessions().size(), before);

    // The opening's jobs: the settings save and the shell's start.
    auto answers = run_jobs(opening);
    auto answer =
        std::ranges::find_if(answers, [](const Message& m) { return std::holds_alternative<msg::TerminalStarted>(m); });
    ASSERT_NE(answer, answers.end());
    auto* started = std::get_if<msg::TerminalStarted>(&*answer);
    ASSERT_TRUE(started->shell && started->shell->pty && *started->shell->pty);
    const pid_t shell = (*started->shell->pty)->pid();
    ASSERT_GT(shell, 0);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, shell, 0));
    ASSERT_GE(pidfd, 0);
    // A copy of the answer is still held (here, as by a message log): the shell ends all the same.
    const Message kept = *answer;
    for (auto& message : answers)
        send(std::move(message));
    EXPECT_EQ(app_->terminals.sessions().size(), before);
    EXPECT_TRUE(ended_within(pidfd, std::chrono::seconds(20))) << "the shell outlived its closed terminal";
    ::close(pidfd);
}

// The window goes (the studio quits) while the new terminal's shell is starting: the answer that never reaches
// the studio takes the shell with it.
TEST_F(TerminalArea, AShellStillOnItsWayWhenTheWindowClosesEnds) {
    const auto shell = home_ / "late-shell";
    std::filesystem::create_symlink("/bin/dash", shell);
    auto ui = open_window(shell.string());
    ASSERT_NO_FATAL_FAILURE(open_terminal_by_hand(*ui));
    ASSERT_TRUE(ui->state().app->terminals.active_session()->starting());
    // The job starts the shell on its own thread; the window does not turn, so its answer waits in the queue.
    ASSERT_TRUE(eventually([&] { return !children_named("late-shell").empty(); })) << "the shell never started";
    const pid_t started = children_named("late-shell").front();
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, started, 0));
    ASSERT_GE(pidfd, 0);
    ui.reset();
    EXPECT_TRUE(ended_within(pidfd, std::chrono::seconds(20))) << "the shell outlived the window";
    ::close(pidfd);
    EXPECT_TRUE(eventually([&] { return children_named("late-shell").empty(); })) << "the shell was not reaped";
}

} // namespace
} // namespace studio::app::testing
