// Run pressed with its key in the headless window, on a recording stand-in for VICE's x64sc that stays
// running: the program is found and its run planned by a job, and the run service starts the emulator on a thread of
// its own.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "build/support.hpp"

#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

#include <gui/headless.hpp>

#include <csignal>
#include <sstream>

namespace studio::app::testing {
namespace {

class RunPresses : public StudioFixture {
  protected:
    // The process numbers of the stand-ins started so far, oldest first.
    std::vector<pid_t> started_emulators() const {
        std::vector<pid_t> pids;
        std::istringstream lines(read_file(pids_));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                pids.push_back(static_cast<pid_t>(std::stoi(line)));
        return pids;
    }

    const std::filesystem::path pids_ = home_ / "x64sc-pids.txt";
};

// A second Run while the first is still finding, planning or starting its program: both run, one after the other,
// and only the emulator of the second is left running.
TEST_F(RunPresses, RunPressedAgainBeforeTheFirstStartedLeavesOneEmulator) {
    const auto emulator =
        home_.write("bin/x64sc", "#!/bin/sh\necho $$ >> '" + pids_.string() + "'\nexec sleep 60\n", true);
    const build::testing::ScopedEnv x64sc("X64SC", emulator.c_str());
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    std::filesystem::create_directories(root_ / "build");
    project::testing::write_file(root_ / "build/main.prg", std::string("\x01\x08\x60", 3));
    start(root_.string());
    settle();
    gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), {1024, 768});
    StudioApp& app = *ui.state().app;
    ui->render();

    // The Run menu item waits for a build; its key does not.
    const auto* run = shortcuts::find_chord("⌘R");
    ASSERT_NE(run, nullptr);
    const auto keys = ui::keys::chord_keys(run->label_kind, run->chord);
    const auto named = ui::keys::named_key(keys.key);
    const auto key = named ? gui::Key::named(*named) : gui::Key::character(keys.key);
    ui->press_key(key, keys.modifiers);
    ui->press_key(key, keys.modifiers);
    // The service hands over from the first run to the second on a tick, stopping the first emulator at once:
    // one stopped before its first line ran would leave no record. So the clock stands still until both runs
    // are planned and the first emulator has said it runs.
    const auto first_runs = [&] { return ui->runtime().pending_jobs() == 0 && started_emulators().size() == 1; };
    ASSERT_TRUE(ui->wait_until(first_runs, std::chrono::minutes(1)))
        << started_emulators().size() << " started, " << ui->runtime().pending_jobs() << " jobs pending";
    const auto both_started = [&] {
        return started_emulators().size() == 2 && !app.run.starting() && app.run.emulator_running();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!both_started() && std::chrono::steady_clock::now() < deadline) {
        ui->advance(std::chrono::milliseconds(33));
        ui->wait_until(both_started, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(both_started()) << started_emulators().size() << " started, starting " << app.run.starting()
                                << ", running " << app.run.emulator_running() << ", "
                                << (app.notice ? app.notice->text : "no notice");
    const auto pids = started_emulators();
    EXPECT_EQ(app.run.emulator_pid(), pids[1]);
    EXPECT_NE(::kill(pids[0], 0), 0) << "the first emulator still runs";
    EXPECT_EQ(::kill(pids[1], 0), 0);
    EXPECT_FALSE(app.notice && app.notice->tone == Tone::Failure) << app.notice->text;

    app.run.stop();
    EXPECT_NE(::kill(pids[1], 0), 0);
    app_ = std::move(ui.state().app);
}

} // namespace
} // namespace studio::app::testing
