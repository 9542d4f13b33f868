// The real program under Xvfb, used as a new user would: a fresh home, the ACME template, keys pressed with
// xdotool into the window.

#include "app/xvfb_studio.hpp"
#include "project/child_process.hpp"

namespace studio::app::testing {
namespace {

using project::testing::run_program;

TEST(StudioWindow, ANewUserBuildsTheAcmeTemplateWithTheKeyboardAndQuits) {
    TempFolder home;
    const std::string display = ":" + std::to_string(90 + (::getpid() % 400));
    const std::vector<std::string> base_env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin",
                                            "DISPLAY=" + display,
                                            std::string("LSAN_OPTIONS=suppressions=") + TAMLORE_LSAN_SUPPRESSIONS};
    const pid_t xvfb = spawn_logged({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, base_env,
                             (home / "xvfb.log").string());
    ASSERT_GT(xvfb, 0);
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    const pid_t studio = spawn_logged({TAMLORE_CORVANA_EXE, root.string()}, base_env, (home / "studio.log").string());
    ASSERT_GT(studio, 0);
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return run_with_env(args, base_env, std::chrono::seconds(20));
    };
    std::string window;
    ASSERT_TRUE(eventually_true([&] {
        auto found = xdotool({"search", "--name", "Tamlore Corvana"});
        window = found.out.substr(0, found.out.find('\n'));
        return found.status == 0 && !window.empty();
    })) << read_file(home / "studio.log");
    auto geometry = xdotool({"getwindowgeometry", window});
    EXPECT_NE(geometry.out.find("Geometry: 1024x768"), std::string::npos) << geometry.out;

    EXPECT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);
    EXPECT_EQ(xdotool({"key", "ctrl+shift+b"}).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(prg); })) << read_file(home / "studio.log");
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    EXPECT_TRUE(eventually_true([&] { return read_file(prg) == read_file(root / "reference.prg"); }));

    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(studio, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    ::kill(xvfb, SIGTERM);
    wait_exit(xvfb, std::chrono::seconds(10));
}

} // namespace
} // namespace studio::app::testing
