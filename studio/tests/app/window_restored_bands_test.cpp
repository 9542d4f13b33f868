// A layout saved on a taller screen, restored into a 1024 × 768 window at text size 17: the terminal kept many
// rows and the bottom panel a tall body while it was closed. Opening Source Control from the dock's header shows
// its commit field and button inside the window, and they stay there once the terminal is hidden.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"
#include "project/child_process.hpp"

#include <studio/app/menu_bar.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

class WindowRestoredBands : public StudioFixture {};

TEST_F(WindowRestoredBands, SourceControlOpenedAfterARestoreShowsItsCommitRowInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"git", "init", "-q", "-b", "main", "."}, {"git", "add", "-A"}}) {
        const auto ran = project::testing::run_program(args, root_.string());
        ASSERT_EQ(ran.status, 0) << ran.output;
    }
    home_.write("settings.json", R"({"window_width": 1600, "window_height": 1000, "terminal_visible": true,
        "tool_rows": 30, "output_visible": false, "output_body_height": 420, "bottom_tab": "build"})");
    start(root_.string());
    // Text size 17, taken by the studio's bands as a zoom in the editor is.
    app_->editor.font_size = 17;
    send(msg::Noop{});
    // The window comes up on the smaller screen and says how large it is.
    send(msg::Event{gui::window::Event{gui::window::Resized{QSize(1024, 768)}}});
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_FLOAT_EQ(app.font_size, 17);

    const auto tab = drawn_text(ui, "Source Control");
    ASSERT_TRUE(tab) << "the dock's header shows its tabs";
    ui->click(tab->center());
    ui->release();
    ASSERT_TRUE(pump_until(ui, [&] { return app.git.has_read() && !app.git.busy(); }));
    ASSERT_TRUE(app.output_visible);

    const auto commit_row_in_window = [&](std::string_view when) {
        ui->render();
        const auto field = ui->bounds_of(gui::Id("studio-git-commit-message"));
        const auto button = drawn_text(ui, "Commit");
        ASSERT_TRUE(field && button) << when;
        EXPECT_LE(field->bottom(), 768) << when << ": the commit field runs below the window";
        EXPECT_LE(button->bottom(), 768) << when << ": the Commit button runs below the window";
        EXPECT_GE(app.layout().editor().height, app.layout().min_editor_height() - 1) << when;
    };
    commit_row_in_window("opened");

    ASSERT_TRUE(press_menu_keys(ui.driver(), menu_keys(menu_bar::studio_menus(app), "Window", "Hide Terminal")));
    ASSERT_FALSE(app.terminal_visible);
    commit_row_in_window("with the terminal hidden");
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
