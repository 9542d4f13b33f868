// Build ▸ Build chosen with the menu keys in the headless window, for a KickAssembler project on a computer
// where KickAssembler was never set up: the failed build points at the machine's set-up entry of the File menu.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "build/support.hpp"

#include <studio/app/menu_bar.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

class BuildOffer : public StudioFixture {};

TEST_F(BuildOffer, ABuildWithoutItsToolOffersTheMachinesSetUp) {
    const build::testing::ScopedEnv jar("KICKASS_JAR", nullptr);
    auto made = project::Project::create_in(home_ / "kick", "kick", template_named("c64-assembly"), false);
    ASSERT_TRUE(made) << made.error();
    start(made->root.string());
    settle();
    const auto keys = menu_keys(menu_bar::studio_menus(*app_), "Build", "Build");
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();
    ASSERT_TRUE(press_menu_keys(ui.driver(), keys));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.build.status() != build::BuildStatus::Failed && std::chrono::steady_clock::now() < deadline) {
        ui->advance(std::chrono::milliseconds(33));
        ui->wait_until([&] { return app.build.status() == build::BuildStatus::Failed; }, std::chrono::milliseconds(20));
    }
    ASSERT_EQ(app.build.status(), build::BuildStatus::Failed) << app.build.output();
    ASSERT_TRUE(app.notice);
    EXPECT_EQ(app.notice->text, "a tool is missing — File ▸ Set Up Commodore 64…");
    EXPECT_EQ(app.notice->tone, Tone::Failure);
    EXPECT_EQ(app.bottom_tab, BottomTab::Build);
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
