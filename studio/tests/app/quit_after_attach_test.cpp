// The window closed while the job that attaches a picked folder to the Explorer has not answered yet: the program
// does not exit until that job has written the project file, and the file then lists the folder. The job is held
// back by the test (it runs only when the test runs it), as a slow disk would hold it.

#include "app/app_fixture.hpp"

namespace studio::app::testing {
namespace {

class QuitAfterAttach : public StudioFixture {};

TEST_F(QuitAfterAttach, TheProgramExitsOnlyOnceTheProjectFileListsTheAttachedFolder) {
    make_demo_project();
    std::filesystem::create_directories(home_ / "extra");
    start(root_.string());
    settle();

    // The folder picker answered with the folder; its job is not run yet.
    Task attaching = update(*app_, msg::ExplorerFolders{project::explorer_folders::Picked{root_, home_ / "extra"}});
    ASSERT_TRUE(app_->sidebar.folder_edits.busy());

    EXPECT_FALSE(sends_exit(msg::Event{gui::window::Event(gui::window::CloseRequested{})}))
        << "the program exited before the project file was written";
    EXPECT_TRUE(app_->quitting.waiting);
    EXPECT_EQ(read_file(root_ / "tamlore-project.json").find("extra"), std::string::npos);

    bool exits = false;
    for (auto& answer : run_jobs(attaching))
        exits = sends_exit(std::move(answer)) || exits;
    EXPECT_TRUE(exits) << "the program did not exit once the project file was written";
    EXPECT_NE(read_file(root_ / "tamlore-project.json").find("extra"), std::string::npos);
}

} // namespace
} // namespace studio::app::testing
