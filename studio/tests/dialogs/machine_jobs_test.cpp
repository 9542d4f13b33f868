// The Machine page's writes to the shared set-up run as jobs, never in the update: the page shows what it
// held until a job answers, the jobs run one at a time in the order asked, a Save row asked again while one
// runs is written after it with the latest texts, and what is typed meanwhile is kept.

#include "dialogs/dialogs_fixture.hpp"

#include <studio/app/settings/machine/machine_settings.hpp>

namespace studio::app::testing {
namespace {

namespace ms = machine_settings;

Message page(ms::Action action) {
    return dialog(dialogs::MachinePage{std::move(action)});
}

class MachineJobs : public DialogsFixture {
  protected:
    void SetUp() override {
        std::ofstream(home_ / "setup.json")
            << R"({"machines": [{"id": "m1", "name": "Desk", "kind": "c64u", "address": "c64u.lan"},)"
            << R"( {"id": "m2", "name": "Attic", "kind": "c64u", "address": "10.0.0.9"}]})";
        start();
        send(msg::OpenSettings{dialogs::Page::Machine});
        ASSERT_TRUE(app_->dialogs.settings);
    }

    // One update as the window runs it; its jobs are left for the test to run.
    Task update_only(Message message) { return update(*app_, std::move(message)); }

    // Runs a task's jobs and feeds their answers back, as the runtime does once a job ends.
    void answer(const Task& task) {
        for (auto& produced : run_jobs(task))
            send(std::move(produced));
    }

    std::string stored_name(const std::string& id) {
        auto setup = app_->setup_file.read();
        EXPECT_TRUE(setup);
        auto machine = setup ? setup->machine(id) : std::nullopt;
        return machine ? machine->name : std::string();
    }

