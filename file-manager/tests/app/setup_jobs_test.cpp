// The shared set-up is read and written off the interface thread: the connections card's list, the check
// before a connection that saves its machine, opening and removing a saved machine, saving one and Set up for
// an emulator. Another program holds the set-up's lock (util-linux flock), or the set-up sits on an SSHFS
// mount whose server stopped answering; the update returns all the same, and a job past its time limit gives
// one notice and changes nothing.
#include "app_harness.hpp"
#include "child_process.hpp"
#include "emulators_support.hpp"
#include "sshfs_peer.hpp"

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/sshfs/sshfs.hpp>

#include <run/credentials/memory_keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <test_support/lock_holder.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

// A namespace of its own: the tests are compiled together in unity builds.
namespace file_manager::app::setup_jobs_test {
namespace {

namespace fs = std::filesystem;
using ::run::setup::Kind;
using ::run::setup::SetupError;
using ::run::setup::SetupFile;
using ::run::testing::Child;
using testing::AppHarness;
using testing::notice_texts;

std::string slurp(const fs::path& path) {
    return ::test_support::read_file(path);
}

// Much shorter than any real limit.
constexpr std::chrono::milliseconds held_limit{50};

// A file manager whose shared set-up (written at `real`, read by the file manager at `seen`, which may be the
// same file through a mount) holds a C64 Ultimate "Bench", a MEGA65 "Desk", the MEGA65 tool and an FS-UAE
// configuration. The connections card shows the machines.
class SetUpWorld {
  public:
    SetUpWorld(const fs::path& real, const fs::path& seen) : real_(real) {
        harness.app().keychain = std::make_shared<::run::credentials::MemoryKeychain>();
        harness.run(std::move(harness.first_task));
        auto written = SetupFile(real).update([&](::run::setup::Setup& setup) -> std::expected<void, SetupError> {
            bench = setup.add_machine(Kind::C64u, "Bench", std::string("192.0.2.7")).value_or("");
            desk = setup.add_machine(Kind::Mega65, "Desk", std::string("10.0.0.65")).value_or("");
            setup.set_tool("mega65-etherload", "ftp", "/opt/m65/mega65_ftp");
            setup.set_tool("fs-uae", "config", "/home/u/Documents/FS-UAE/Configurations/A500.fs-uae");
            return {};
        });
        EXPECT_TRUE(written);
        app().setup_file = SetupFile(seen);
        harness.send(msg::OpenConnections{PaneId::Left});
        EXPECT_EQ(app().retro.machines.size(), 2u) << ::testing::PrintToString(notice_texts(app()));
    }
    App& app() { return harness.app(); }
    std::string bytes() const { return slurp(real_); }

    AppHarness harness;
    std::string bench, desk;

