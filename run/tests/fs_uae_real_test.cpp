/*
 * Drives the whole path from a floppy plan to a live emulator process. A child Xvfb supplies a
 * display, scoped environment variables point the emulator at it and at a temporary home, and the
 * planned process goes to a RunService. The emulator's own log is the evidence that it understood
 * the arguments, so the test needs both programs installed.
 */
#include "child_process.hpp"
#include "run/emulators/amiga.hpp"
#include "run/service/run_service.hpp"
#include "support.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace run {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::eventually;
using testing::read_all;
using testing::ScopedEnv;
using testing::TableContext;
using testing::TempDir;

// Starts the real FS-UAE under a private Xvfb with a planned floppy command line and checks from its log that
// it took the image into the planned drive.
TEST(FsUaeReal, AcceptsThePlannedFloppyCommandLine) {
    TempDir dir;
    // Xvfb picks a free display itself and names it on its standard output.
    const auto display_file = (dir / "display").string();
    Child xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, {},
               {"", display_file});
    ASSERT_TRUE(xvfb.started());
    // Waits for the newline rather than for any content, so a display number that is still being
    // written is not read half done.
    ASSERT_TRUE(eventually([&] { return read_all(display_file).find('\n') != std::string::npos; }, 20s));
    const std::string display = ":" + read_all(display_file).substr(0, read_all(display_file).find('\n'));

    // The log read further down lies under this HOME, so the variables must be in place before the
    // service starts the emulator.
    const ScopedEnv home("HOME", (dir / "home").c_str());
    const ScopedEnv x_display("DISPLAY", display.c_str());
    const ScopedEnv sound("SDL_AUDIODRIVER", "dummy");
    const ScopedEnv no_override("FSUAE", nullptr);
    std::filesystem::create_directories(dir / "home");
    const auto image = dir.write("disks/game.adf", std::string(901120, '\0'));
    // The file asks for one drive while the planned arguments ask for two. Finding
    // "floppy_drive_count = 2" in the log later shows that the command line wins over the file.
    const auto config = dir.write("a500.fs-uae", "[fs-uae]\namiga_model = A500\nFloppy_Drive_Count = 1\n");

    TableContext context;
    auto planned = fsuae::floppy_plan(context, image, config, 1);
    ASSERT_TRUE(planned) << planned.error().message();
    ASSERT_EQ(std::get<RunPlan::Process>(planned->value).process.args,
              (std::vector<std::string>{config.string(), "--floppy-drive-1=" + image.string(), "--floppy-drive-count=2",
                                        "--floppy-drive-speed=0"}));

    RunService service([](const DeployDevice&, const std::string&, const std::string&) -> DeployResult { return ""; });
    ASSERT_TRUE(service.start(*planned));
    const auto log = dir / "home/FS-UAE/Cache/Logs/fs-uae.log.txt";
    const auto accepted = "set option \"floppy1\" to \"" + image.string() + "\"";
    EXPECT_TRUE(eventually([&] { return read_all(log).find(accepted) != std::string::npos; }, 30s)) << read_all(log);
    EXPECT_NE(read_all(log).find("floppy_drive_count = 2"), std::string::npos);
    // An exit is noticed by poll, so it has to come before the question whether the emulator still
    // runs.
    service.poll();
    EXPECT_TRUE(service.emulator_running()) << "FS-UAE ended early:\n" << read_all(log);
    service.stop();
    EXPECT_FALSE(service.emulator_running());
}

} // namespace
} // namespace run
