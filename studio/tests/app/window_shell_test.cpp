// The real program under Xvfb keeps its settings across runs and drives its menu bar from the keyboard.

#include "app/xvfb_studio.hpp"
#include "project/child_process.hpp"

#include <studio/app/menu_bar.hpp>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

// Python's json module reads the settings file; prints the named values, one per line.
std::string settings_values(const TempFolder& home, const std::string& expression) {
    const auto path = home / ".config/tamlore-corvana/config.json";
    auto finished = run_program(
        {"python3", "-c", "import json,sys\nd=json.load(open(sys.argv[1]))\nfor v in " + expression + ": print(v)",
         path.string()},
        home.path().string());
    return std::to_string(finished.status) + "\n" + finished.output;
}

TEST(StudioWindowShell, AReopenedStudioComesBackWithItsProjectPanelsAndSize) {
    TempFolder home;
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    {
        XvfbStudio x(home);
        ASSERT_TRUE(x.display_started());
        const std::string window = x.start({root.string()});
        ASSERT_FALSE(window.empty()) << read_file(x.log());
        EXPECT_EQ(x.xdotool({"windowsize", "--sync", window, "900", "700"}).status, 0);
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+j"}).status, 0);     // Show Terminal
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+alt+j"}).status, 0); // Show Bottom Panel
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+alt+l"}).status, 0); // the Outline panel
        EXPECT_TRUE(testing::eventually_true([&] {
            return settings_values(home, "[d['sidebar_panel']]") == "0\noutline\n";
        })) << settings_values(home, "[d]");
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
        EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
    }
    const std::string key = std::filesystem::canonical(root).string();
    EXPECT_EQ(settings_values(home, "[d['last_project'], d['terminal_visible'], d['output_visible'], "
                                    "d['window_width'], d['window_height']]"),
              "0\n" + key + "\nTrue\nTrue\n900.0\n700.0\n");
    // Started again without an argument: the last project, its panels and the saved size come back.
    XvfbStudio x(home);
    const std::string window = x.start({});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    auto geometry = x.xdotool({"getwindowgeometry", window});
    EXPECT_NE(geometry.out.find("Geometry: 900x700"), std::string::npos) << geometry.out;
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
    EXPECT_EQ(settings_values(home, "[d['last_project'], d['sidebar_panel']]"), "0\n" + key + "\noutline\n");
}

TEST(StudioWindowShell, F10ArrowsAndEnterPickBuildFromTheMenuBar) {
    TempFolder home;
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    // Where the Build menu stands in this project's bar, read from the same state built headless.
    std::size_t build_menu = 0;
    {
        std::ostringstream errors;
        auto state = construct(options_in(home, root.string()), errors);
        const auto menus = menu_bar::studio_menus(*state);
        auto found = std::ranges::find(menus, "Build", &ui::menu::Menu<Message>::title);
        ASSERT_NE(found, menus.end());
        build_menu = static_cast<std::size_t>(found - menus.begin());
    }

    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    std::vector<std::string> keys{"key", "--delay", "50", "F10"};
    for (std::size_t i = 0; i < build_menu; ++i)
        keys.push_back("Right");
    keys.push_back("Return"); // opens Build with its first item highlighted
    keys.push_back("Return"); // Build ▸ Build
    EXPECT_EQ(x.xdotool(keys).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(testing::eventually_true([&] { return std::filesystem::exists(prg); })) << read_file(x.log());
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    EXPECT_TRUE(testing::eventually_true([&] { return read_file(prg) == read_file(root / "reference.prg"); }));
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
}

} // namespace
} // namespace studio::app::testing
