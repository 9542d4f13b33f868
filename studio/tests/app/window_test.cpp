// The real program under Xvfb, used as a new user would: a fresh home, the ACME template, keys pressed with
// xdotool into the window, and a recording stand-in for VICE's x64sc (VICE is not packaged for Debian 12).
// Once with no session bus (Qt's accessibility bridge then tries to launch one) and once on a session bus of
// its own, as on a desktop.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"
#include "project/child_process.hpp"

namespace studio::app::testing {
namespace {

using project::testing::run_program;

enum class Bus { None, OwnSession };

class StudioWindow : public ::testing::TestWithParam<Bus> {};

TEST_P(StudioWindow, ANewUserBuildsAndRunsTheAcmeTemplateWithTheKeyboardAndQuits) {
    TempFolder home;
    const auto record = home / "x64sc-arguments.txt";
    const auto emulator =
        home.write("bin/x64sc",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() + ".part'\nmv '" +
                       record.string() + ".part' '" + record.string() + "'\n",
                   true);
    std::vector<std::string> env{"X64SC=" + emulator.string()};
    std::optional<test_support::RunningProgram> bus;
    if (GetParam() == Bus::OwnSession) {
        const auto address_file = home / "bus-address";
        bus.emplace(spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                          {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"}, address_file.string(),
                          (home / "bus.log").string()));
        std::string address;
        ASSERT_TRUE(eventually_true([&] {
            address = read_file(address_file);
            return address.find('\n') != std::string::npos;
        })) << read_file(home / "bus.log");
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address.substr(0, address.find('\n')));
    }
    XDisplay x(home.path(), env);
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    auto xdotool = [&](std::vector<std::string> args) { return x.xdotool(std::move(args)); };
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");
    auto geometry = xdotool({"getwindowgeometry", window});
    EXPECT_NE(geometry.out.find("Geometry: 1024x768"), std::string::npos) << geometry.out;
    EXPECT_EQ(xdotool({"key", "ctrl+shift+b"}).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(prg); })) << read_file(home / "studio.log");
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    EXPECT_TRUE(eventually_true([&] { return read_file(prg) == read_file(root / "reference.prg"); }));
    // The program is on disk before the studio has taken in the build's end, and Run refuses while a build is
    // under way: the window shows the end first.
    TempFolder shots;
    EXPECT_FALSE(settled_screenshot(x, window, shots / "shot.ppm").isNull());

    EXPECT_EQ(xdotool({"key", "ctrl+shift+r"}).status, 0);
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(record); })) << read_file(home / "studio.log");
    EXPECT_EQ(read_file(record), prg.string() + "\n") << "the emulator gets exactly the program's path";

    EXPECT_EQ(xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

INSTANTIATE_TEST_SUITE_P(Buses, StudioWindow, ::testing::Values(Bus::None, Bus::OwnSession),
                         [](const ::testing::TestParamInfo<Bus>& info) {
                             return info.param == Bus::None ? "NoSessionBus" : "OwnSessionBus";
                         });

} // namespace
} // namespace studio::app::testing
