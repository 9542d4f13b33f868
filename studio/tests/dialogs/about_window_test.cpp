// Help ▸ About Tamlore Corvana in the headless window: Third-Party Licences closes About and shows the licence
// page the program was built with in the editor area; an update check that found a newer release shows its
// line in the `ok` colour with a Release Notes button that hands the notes address to the system's opener (a
// recording stand-in browser here).

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/window_run.hpp"
#include "build/support.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/product.hpp>

#include <ui/licences.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

manifest::hosted::Status about_offering(std::string version) {
    manifest::hosted::Status status;
    status.releases = update::Releases{};
    status.releases->stable = update::Release{std::move(version), "https://example.org/download", std::string(64, 'a'),
                                              "https://example.org/notes"};
    return status;
}

class AboutWindow : public StudioFixture {
  protected:
    void open_about(gui::Headless<Held, Message>& ui) {
        const auto keys = menu_keys(menu_bar::studio_menus(*ui.state().app), "Help", "About Tamlore Corvana");
        ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
        ASSERT_TRUE(ui.state().app->dialogs.about);
        ui->render();
    }

    static void click(gui::Headless<Held, Message>& ui, std::string_view id) {
        const auto bounds = ui->bounds_of(gui::Id(std::string(id)));
        ASSERT_TRUE(bounds) << id;
        ui->click(bounds->center());
    }
};

TEST_F(AboutWindow, ThirdPartyLicencesOpensTheGeneratedPageInTheEditorArea) {
    start();
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_NO_FATAL_FAILURE(open_about(ui));
    EXPECT_FALSE(ui->bounds_of(gui::Id("studio-about-release-notes"))) << "no newer release was found";
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-about-licences"));
    EXPECT_FALSE(app.dialogs.about);
    EXPECT_EQ(app.editor.active_tab().title, "Third-Party Licences");
    const auto* text = app.editor.active_document().text();
    ASSERT_NE(text, nullptr);
    const std::string page = ui::licences::page(product_name);
    ASSERT_GT(page.size(), 100u);
    EXPECT_EQ(text->buffer().text().to_string(), editor::app::display_document(page).buffer().text().to_string());

    // Asked again, the open page comes forward rather than a second copy.
    ASSERT_NO_FATAL_FAILURE(open_about(ui));
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-about-licences"));
    EXPECT_EQ(std::ranges::count_if(app.editor.tabs.payloads(),
                                    [](const auto* tab) { return tab->title == "Third-Party Licences"; }),
              1);
    app_ = std::move(ui.state().app);
}

TEST_F(AboutWindow, ANewerReleaseIsAnOkLineWithItsReleaseNotes) {
    const auto record = home_ / "opened.txt";
    // The address is written beside the record and renamed onto it, so the record never shows half written.
    const auto browser = home_.write("bin/browser",
                                     "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + record.string() + ".part' && mv '" +
                                         record.string() + ".part' '" + record.string() + "'\n",
                                     true);
    // xdg-open in its generic form, with nothing set up for web addresses but the browser named here.
    const build::testing::ScopedEnv browser_env("BROWSER", browser.c_str());
    const build::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);
    const build::testing::ScopedEnv session("DESKTOP_SESSION", nullptr);
    const build::testing::ScopedEnv config("XDG_CONFIG_HOME", (home_ / "config").c_str());
    const build::testing::ScopedEnv data("XDG_DATA_HOME", (home_ / "data").c_str());
    const build::testing::ScopedEnv data_dirs("XDG_DATA_DIRS", (home_ / "none").c_str());
    const build::testing::ScopedEnv config_dirs("XDG_CONFIG_DIRS", (home_ / "none").c_str());
    start();
    app_->updates = update::UpdateCheck(true, false, [] { return about_offering("9.0.0"); });
    app_->updates.ask();
    app_->updates.wait(std::chrono::seconds(10));
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_NO_FATAL_FAILURE(open_about(ui));
    const QImage shot = ui->render();
    const auto notes = ui->bounds_of(gui::Id("studio-about-release-notes"));
    ASSERT_TRUE(notes);
    // The line left of the button is drawn in `ok`.
    const QRectF line(notes->left() - 260, notes->top(), 250, notes->height());
    EXPECT_GE(count_colour(shot, line, app.theme.ok).hits, 8);
    ASSERT_NO_FATAL_FAILURE(click(ui, "studio-about-release-notes"));
    ASSERT_TRUE(ui->wait_until([&] { return fs::exists(record); }, std::chrono::seconds(30)));
    EXPECT_EQ(read_file(record), "https://example.org/notes\n");
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
