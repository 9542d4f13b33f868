// Settings' Save writes the shared set-up's tools and the project file in a job, never in the update: the
// dialog closes at once and the project takes its new manifest; once the job answers the file holds it, and
// a write the job could not make puts the manifest back and brings the dialog back with what was typed.

#include "dialogs/dialogs_fixture.hpp"

#include <studio/project/manifest.hpp>

namespace studio::app::testing {
namespace {

class SettingsSaveJobs : public DialogsFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(open_project());
        send(msg::OpenSettings{dialogs::Page::Project});
        ASSERT_TRUE(app_->dialogs.settings);
        send(dialog(dialogs::ProjectNameChanged{"space game"}));
    }

    // One update as the window runs it; its jobs are left for the test to run.
    Task update_only(Message message) { return update(*app_, std::move(message)); }

    void answer(const Task& task) {
        for (auto& produced : run_jobs(task))
            send(std::move(produced));
    }

    std::string stored_name() {
        return python("import json,sys; print(json.load(open(sys.argv[1]))['name'])", {manifest_path().string()});
    }
};

TEST_F(SettingsSaveJobs, TheJobWritesTheProjectFileAndTheUpdateOnlyClosesTheDialog) {
    const std::string before = stored_name();
    Task saving = update_only(dialog(dialogs::SaveSettings{}));
    EXPECT_FALSE(app_->dialogs.settings);
    EXPECT_EQ(app_->project->manifest.name, "space game");
    EXPECT_EQ(stored_name(), before) << "the update wrote the project file itself";

    answer(saving);
    EXPECT_EQ(stored_name(), "space game\n");
    EXPECT_EQ(notice(), "project settings saved");
    EXPECT_FALSE(app_->dialogs.settings);

    // The bytes the job wrote are what the next save compares with: a second change saves too.
    send(msg::OpenSettings{dialogs::Page::Project});
    send(dialog(dialogs::ProjectNameChanged{"space game 2"}));
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(stored_name(), "space game 2\n");
    EXPECT_EQ(notice(), "project settings saved");
}

TEST_F(SettingsSaveJobs, AProjectFileChangedBeforeTheJobRunsKeepsItAndBringsTheDraftsBack) {
    const std::string previous = app_->project->manifest.name;
    Task saving = update_only(dialog(dialogs::SaveSettings{}));
    // Another editor rewrites the file while the job waits on the pool.
    std::string text = read_file(manifest_path());
    std::ofstream(manifest_path()) << text << "\n";

    answer(saving);
    EXPECT_NE(notice().find("changed on disk"), std::string::npos) << notice();
    EXPECT_EQ(app_->project->manifest.name, previous);
    EXPECT_EQ(read_file(manifest_path()), text + "\n");
    ASSERT_TRUE(app_->dialogs.settings) << "the dialog comes back with its drafts";
    EXPECT_EQ(modal().project_name, "space game");
}

TEST_F(SettingsSaveJobs, ASecondSaveWhileTheFirstIsWrittenWaitsForIt) {
    Task saving = update_only(dialog(dialogs::SaveSettings{}));
    send(msg::OpenSettings{dialogs::Page::Project});
    ASSERT_TRUE(app_->dialogs.settings);
    send(dialog(dialogs::ProjectNameChanged{"later"}));
    Task refused = update_only(dialog(dialogs::SaveSettings{}));
    EXPECT_TRUE(run_jobs(refused).empty());
    EXPECT_TRUE(app_->dialogs.settings) << "the dialog stays until the first Save is written";
    EXPECT_NE(notice().find("still being written"), std::string::npos) << notice();

    answer(saving);
    EXPECT_EQ(stored_name(), "space game\n");
    send(dialog(dialogs::SaveSettings{}));
    EXPECT_EQ(stored_name(), "later\n");
}

} // namespace
} // namespace studio::app::testing
