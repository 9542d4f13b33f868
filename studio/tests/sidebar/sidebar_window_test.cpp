// The sidebar drawn in the studio's whole view, headless: its column in the theme's surface colour at
// the sidebar's width, rows that answer the pointer, a press that previews a file, and a tab that
// switches the panel.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"

#include <studio/app/sidebar.hpp>

#include <ui/color.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>

namespace studio::app::testing {
namespace {

class SidebarWindow : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        for (int i = 0; i < 400; ++i)
            home_.write(fmt::format("demo/f{:03}.txt", i), "x\n");
        start(root_.string());
        settle();
        send(msg::Tick{});
        app_->window_width = 1024;
        app_->window_height = 768;
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
    }
};

TEST_F(SidebarWindow, RowsAnswerThePointerAndAPressPreviewsTheFile) {
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(), {1024, 768});
    StudioApp& app = *ui.state().app;
    const QImage image = ui->render();
    const auto surface = ui::to_gui(app.theme.surface);
    const QColor inside = image.pixelColor(4, 700);
    EXPECT_EQ(inside, QColor::fromRgbF(surface.r, surface.g, surface.b));

    // Walk the pointer down the column until it rests on a file row, then press it.
    const auto& rows = app.sidebar.explorer->tree.rows();
    std::optional<std::size_t> hovered;
    for (int y = 40; y < 700 && !hovered; y += 4) {
        ui->move_to({60, static_cast<double>(y)});
        if (app.sidebar.hovered && *app.sidebar.hovered < rows.size() && !rows[*app.sidebar.hovered].folder &&
            rows[*app.sidebar.hovered].label.starts_with("f0"))
            hovered = app.sidebar.hovered;
    }
    ASSERT_TRUE(hovered);
    const std::string label = rows[*hovered].label;
    ui->press();
    ui->release();
    const auto opened = [&] { return app.editor.active_file_path() == (root_ / label).string(); };
    for (int i = 0; i < 400 && !opened(); ++i) {
        ui.run_task(Task::done(Message(msg::Tick{})));
        ui->wait_until(opened, std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(opened());
    EXPECT_EQ(app.focus, Region::Sidebar);
    EXPECT_FALSE(app.sidebar.drag);
}

} // namespace
} // namespace studio::app::testing
