// The sidebar drawn in the studio's whole view, headless: its column in the theme's surface colour at
// the sidebar's width, rows that answer the pointer, a press that previews a file, and a tab that
// switches the panel; the Explorer's name field, whose changes a job makes.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/pump_until.hpp"

#include <studio/app/menu_bar.hpp>

#include <studio/app/sidebar/sidebar.hpp>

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
        settle();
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

// The Explorer's name field in the window: its change is made by a job, and Enter pressed again before the job
// answered changes nothing more.
class NameFieldWindow : public StudioFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        home_.write("demo/Zebra.txt", "z\n");
        start(root_.string());
        settle();
        send(msg::Tick{});
        settle();
        app_->sidebar_visible = true;
        app_->sidebar_panel = SidebarPanel::Explorer;
    }

    static bool failure_shown(const StudioApp& app) { return app.notice && app.notice->tone == Tone::Failure; }
};

TEST_F(NameFieldWindow, EnterPressedTwiceRenamesOnceAndMakesOneNewFile) {
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    const auto row = drawn_text(ui, "Zebra.txt");
    ASSERT_TRUE(row) << "the Explorer shows no Zebra.txt";
    ui->click(row->center());
    ui->render();

    // F2 opens the field over the name, selected; typing replaces it.
    ui->press_key(gui::Key::named(gui::NamedKey::F2));
    ui->render();
    ASSERT_TRUE(app.sidebar.edit);
    ASSERT_EQ(app.sidebar.edit->kind, sidebar::TreeEdit::Kind::Rename);
    ui->type_text("Yak.txt");
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(pump_until(ui, [&] { return !app.sidebar.edit && !app.sidebar.changes.busy(); }));
    EXPECT_EQ(read_file(root_ / "Yak.txt"), "z\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "Zebra.txt"));
    EXPECT_FALSE(failure_shown(app)) << app.notice->text;
    ASSERT_TRUE(pump_until(ui, [&] {
        ui->render();
        return drawn_text(ui, "Yak.txt").has_value();
    })) << "the renamed row is not shown";

    // New File… from the File menu: the field opens beside the selected file.
    ASSERT_TRUE(press_menu_keys(ui.driver(), menu_keys(menu_bar::studio_menus(app), "File", "New File…")));
    ui->render();
    ASSERT_TRUE(app.sidebar.edit);
    ASSERT_EQ(app.sidebar.edit->kind, sidebar::TreeEdit::Kind::NewFile);
    ui->type_text("fresh.asm");
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ui->press_key(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(pump_until(ui, [&] {
        return !app.sidebar.edit && !app.sidebar.changes.busy() &&
               app.editor.active_file_path() == (root_ / "fresh.asm").string();
    }));
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "fresh.asm"));
    EXPECT_EQ(std::filesystem::file_size(root_ / "fresh.asm"), 0u);
    EXPECT_FALSE(failure_shown(app)) << app.notice->text;
    EXPECT_EQ(app.focus, Region::Editor);
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
