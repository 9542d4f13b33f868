// The studio's settings are saved by a job on the pool, never by the update itself: changes asked while a
// save runs wait for it and collapse into one, an old save that comes late never writes over a newer one,
// and quitting writes what is left.

#include "app/app_fixture.hpp"

#include <studio/app/settings/persistence/studio_settings.hpp>
#include <studio/app/settings/file/settings_file.hpp>

namespace studio::app::testing {
namespace {

class SettingsSaving : public StudioFixture {
  protected:
    void SetUp() override { start(); }

    std::optional<bool> stored_sidebar() {
        if (!std::filesystem::exists(home_ / "settings.json"))
            return std::nullopt;
        auto loaded = settings::load_at(home_ / "settings.json");
        EXPECT_FALSE(loaded.reason);
        return loaded.value.sidebar_visible;
    }

    // One update as the window runs it, its jobs left for the test to run.
    Task update_only(Message message) { return update(*app_, std::move(message)); }

    // Runs a task's jobs and gives what they answered, the settings' answers apart.
    std::vector<Message> run_settings_jobs(const Task& task, std::vector<Message>* others = nullptr) {
        std::vector<Message> written;
        for (auto& answer : run_jobs(task)) {
            if (std::holds_alternative<msg::SettingsWritten>(answer))
                written.push_back(std::move(answer));
            else if (others != nullptr)
                others->push_back(std::move(answer));
        }
        return written;
    }
};

TEST_F(SettingsSaving, TheUpdateLeavesTheFileToItsJob) {
    Task task = update_only(msg::SidebarToggled{});
    EXPECT_FALSE(app_->sidebar_visible);
    EXPECT_EQ(stored_sidebar(), std::nullopt) << "the update wrote the file itself";
    // What a read in the meantime sees is what was asked.
    EXPECT_EQ(stored_settings(*app_).sidebar_visible, false);

    auto answers = run_settings_jobs(task);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(stored_sidebar(), false);
    const auto* written = std::get_if<msg::SettingsWritten>(&answers[0]);
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->outcome.has_value());
    EXPECT_TRUE(run_settings_jobs(update_only(std::move(answers[0]))).empty()) << "nothing was left to write";
}

TEST_F(SettingsSaving, ChangesAskedDuringASaveWaitAndTheLatestWins) {
    Task first = update_only(msg::SidebarToggled{}); // hidden
    std::vector<Task> later;
    later.push_back(update_only(msg::SidebarToggled{})); // shown
    later.push_back(update_only(msg::SidebarToggled{})); // hidden
    later.push_back(update_only(msg::TerminalToggled{}));
    for (const Task& task : later)
        EXPECT_TRUE(run_settings_jobs(task).empty()) << "a second save started while the first ran";

    auto answers = run_settings_jobs(first);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(stored_sidebar(), false);
    // The answer starts one save of everything that waited.
    auto next = run_settings_jobs(update_only(std::move(answers[0])));
    ASSERT_EQ(next.size(), 1u);
    auto loaded = settings::load_at(home_ / "settings.json");
    EXPECT_EQ(loaded.value.sidebar_visible, false);
    EXPECT_EQ(loaded.value.terminal_visible, app_->terminal_visible);
    EXPECT_TRUE(run_settings_jobs(update_only(std::move(next[0]))).empty());
}

TEST_F(SettingsSaving, QuittingWritesWhatIsLeftAndALateSaveDoesNotUndoIt) {
    Task stale = update_only(msg::SidebarToggled{}); // hidden, its job not run yet
    (void)update_only(msg::SidebarToggled{});        // shown, waiting
    EXPECT_EQ(stored_sidebar(), std::nullopt);

    EXPECT_TRUE(sends_exit(msg::Quit{}));
    EXPECT_EQ(stored_sidebar(), true) << "quitting did not write the last change";

    // The first save's job comes after: its state is older than what quitting wrote.
    auto answers = run_settings_jobs(stale);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(stored_sidebar(), true);
}

TEST_F(SettingsSaving, AStudioDroppedWithoutQuittingStillWritesWhatItAsked) {
    (void)update_only(msg::SidebarToggled{});
    app_.reset();
    EXPECT_EQ(stored_sidebar(), false);
}

TEST_F(SettingsSaving, AFailedSaveIsReportedOnce) {
    // A folder where the file should be: the save cannot replace it.
    std::filesystem::create_directories(home_ / "settings.json" / "inside");
    for (int i = 0; i < 2; ++i)
        send(msg::SidebarToggled{});
    ASSERT_TRUE(app_->notice);
    EXPECT_TRUE(app_->save_failure_reported);
}

} // namespace
} // namespace studio::app::testing
