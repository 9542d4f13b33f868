// The terminal list in the headless window says what git says of the folder each shell is in: inside a real
// repository on branch main with one changed file the session's row shows "main ±1", and after `cd` out of
// the repository the row shows its name alone.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/pump_until.hpp"

#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <test_support/run_program.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>

namespace studio::app::testing {
namespace {

class TerminalGit : public StudioFixture {
  protected:
    // git in the project folder, as the user would type it, with a fixed identity.
    ::test_support::ProgramResult git(std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        return ::test_support::run_program(
            args, {.cwd = root_,
                   .env = {"GIT_AUTHOR_NAME=Tester", "GIT_AUTHOR_EMAIL=tester@example.org", "GIT_COMMITTER_NAME=Tester",
                           "GIT_COMMITTER_EMAIL=tester@example.org", "GIT_CONFIG_NOSYSTEM=1",
                           "HOME=" + home_.path().string(), "LC_ALL=C"}});
    }

    // The texts the terminal list draws right of the grid in the row of the session named `name`.
    std::vector<std::string> row_texts(gui::Headless<Held, Message>& ui, std::string_view name) {
        ui->render();
        const StudioApp& app = *ui.state().app;
        const auto grid = geometry::terminal_grid_rect(app.workbench(), app.presence());
        DrawnTexts listed;
        std::optional<QRectF> row;
        for (const auto& [bounds, text] : drawn_texts(ui))
            if (bounds.left() >= grid.x + grid.width && bounds.top() >= grid.y) {
                listed.emplace_back(bounds, text);
                if (text == name)
                    row = bounds;
            }
        std::vector<std::string> out;
        for (const auto& [bounds, text] : listed)
            if (row && bounds.center().y() >= row->top() && bounds.center().y() <= row->bottom())
                out.push_back(text);
        return out;
    }
};

TEST_F(TerminalGit, TheListShowsTheBranchAndTheChangedFilesOfTheShellsFolder) {
    make_demo_project();
    start(root_.string());
    settle();
    // The project committed on main, then one file changed.
    ASSERT_TRUE(git({"init", "-q", "-b", "main"}).success());
    ASSERT_TRUE(git({"add", "-A"}).success());
    const auto committed = git({"commit", "-q", "-m", "first"});
    ASSERT_TRUE(committed.success()) << committed.err;
    std::ofstream(root_ / "main.asm", std::ios::app) << "  nop\n";
    const auto status = git({"status", "--porcelain"});
    ASSERT_EQ(status.out, " M main.asm\n") << "one change, as the user sees it";

    app_->window_width = 1024;
    app_->window_height = 768;
    term::SpawnOptions options;
    options.environment = term::Environment{{"HOME", home_.path().string()},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"LC_ALL", "C"},
                                            {"SHELL", "/bin/bash"},
                                            {"PS1", "$ "}};
    options.hangup_grace = std::chrono::milliseconds(500);
    app_->terminals.set_spawn_options(std::move(options));
    auto ui = std::make_unique<gui::Headless<Held, Message>>(Held{std::move(app_)}, headless_application(true),
                                                             QSize(1024, 768));
    // Focus Terminal by its chord, then the list's "+", as the user opens a terminal.
    const auto* focus = shortcuts::find_action("Focus Terminal");
    ASSERT_NE(focus, nullptr);
    const auto keys = ui::keys::chord_keys(focus->label_kind, focus->chord);
    (*ui)->press_key(gui::Key::character(keys.key), keys.modifiers);
    (*ui)->render();
    const StudioApp& app = *ui->state().app;
    std::optional<QRectF> plus;
    for (const auto& [bounds, text] : drawn_texts(*ui))
        if (text == "+" && bounds.left() >= geometry::terminal_grid_rect(app.workbench(), app.presence()).x)
            plus = bounds;
    ASSERT_TRUE(plus) << "no + button in the terminal list";
    (*ui)->click(plus->center());
    const std::string name = app.terminals.sessions().back().name;

    const auto row = [&] { return row_texts(*ui, name); };
    EXPECT_TRUE(pump_until(*ui, [&] {
        return row() == std::vector<std::string>{name, "main ±1", "×"};
    })) << fmt::format("{}", fmt::join(row(), " | "));

    // Out of the repository: the row shows the session's name alone.
    (*ui)->type_text("cd /");
    (*ui)->press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    EXPECT_TRUE(pump_until(*ui, [&] {
        const auto* session = ui->state().app->terminals.active_session();
        return session && session->terminal.cwd == std::optional<std::string>("/") &&
               !session->git_tracker().query_in_flight() && row() == std::vector<std::string>{name, "×"};
    })) << fmt::format("{}", fmt::join(row(), " | "));

    // Back in on a branch whose name does not fit beside the session's: the name gives way, the count stays.
    ASSERT_TRUE(git({"switch", "-q", "-c", "a-very-long-feature-branch-name-for-the-list"}).success());
    (*ui)->type_text("cd " + root_.string());
    (*ui)->press_key(gui::Key::named(gui::NamedKey::Enter), {}, "\r");
    EXPECT_TRUE(pump_until(*ui, [&] {
        const auto texts = row();
        return texts.size() == 3 && texts[1].starts_with("a-very") && texts[1].ends_with("… ±1");
    })) << fmt::format("{}", fmt::join(row(), " | "));
    app_ = std::move(ui->state().app);
}

} // namespace
} // namespace studio::app::testing