  private:
    fs::path real_;
};

// What the file manager shows that a look or a save could change.
struct Shown {
    std::vector<std::string> machines;
    std::optional<std::string> setup_problem;
    std::optional<Notice> retro_status;
    std::optional<std::string> removing;
    std::uint8_t mega65_warning = 0;
    bool connecting = false;
    std::string mega65_address;
    Card card = Card::None;
    std::size_t requests = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shown(SetUpWorld& world) {
    const App& app = world.app();
    Shown out;
    for (const auto& machine : app.retro.machines)
        out.machines.push_back(machine.name);
    out.setup_problem = app.retro.setup_problem;
    out.retro_status = app.retro.retro_status;
    if (app.retro.removing_machine)
        out.removing = app.retro.removing_machine->name;
    out.mega65_warning = app.mega65_warning;
    out.connecting = app.retro.retro_connecting;
    out.mega65_address = app.retro.mega65_address;
    out.card = app.card;
    out.requests = world.harness.requests.size();
    return out;
}

std::optional<std::string> opened_settings(const SetUpWorld& world) {
    for (const auto& request : world.harness.requests)
        if (const auto* open = std::get_if<host::OpenMachineSettings>(&request))
            return open->id;
    return std::nullopt;
}

// One way the update reaches the set-up: the message, what it does when the set-up answers, and the notice
// when it does not answer in time.
struct SetupPath {
    std::string name;
    bool waits_for_the_lock = false; // it writes, so another program's lock keeps it waiting
    std::function<void(SetUpWorld&)> before;
    std::function<Message(SetUpWorld&)> message;
    std::function<void(SetUpWorld&)> worked;
    std::string late;
    // What closes at once, or when the time limit passes, whatever the set-up answers.
    std::function<void(Shown&)> closes = [](Shown&) {};
};

// The removal confirmation, showing the machine as the card lists it.
void confirm_removal_of(SetUpWorld& world, const std::string& name) {
    for (const auto& machine : world.app().retro.machines)
        if (machine.name == name)
            world.app().retro.removing_machine = machine;
    ASSERT_TRUE(world.app().retro.removing_machine);
}

std::vector<SetupPath> setup_paths() {
    const auto none = [](SetUpWorld&) {};
    return {
        {"the machine list", false, none, [](SetUpWorld&) { return Message(msg::OpenConnections{PaneId::Left}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(shown(w).machines, (std::vector<std::string>{"Bench", "Desk"}));
             EXPECT_EQ(w.app().retro.mega65_tool, "/opt/m65/mega65_ftp");
         },
         "The shared set-up did not answer in time, so the machine list was not refreshed."},
        {"the check before a connection that saves", false, none,
         [](SetUpWorld&) { return Message(msg::ConnectMega65{true}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(w.app().mega65_warning, 1) << "the MEGA65 warning waits, saving on";
             EXPECT_FALSE(w.app().retro.retro_status);
         },
         "The shared set-up did not answer in time, so nothing was connected."},
        {"opening a saved machine", false, none, [](SetUpWorld& w) { return Message(msg::ConnectMachine{w.desk}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(w.app().retro.mega65_address, "10.0.0.65");
             EXPECT_EQ(w.app().mega65_warning, 0) << "connecting without saving waits on the warning";
         },
         "The shared set-up did not answer in time, so 'Desk' was not opened."},
        {"asking to remove a machine", false, none, [](SetUpWorld& w) { return Message(msg::RemoveMachine{w.desk}); },
         [](SetUpWorld& w) { EXPECT_EQ(shown(w).removing, "Desk"); },
         "The shared set-up did not answer in time, so 'Desk' was not removed."},
        {"Set up for an emulator", false, [](SetUpWorld& w) { w.app().card = Card::Settings; },
         [](SetUpWorld&) { return Message(msg::SettingsSection{2}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(opened_settings(w), "fs-uae") << "only FS-UAE has a configuration";
             EXPECT_EQ(w.app().card, Card::None);
         },
         "The shared set-up did not answer in time, so the emulator settings were not opened.",
         [](Shown& s) { s.card = Card::None; }},
        {"saving a machine", true, none, [](SetUpWorld&) { return Message(msg::SaveUltimateMachine{"192.0.2.8"}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(shown(w).machines, (std::vector<std::string>{"Bench", "Desk", "192.0.2.8"}));
         },
         "The shared set-up did not answer in time, so '192.0.2.8' was not saved."},
        {"confirming a removal", true, [](SetUpWorld& w) { confirm_removal_of(w, "Desk"); },
         [](SetUpWorld&) { return Message(msg::ConfirmRemoveMachine{}); },
         [](SetUpWorld& w) {
             EXPECT_EQ(shown(w).machines, (std::vector<std::string>{"Bench"}));
             EXPECT_EQ(notice_texts(w.app()), std::vector<std::string>{"Removed shared machine 'Desk'."});
         },
         "The shared set-up did not answer in time, so 'Desk' was not removed.", [](Shown& s) { s.removing.reset(); }},
    };
}

class SetupJobs : public ::testing::Test {
  protected:
    ~SetupJobs() override {
        lock_holder.reset();
        EXPECT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }
    // Another program holding the set-up's lock: util-linux flock, until the test ends it.
    void hold_lock(const fs::path& setup) {
        lock_holder.emplace(setup.string() + ".lock");
        ASSERT_TRUE(lock_holder->wait_held()) << lock_holder->start_error();
    }
    // Frees the lock and lets the work the file manager gave up on end, so its effects can be looked at.
    void let_late_work_end() {
        lock_holder.reset();
        ASSERT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }

    test_support::NoEmulatorEnvironment no_emulator_environment;
    disk::cbm::testing::TempFolder folder;
    std::optional<::test_support::LockHolder> lock_holder;
};

TEST_F(SetupJobs, EveryPathWorksEndToEndAndOnlyWritesWaitForAnotherProgramsLock) {
    for (const bool locked : {false, true}) {
        for (const auto& path : setup_paths()) {
            if (locked && path.waits_for_the_lock)
                continue;
            SCOPED_TRACE(path.name + (locked ? ", the lock held elsewhere" : ""));
            const fs::path setup = folder / path.name / (locked ? "locked" : "free") / "config.json";
            SetUpWorld world(setup, setup);
            path.before(world);
            world.app().notices.clear();
            if (locked)
                hold_lock(setup);
            world.harness.send(path.message(world));
            path.worked(world);
            if (!path.waits_for_the_lock) {
                EXPECT_TRUE(world.app().notices.empty()) << ::testing::PrintToString(notice_texts(world.app()));
            }
            lock_holder.reset();
        }
    }
}

TEST_F(SetupJobs, ASaveWhileAnotherProgramHoldsTheLockGivesUpAndWritesNothing) {
    const fs::path setup = folder / "config.json";
    SetUpWorld world(setup, setup);
    App& app = world.app();
    const std::string before = world.bytes();
    const Shown was = shown(world);
    hold_lock(setup);
    // An update that waited for the lock itself would not come back while the lock is held.
    app.setup_file.set_lock_wait(std::chrono::hours(1));
    const auto usual_limits = app.job_limits;
    app.job_limits.keychain = held_limit;

    const Task save = app.update(msg::SaveUltimateMachine{"192.0.2.8"});
    EXPECT_FALSE(save.is_none());
    EXPECT_TRUE(app.notices.empty()) << "nothing is decided before the job answers";
    world.harness.run(save);
    EXPECT_EQ(notice_texts(app),
              std::vector<std::string>{"The shared set-up did not answer in time, so '192.0.2.8' was not saved."});
    EXPECT_EQ(app.notices.back().tone, NoticeTone::Failure);
    EXPECT_EQ(shown(world), was);

    let_late_work_end();
    EXPECT_EQ(world.bytes(), before) << "a lock freed after the time limit writes nothing";
    world.harness.collect();
    EXPECT_EQ(app.notices.size(), 1u);

    // Without the lock, and with the usual time limit (a busy machine may take longer than the short one), the
    // same save goes through.
    app.setup_file.set_lock_wait(::run::setup::lock_wait_limit);
    app.job_limits = usual_limits;
    world.harness.send(msg::SaveUltimateMachine{"192.0.2.8"});
    EXPECT_EQ(shown(world).machines, (std::vector<std::string>{"Bench", "Desk", "192.0.2.8"}));
    EXPECT_EQ(app.notices.size(), 1u);
}

TEST_F(SetupJobs, AnUnreadableSetUpRefusesEveryWriteOnTheCardWithoutANotice) {
    const fs::path setup = folder / "config.json";
    SetUpWorld world(setup, setup);
    App& app = world.app();
    confirm_removal_of(world, "Desk");
    test_support::write_file(setup, "{ not json");
    const std::vector<Message> asked = {msg::ConnectMega65{true}, msg::RemoveMachine{world.bench},
                                        msg::SaveUltimateMachine{"192.0.2.8"}, msg::ConfirmRemoveMachine{}};
    for (const auto& message : asked) {
        SCOPED_TRACE(message.variant().index());
        app.retro.setup_problem.reset();
        app.retro.retro_status.reset();
        world.harness.send(message);
        ASSERT_TRUE(app.retro.setup_problem);
        EXPECT_NE(app.retro.setup_problem->find("cannot be read"), std::string::npos) << *app.retro.setup_problem;
        EXPECT_EQ(app.retro.retro_status, (Notice{*app.retro.setup_problem, NoticeTone::Failure}));
        EXPECT_TRUE(app.notices.empty()) << ::testing::PrintToString(notice_texts(app));
        EXPECT_EQ(shown(world).removing, "Desk") << "the confirmation stays";
        EXPECT_EQ(app.mega65_warning, 2) << "nothing was connected";
        EXPECT_FALSE(app.retro.retro_connecting);
    }
    EXPECT_EQ(world.bytes(), "{ not json");
}

TEST_F(SetupJobs, AnswersNoLongerWantedAreDropped) {
    const fs::path setup = folder / "config.json";
    SetUpWorld world(setup, setup);
    App& app = world.app();
    const auto only_answer = [](const Task& task) {
        auto answers = AppHarness::results_of(task);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Message(msg::HostTick{}) : std::move(answers.front());
    };
    const auto add = [&](const char* name, const char* address) {
        ASSERT_TRUE(app.setup_file.update([&](::run::setup::Setup& s) -> std::expected<void, SetupError> {
            auto added = s.add_machine(Kind::C64u, name, std::string(address));
            if (!added)
                return std::unexpected(added.error());
            return {};
        }));
    };

    // An older refresh answering after a newer one changes nothing.
    const Task older = app.refresh_setup();
    Message late = only_answer(older);
    add("Shelf", "192.0.2.9");
    world.harness.run(app.refresh_setup());
    world.harness.send(std::move(late));
    EXPECT_EQ(shown(world).machines, (std::vector<std::string>{"Bench", "Desk", "Shelf"}));

    // What the user typed while a refresh was on its way stays.
    const Task refreshing = app.refresh_setup();
    world.harness.send(msg::Mega65Address{"10.0.0.99"});
    add("Attic", "192.0.2.10");
    world.harness.run(refreshing);
    EXPECT_EQ(app.retro.mega65_address, "10.0.0.99");
    EXPECT_EQ(app.retro.mega65_tool, "/opt/m65/mega65_ftp");
    EXPECT_EQ(shown(world).machines.size(), 4u);

    // A removal asked for on a card since left; a machine to open, replaced by a removal asked for since.
    const Task ask = app.update(msg::RemoveMachine{world.desk});
    EXPECT_TRUE(app.update(msg::RemoveMachine{world.desk}).is_none()) << "the same look is not started twice";
    late = only_answer(ask);
    world.harness.send(msg::CloseCards{});
    world.harness.send(std::move(late));
    EXPECT_FALSE(app.retro.removing_machine);

    const Task open = app.update(msg::ConnectMachine{world.desk});
    late = only_answer(open);
    world.harness.send(msg::RemoveMachine{world.bench});
    world.harness.send(std::move(late));
    EXPECT_EQ(app.mega65_warning, 2) << "the machine was not opened";
    EXPECT_EQ(shown(world).removing, "Bench");

    // Set up answered after another card was opened.
    app.card = Card::Settings;
    const Task set_up = app.update(msg::SettingsSection{2});
    late = only_answer(set_up);
    world.harness.send(msg::ShowCard{Card::About});
    world.harness.send(std::move(late));
    EXPECT_EQ(opened_settings(world), std::nullopt);
    EXPECT_TRUE(app.notices.empty()) << ::testing::PrintToString(notice_texts(app));
}

// The set-up on an SSHFS mount whose sshd session is stopped: every read of it waits until the server is let
// go again.
class SetupOnAStoppedMount : public sshfs_testing::SshfsPeerTest {
  protected:
    void TearDown() override {
        for (pid_t pid : stopped)
            ::kill(pid, SIGCONT);
        EXPECT_TRUE(background::wait_workers_idle(std::chrono::seconds(30)));
        SshfsPeerTest::TearDown();
    }
    std::vector<pid_t> stopped;
    test_support::NoEmulatorEnvironment no_emulator_environment;
};

TEST_F(SetupOnAStoppedMount, EveryPathGivesUpAfterItsLimitWithOneNoticeAndChangesNothing) {
    const fs::path point = folder / "mnt";
    auto connected = sshfs::connect("testhost:" + (folder / "remote").string(), point, programs);
    ASSERT_TRUE(connected) << connected.error().message;
    SetUpWorld world(folder / "remote" / "setup" / "config.json", point / "setup" / "config.json");
    App& app = world.app();
    const std::string before = world.bytes();

    stopped = sshfs_testing::descendants(server->pid());
    ASSERT_FALSE(stopped.empty());
    for (pid_t pid : stopped)
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    app.job_limits.set_up = held_limit;
    app.job_limits.keychain = held_limit;

    for (const auto& path : setup_paths()) {
        SCOPED_TRACE(path.name);
        path.before(world);
        app.notices.clear();
        Shown was = shown(world);
        path.closes(was);
        // An update that read the set-up itself would not come back while the server is stopped.
        const Task task = app.update(path.message(world));
        EXPECT_TRUE(app.notices.empty()) << "nothing is decided before the job answers";
        world.harness.run(task);
        EXPECT_EQ(notice_texts(app), std::vector<std::string>{path.late});
        EXPECT_EQ(app.notices.back().tone, NoticeTone::Failure);
        EXPECT_EQ(shown(world), was);
    }
    EXPECT_EQ(opened_settings(world), std::nullopt);

    for (pid_t pid : stopped)
        ::kill(pid, SIGCONT);
    stopped.clear();
    ASSERT_TRUE(background::wait_workers_idle(std::chrono::seconds(30)));
    world.harness.collect();
    EXPECT_EQ(world.bytes(), before) << "work that answered after its limit wrote nothing";
    EXPECT_EQ(app.notices.size(), 1u) << "late answers add nothing";
}

} // namespace
} // namespace file_manager::app::setup_jobs_test
