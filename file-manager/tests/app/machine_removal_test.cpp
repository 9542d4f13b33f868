// Removing a shared machine through the file manager's messages while the keychain (waiting for the user to
// unlock it) or another program holding the set-up's lock keeps the removal waiting.
#include "app_harness.hpp"
#include "child_process.hpp"
#include "held_keychain.hpp"

#include <file_manager/app/bounded_job.hpp>

#include <run/credentials/credentials.hpp>

#include <test_support/lock_holder.hpp>
#include <test_support/temp_folder.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using ::run::setup::Kind;
using ::run::setup::SetupError;
using ::run::testing::Child;
using testing::AppHarness;
using testing::notice_texts;

std::string slurp(const fs::path& path) {
    return ::test_support::read_file(path);
}

// Each test gets its own app whose keychain is the held wrapper around `store`. Tests set up and
// inspect passwords in `store` directly, so they can look at them whether or not the wrapper has
// answered.
class MachineRemoval : public ::testing::Test {
  protected:
    MachineRemoval() {
        // The start-up task runs to its end before the held keychain is put in place, so start-up
        // does not meet it.
        harness.run(std::move(harness.first_task));
        app().keychain = keychain;
    }
    // Both things a worker may be blocked on, the keychain and the lock, are released before the
    // wait. In the other order a blocked worker would use up the 20 seconds and fail the
    // expectation.
    ~MachineRemoval() override {
        keychain->answer();
        lock_holder.reset();
        EXPECT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }
    App& app() { return harness.app(); }

    std::string add_machine(const std::string& name, bool with_password) {
        std::string id;
        // The new id leaves through the captured `id`, because the callback's own result carries
        // only success or an error. After a failure the id stays empty.
        auto added = app().setup_file.update([&](::run::setup::Setup& setup) -> std::expected<void, SetupError> {
            auto made = setup.add_machine(Kind::C64u, name, std::string("192.0.2.7"));
            if (!made)
                return std::unexpected(made.error());
            id = *made;
            return {};
        });
        EXPECT_TRUE(added);
        if (with_password) {
            // The password goes into `store`, not through `keychain`, so this works while the
            // keychain is held and leaves its `changes()` count at zero.
            EXPECT_TRUE(::run::credentials::set_password(app().setup_file, *store, id, std::string("secret")));
        }
        return id;
    }
    // A set-up that cannot be read counts as not listed.
    bool listed(const std::string& id) {
        auto setup = app().setup_file.read();
        return setup && setup->machine(id).has_value();
    }
    // Another program holding the set-up's lock: util-linux flock, until the test ends it.
    void hold_lock() {
        const fs::path path = app().setup_file.path();
        lock_holder.emplace(path.string() + ".lock");
        // Waiting until the lock is really held keeps the removal from slipping in first. A failed
        // assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(lock_holder->wait_held()) << lock_holder->start_error();
    }
    // Lets the work the file manager gave up on end, so its effects (none, if all is well) can be looked at.
    void let_late_work_end() {
        keychain->answer();
        lock_holder.reset();
        ASSERT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }

    static constexpr std::chrono::milliseconds held_limit{50};
    std::shared_ptr<::run::credentials::MemoryKeychain> store = std::make_shared<::run::credentials::MemoryKeychain>();
    // Built from `store`, so it must be declared after it.
    std::shared_ptr<testing::HeldKeychain> keychain = std::make_shared<testing::HeldKeychain>(store);
    std::optional<::test_support::LockHolder> lock_holder;
    AppHarness harness;
};

TEST_F(MachineRemoval, AnAnswerInTimeRemovesTheMachineAndItsPassword) {
    keychain->answer();
    const std::string id = add_machine("Bench", true);
    harness.send(msg::RemoveMachine{id});
    ASSERT_TRUE(app().retro.removing_machine);
    harness.send(msg::ConfirmRemoveMachine{});
    EXPECT_EQ(notice_texts(app()), std::vector<std::string>{"Removed shared machine 'Bench'."});
    EXPECT_FALSE(listed(id));
    EXPECT_EQ(store->item(id), std::nullopt);
    EXPECT_FALSE(app().retro.removing_machine);
    EXPECT_FALSE(app().retro.removal);
}

