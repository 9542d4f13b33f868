// Run with no emulator to start: the studio says why and offers to set it up, as the file manager's run card
// does for the same program, and Return takes the offer to the emulator's settings.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"
#include "build/support.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/menu_bar.hpp>

#include <fstream>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class RunSetUpWindow : public FileManagerWindow {
  protected:
    void choose(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label;
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }
};

TEST_F(RunSetUpWindow, RunWithoutTheEmulatorOffersItsSetUpAndReturnOpensIt) {
    // No emulator set in the shared set-up, and none on the search path, which holds the assembler alone.
    fs::create_directories(home_ / "only-acme");
    fs::create_symlink("/usr/bin/acme", home_ / "only-acme" / "acme");
    const build::testing::ScopedEnv path("PATH", (home_ / "only-acme").c_str());
    const build::testing::ScopedEnv x64sc("X64SC", nullptr);
    ASSERT_EQ(app_->active_target().run_target, "vice-x64sc");
    home_.write("demo/main.asm", "* = $0801\n    rts\n");
    show();

    choose("Build", "Build and Run");
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "Set up… (Return)").has_value(); }))
        << (app().notice ? app().notice->text : "no notice") << app().build.output();
    EXPECT_TRUE(drawn_text(*ui_, "Not set up").has_value());
    EXPECT_TRUE(drawn_text(*ui_, "Close (Esc)").has_value());
    const auto drawn = drawn_texts(*ui_);
    EXPECT_TRUE(std::ranges::any_of(drawn, [](const auto& text) {
        return text.second.starts_with("This C64 program runs in VICE, and VICE cannot start yet.") &&
               text.second.find("`x64sc` is not on this application's PATH") != std::string::npos;
    }));
    EXPECT_FALSE(app().run.starting());
    EXPECT_FALSE(app().run.emulator_running());

    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return app().dialogs.settings.has_value(); }));
    EXPECT_FALSE(app().dialogs.confirm);
    EXPECT_EQ(dialogs::selected_page(app()), dialogs::Page::Machine);
    EXPECT_EQ(app().dialogs.file_manager_focus, "vice-x64sc");
    EXPECT_TRUE(run_until([&] { return drawn_text(*ui_, "File Manager setup: vice-x64sc").has_value(); }));

    // Escape on the offer closes it and starts nothing.
    press(gui::Key::named(gui::NamedKey::Escape));
    ASSERT_TRUE(run_until([&] { return !app().dialogs.settings.has_value(); }));
    choose("Build", "Run");
    ASSERT_TRUE(run_until([&] { return app().dialogs.confirm.has_value(); }));
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_FALSE(app().dialogs.confirm);
    EXPECT_FALSE(app().dialogs.settings);
}

} // namespace
} // namespace studio::app::testing
