// The Set Up Machine wizard in the real program under Xvfb, walked by keys alone as a new user would: the
// first-start chooser, Commodore 64 ticked and set up, every stage through its Continue button, "Check the
// tools", and Close. Stand-ins in ~/bin (searched before PATH) note each run: acme, which then runs the real
// acme, and Amiberry, the last tool discovery runs. Amiberry holds discovery until the test has seen the wizard
// still looking, so a quick search cannot finish before that first look.

#include "app/xvfb_studio.hpp"

#include <run/setup/setup_file.hpp>

#include <core/unique_fd.hpp>

#include <fcntl.h>
#include <sys/stat.h>

namespace studio::app::testing {
namespace {

std::optional<std::string> saved_tool(const TempFolder& home, std::string_view tool, std::string_view key) {
    auto setup = ::run::setup::SetupFile(home / ".config/tamlore-labs/config.json").read();
    return setup ? setup->tool(tool, key) : std::nullopt;
}

TEST(WizardWindow, KeysAloneWalkTheC64FromTheChooserThroughTheProofBuildToClose) {
    TempFolder home;
    home.write("bin/acme", "#!/bin/sh\necho \"$*\" >> \"$HOME/acme-runs\"\nexec /usr/bin/acme \"$@\"\n", true);
    home.write("bin/amiberry", "#!/bin/sh\necho \"$*\" >> \"$HOME/amiberry-runs\"\nread go < \"$HOME/amiberry-gate\"\n",
               true);
    ASSERT_EQ(::mkfifo((home / "amiberry-gate").c_str(), 0600), 0);
    // Held open for reading and writing, so the stand-in's open never waits and what is written stays.
    const core::UniqueFd gate(::open((home / "amiberry-gate").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(gate.get(), 0);
    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    auto keys = [&](std::vector<std::string> names) {
        names.insert(names.begin(), {"key", "--delay", "100"});
        return x.xdotool(std::move(names)).status;
    };
    auto acme_ran = [&](const std::string& args) { return read_file(home / "acme-runs").find(args); };

    // The chooser: Tab reaches the projects folder's Change…, the next Commodore 64, Space ticks it, three Tabs
    // more (MEGA65, Amiga) reach Set up.
    ASSERT_EQ(keys({"Tab", "Tab", "space", "Tab", "Tab", "Tab", "Return"}), 0);
    ASSERT_TRUE(eventually_true([&] { return acme_ran("--version") != std::string::npos; })) << read_file(x.log());
    const QImage looking = screenshot(x.display(), window, home / "looking.ppm");
    ASSERT_FALSE(looking.isNull());
    // Discovery ends after Amiberry; the stages come once the window shows something else and holds still.
    ASSERT_TRUE(eventually_true([&] { return std::filesystem::exists(home / "amiberry-runs"); }));
    // One line for each run of the stand-in discovery may make.
    ASSERT_EQ(::write(gate.get(), "\n\n\n\n\n\n\n\n", 8), 8);
    ASSERT_TRUE(eventually_true([&] {
        const QImage now = settled_screenshot(x.display(), window, home / "stages.ppm");
        return !now.isNull() && changed_pixels(looking, now) > 1000;
    }));

    // Shift+Tab from nothing goes round to the end: Close, Search again, then Continue. Continue keeps the
    // focus from stage to stage up to Test your first program, where it is gone and Enter presses nothing
    // (Emulators is left out when no emulator for the machine was found).
    ASSERT_EQ(keys({"shift+Tab", "shift+Tab", "shift+Tab", "Return", "Return", "Return"}), 0);
    // The last stage has no Continue: Tab reaches its first button, Check the tools, which builds the sample.
    ASSERT_EQ(keys({"Tab", "Return"}), 0);
    EXPECT_TRUE(eventually_true([&] {
        const std::string runs = read_file(home / "acme-runs");
        return runs.find('\n') != std::string::npos && runs.find('\n') + 1 < runs.size();
    })) << read_file(home / "acme-runs");
    // Shift+Tab goes round to Close, which ends the walk and keeps the acme that was found.
    ASSERT_EQ(keys({"shift+Tab", "Return"}), 0);
    EXPECT_TRUE(eventually_true([&] { return saved_tool(home, "acme", "program").has_value(); }));
    EXPECT_EQ(saved_tool(home, "acme", "program"), (home / "bin/acme").string());

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
}

} // namespace
} // namespace studio::app::testing