    ms::Draft& draft(const std::string& id) { return *modal().machines.draft(id); }
};

TEST_F(MachineJobs, ASaveRowIsWrittenByItsJobAndThePageFollowsTheAnswer) {
    send(page(ms::FieldEdited{"m1", "Desk Room", ms::Field::Name}));
    Task saving = update_only(page(ms::SaveRow{"m1"}));
    EXPECT_EQ(stored_name("m1"), "Desk") << "the update wrote the file itself";
    EXPECT_FALSE(modal().machines.message);
    EXPECT_TRUE(draft("m1").edited()) << "the row is still waiting to be written";

    answer(saving);
    EXPECT_EQ(stored_name("m1"), "Desk Room");
    EXPECT_EQ(modal().machines.message, "machine “Desk Room” saved in shared setup");
    EXPECT_EQ(modal().machines.tone, build::Tone::Good);
    EXPECT_FALSE(draft("m1").edited());
    EXPECT_EQ(modal().setup.machine("m1")->name, "Desk Room");
}

// An address no client of a C64 Ultimate could use is refused by Add and by Save row, with the reason, and
// nothing is written; a MEGA65's goes to etherload as typed.
TEST_F(MachineJobs, AnAddressNoClientCanUseIsRefusedAndNothingIsWritten) {
    const std::string before = read_file(home_ / "setup.json");
    send(page(ms::AddNameEdited{"Bench"}));
    send(page(ms::AddAddressEdited{"c64u:70000"}));
    send(page(ms::AddMachine{}));
    EXPECT_EQ(modal().machines.message,
              "could not add machine “Bench”: “c64u:70000” names port 70000, but a port number is from 1 to 65535");
    EXPECT_EQ(modal().machines.tone, build::Tone::Failure);
    EXPECT_EQ(modal().machines.add_address, "c64u:70000") << "the typed text is kept";

    send(page(ms::FieldEdited{"m1", "c64u.lan:", ms::Field::Address}));
    send(page(ms::SaveRow{"m1"}));
    EXPECT_EQ(modal().machines.message,
              "could not save machine “Desk”: “c64u.lan:” is not a machine address: type a host name or an IPv4 "
              "address, optionally followed by a colon and a port number, like 192.168.1.64 or c64u.local:8080");
    EXPECT_EQ(read_file(home_ / "setup.json"), before);

    send(page(ms::FieldEdited{"m1", "c64u.lan:8080", ms::Field::Address}));
    send(page(ms::SaveRow{"m1"}));
    EXPECT_EQ(modal().machines.message, "machine “Desk” saved in shared setup");
    auto setup = app_->setup_file.read();
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->machine("m1")->address, "c64u.lan:8080");
}

TEST_F(MachineJobs, ASecondSaveWaitsForTheFirstAndTheLatestTextsWin) {
    send(page(ms::FieldEdited{"m1", "One", ms::Field::Name}));
    Task first = update_only(page(ms::SaveRow{"m1"}));
    // While the first runs: two more saves of the row and one of another machine, each after an edit.
    send(page(ms::FieldEdited{"m1", "Two", ms::Field::Name}));
    EXPECT_TRUE(run_jobs(update_only(page(ms::SaveRow{"m1"}))).empty()) << "a second job started beside the first";
    send(page(ms::FieldEdited{"m1", "Three", ms::Field::Name}));
    EXPECT_TRUE(run_jobs(update_only(page(ms::SaveRow{"m1"}))).empty());
    send(page(ms::FieldEdited{"m2", "Loft", ms::Field::Name}));
    EXPECT_TRUE(run_jobs(update_only(page(ms::SaveRow{"m2"}))).empty());
    EXPECT_EQ(app_->dialogs.machine_jobs.waiting.size(), 2u) << "the row's saves did not collapse into one";

    // The first answers: it wrote "One", and the typing since is kept in the draft.
    auto answers = run_jobs(first);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(stored_name("m1"), "One");
    Task second = update_only(std::move(answers[0]));
    EXPECT_EQ(draft("m1").name, "Three");
    EXPECT_EQ(modal().machines.message, "machine “One” saved in shared setup");

    answer(second);
    EXPECT_EQ(stored_name("m1"), "Three");
    EXPECT_EQ(stored_name("m2"), "Loft");
    EXPECT_EQ(modal().machines.message, "machine “Loft” saved in shared setup");
    EXPECT_FALSE(draft("m1").edited());
    EXPECT_FALSE(app_->dialogs.machine_jobs.running);
    EXPECT_TRUE(app_->dialogs.machine_jobs.waiting.empty());
}

TEST_F(MachineJobs, FailuresComeBackAsThePageMessage) {
    struct Case {
        std::string name;
        std::function<void()> before;
        ms::Action action;
        std::string message;
    };
    const std::vector<Case> cases{
        {"an empty password", [] {}, ms::SetPassword{"m1"}, "no new password entered for “Desk”"},
        {"a name another machine has",
         [&] {
             send(page(ms::FieldEdited{"m1", "Attic", ms::Field::Name}));
         },
         ms::SaveRow{"m1"}, "could not save machine “Desk”: "},
        {"a machine removed meanwhile",
         [&] { ASSERT_TRUE(app_->setup_file.update([](::run::setup::Setup& s) { return s.remove_machine("m2"); })); },
         ms::MakeDefault{"m2"}, "machine “Attic” was removed from shared setup"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        send(page(c.action));
        ASSERT_TRUE(modal().machines.message);
        EXPECT_EQ(modal().machines.message->substr(0, c.message.size()), c.message);
        EXPECT_EQ(modal().machines.tone, build::Tone::Failure);
    }
    EXPECT_EQ(stored_name("m1"), "Desk");
}

TEST_F(MachineJobs, AJobThatAnswersAfterTheDialogClosedStillWroteAndTheNextRuns) {
    send(page(ms::FieldEdited{"m1", "Den", ms::Field::Name}));
    Task saving = update_only(page(ms::SaveRow{"m1"}));
    send(page(ms::FieldEdited{"m2", "Loft", ms::Field::Name}));
    (void)update_only(page(ms::SaveRow{"m2"}));
    send(dialog(dialogs::DismissSettings{}));
    ASSERT_FALSE(app_->dialogs.settings);
    answer(saving);
    EXPECT_EQ(stored_name("m1"), "Den");
    EXPECT_EQ(stored_name("m2"), "Loft") << "the waiting save was lost with the dialog";
}

} // namespace
} // namespace studio::app::testing
