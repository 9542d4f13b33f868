// An emulator the wizard opens is the user's: the tick reaps it once the user closes it, and a studio that
// quits first leaves it open. The stand-in emulator waits on a FIFO the test writes to, so the test decides
// when it exits.

#include "app/app_fixture.hpp"

#include <studio/app/wizard/flow.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

namespace wm = wizard_flow::message;

class EmulatorLaunch : public StudioFixture {
  protected:
    void SetUp() override {
        start();
        ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
        const auto emulator =
            scratch.write("x64sc", "#!/bin/sh\nread line < '" + fifo().string() + "'\nexit 0\n", /*executable=*/true);
        auto& services = app_->setup_wizard.services;
        services.pins = [] { return std::vector<manifest::Pin>{}; };
        services.discover = [emulator](const discovery::Configured&) {
            return std::vector<discovery::Discovered>{
                {discovery::probe_for("vice-x64sc", "program"), discovery::finding::Ok{"3.9", emulator.string()}}};
        };
        services.refresh = [] { return std::optional<std::string>(); };
        services.no_compiler = [](const std::string&) { return std::optional<std::string>(); };
        send(wizard_flow::wrap(wm::OpenWizard{"c64"}));
        ASSERT_TRUE(app_->setup_wizard.wizard);
        ASSERT_TRUE(app_->setup_wizard.wizard->plan);
    }

    std::filesystem::path fifo() const { return scratch / "quit"; }

    // Opens the emulator and gives its process id.
    pid_t open_emulator() {
        send(wizard_flow::wrap(wm::OpenEmulator{"vice-x64sc"}));
        EXPECT_EQ(app_->setup_wizard.emulators.size(), 1u) << (app_->notice ? app_->notice->text : "");
        return app_->setup_wizard.emulators.empty() ? -1 : app_->setup_wizard.emulators.front().pid();
    }

    // The user closes the emulator: opening the FIFO waits for the stand-in to be reading it.
    void close_emulator() {
        const int fd = ::open(fifo().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
    }

    TempFolder scratch;
};

TEST_F(EmulatorLaunch, AnEmulatorTheUserClosesIsReapedOnTheNextTick) {
    const pid_t pid = open_emulator();
    ASSERT_GT(pid, 0);
    close_emulator();
    // Waits until it has exited, leaving it unreaped for the studio.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_EXITED);

    send(Message(msg::Tick{}));
    EXPECT_TRUE(app_->setup_wizard.emulators.empty());
    // No zombie is left: the process is no child of ours any more.
    errno = 0;
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST_F(EmulatorLaunch, ARunningEmulatorIsKeptUntilItEndsAndOutlivesTheStudio) {
    const pid_t pid = open_emulator();
    ASSERT_GT(pid, 0);
    send(Message(msg::Tick{}));
    ASSERT_EQ(app_->setup_wizard.emulators.size(), 1u);

    app_.reset();
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the emulator still runs after the studio went";

    close_emulator();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it ended by itself, not by a signal";
}

} // namespace
} // namespace studio::app::testing
