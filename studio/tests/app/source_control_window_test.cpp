// The Source Control tab in the headless window over a real git repository: reached with Window ▸ Source
// Control, a commit asked with an empty field is refused with the labelled error drawn in the dock's status
// line, a typed message commits and leaves the field empty, and a Refresh pressed while the commit runs
// follows it.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"
#include "app/window_run.hpp"
#include "project/child_process.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/source_control/source_control.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

class SourceControlWindow : public StudioFixture {
  protected:
    std::string git(std::vector<std::string> args) {
        args.insert(args.begin(), "git");
        auto ran = run_program(args, root_.string());
        EXPECT_EQ(ran.status, 0) << ran.output;
        return ran.output;
    }

    // The dock's status line is drawn in that colour: a few pixels of its strokes at least.
    static bool status_drawn_in(gui::Headless<Held, Message>& ui, core::theme::Color colour) {
        const QImage image = ui->render();
        const auto status = ui->bounds_of(gui::Id("studio-dock-status"));
        return status && count_colour(image, *status, colour).hits >= 8;
    }

    static void click(gui::Headless<Held, Message>& ui, std::string_view id) {
        ui->render();
        const auto bounds = ui->bounds_of(gui::Id(std::string(id)));
        ASSERT_TRUE(bounds) << id;
        ui->click(bounds->center());
    }
};

TEST_F(SourceControlWindow, CommitFromTheFieldWithItsErrorsInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    git({"init", "-q", "-b", "main", "."});
    git({"config", "user.email", "t@example.invalid"});
    git({"config", "user.name", "t"});
    git({"config", "commit.gpgsign", "false"});
    git({"add", "-A"});
    start(root_.string());
    settle();
    const auto keys = menu_keys(menu_bar::studio_menus(*app_), "Window", "Source Control");
    // The status line after every message the window handles: a job taken and the next one started happen
    // within one message, however quickly the next one ends.
    std::vector<std::string> summaries;
    auto application = headless_application(true);
    application.update = [&summaries](Held& held, Message message) {
        auto task = update(*held.app, std::move(message));
        summaries.push_back(held.app->git.summary());
        return task;
    };
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, std::move(application), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    ASSERT_TRUE(pump_until(ui, [&] { return app.git.has_read() && !app.git.busy(); }));
    EXPECT_EQ(app.bottom_tab, BottomTab::SourceControl);
    const auto staged = app.git.entries().size();
    EXPECT_EQ(app.git.summary(), fmt::format("main (no commits yet) — {} staged, 0 changed", staged));
    EXPECT_TRUE(status_drawn_in(ui, app.theme.muted));

    // Enter in the empty field asks for a commit; git is never run and the refusal is the status line.
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-git-commit-message"));
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.git.busy(); }));
    EXPECT_EQ(app.git.summary(), "committing: a commit needs a message");
    EXPECT_TRUE(status_drawn_in(ui, app.theme.danger));

    // A typed message commits; a Refresh pressed while the commit runs reads the status once more after it.
    ui->type_text("First steps");
    EXPECT_EQ(app.git.commit_message, "First steps");
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(app.git.busy());
    EXPECT_EQ(app.git.summary(), "committing…");
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-git-refresh"));
    ASSERT_TRUE(pump_until(ui, [&] { return app.git.commit_message.empty() && !app.git.busy(); }));
    // The message that took the commit started the refresh asked meanwhile.
    const auto after_commit = std::find(summaries.rbegin(), summaries.rend(), "committing…").base();
    ASSERT_NE(after_commit, summaries.begin()) << "the commit was shown running";
    EXPECT_NE(std::find(after_commit, summaries.end(), "refreshing…"), summaries.end())
        << "the refresh asked during the commit runs after it";
    EXPECT_EQ(app.git.summary(), "main — clean");
    EXPECT_EQ(git({"log", "-1", "--format=%s"}), "First steps\n");

    // A change left unstaged: the commit is refused with the reason, not with git's first report line.
    project::testing::write_file(root_ / "main.asm", "; changed\n        rts\n");
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-git-refresh"));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.git.busy() && app.git.summary() == "main — 0 staged, 1 changed"; }))
        << app.git.summary();
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-git-commit-message"));
    ui->type_text("Nothing staged");
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.git.busy(); }));
    EXPECT_EQ(app.git.summary(), "committing: nothing is staged to commit");
    EXPECT_TRUE(status_drawn_in(ui, app.theme.danger));
    EXPECT_EQ(git({"log", "-1", "--format=%s"}), "First steps\n");
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