TEST_F(MachineRemoval, AnswersAfterTheTimeLimitRemoveNothing) {
    struct Case {
        std::string name;
        bool password; // the keychain is held; else another program holds the set-up's lock
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"Bench", true, "The system keychain did not answer in time, so 'Bench' was not removed."},
        {"Desk", false, "The shared set-up did not answer in time, so 'Desk' was not removed."},
    };
    // The cases share one app, so notices pile up and only the last is compared. The keychain case
    // comes first because `let_late_work_end` answers the keychain and nothing here holds it
    // again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = add_machine(c.name, c.password);
        harness.send(msg::RemoveMachine{id});
        // Taken only after `add_machine`, which has to update the same set-up.
        if (!c.password)
            hold_lock();
        const std::string before = slurp(app().setup_file.path());
        // This one limit also bounds the wait for the set-up's lock, as the "Desk" case shows.
        app().job_limits.keychain = held_limit;
        harness.send(msg::ConfirmRemoveMachine{});
        EXPECT_EQ(notice_texts(app()).back(), c.notice);
        EXPECT_EQ(app().notices.back().tone, NoticeTone::Failure);
        EXPECT_FALSE(app().retro.removing_machine);

        // The checks below mean something only once the abandoned work has ended; before that, an
        // unchanged file could just be a write still to come.
        let_late_work_end();
        EXPECT_TRUE(listed(id));
        EXPECT_EQ(slurp(app().setup_file.path()), before) << "the set-up is not written";
        if (c.password) {
            EXPECT_EQ(store->item(id), "secret");
        }
        EXPECT_EQ(keychain->changes(), 0u) << "the keychain is never told to delete";
        harness.send(msg::CancelRemoveMachine{});
    }
}

TEST_F(MachineRemoval, LeavingTheConfirmationBeforeTheKeychainAnswersRemovesNothing) {
    const std::string id = add_machine("Bench", true);
    harness.send(msg::RemoveMachine{id});
    // `update` hands back the task without running it, which lets the test confirm again and
    // cancel before `harness.run` delivers any result.
    const Task confirm = app().update(msg::ConfirmRemoveMachine{});
    EXPECT_TRUE(app().update(msg::ConfirmRemoveMachine{}).is_none()) << "the removal is not started twice";
    EXPECT_TRUE(app().retro.removing_machine) << "the confirmation stays until the answer comes";
    harness.send(msg::CancelRemoveMachine{});
    keychain->answer();
    harness.run(confirm);
    let_late_work_end();
    EXPECT_TRUE(app().notices.empty()) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_TRUE(listed(id));
    EXPECT_EQ(store->item(id), "secret");
    EXPECT_EQ(keychain->changes(), 0u);
}

TEST_F(MachineRemoval, AnAnswerForALeftConfirmationIsDropped) {
    keychain->answer();
    const std::string id = add_machine("Bench", false);
    harness.send(msg::RemoveMachine{id});
    const Task confirm = app().update(msg::ConfirmRemoveMachine{});
    // Unlike the test above, the job finishes here before the cancel, and its result message is
    // kept back. Sending it afterwards shows that a result for a closed confirmation gives no
    // notice and does not reopen it.
    const auto answers = AppHarness::results_of(confirm); // the removal went through just as the user left
    ASSERT_EQ(answers.size(), 1u);
    harness.send(msg::CancelRemoveMachine{});
    harness.send(answers.front());
    EXPECT_TRUE(app().notices.empty()) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_FALSE(app().retro.removing_machine);
    EXPECT_FALSE(app().retro.removal);
}

} // namespace
} // namespace file_manager::app
