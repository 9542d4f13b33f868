// The window closed while the job that attaches a picked folder to the Explorer has not answered yet: the program
// does not exit until that job has written the project file, and the file then lists the folder. The job is held
// back by the test (it runs only when the test runs it), as a slow disk would hold it. The same holds for a change the
// Explorer's name field asked for.

#include "app/app_fixture.hpp"

#include <studio/app/sidebar/state.hpp>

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

// The same for the Explorer's name field: Enter was pressed on a rename or on a new file, and the window closed
// before the job answered. The program waits for the answer; the entry then has its new name with its text, and
// nothing else is made or lost.
struct NameFieldCase {
    sidebar::TreeEdit::Kind kind;
    std::string typed;
};

void PrintTo(const NameFieldCase& c, std::ostream* out) {
    *out << c.typed;
}

class QuitDuringNameField : public StudioFixture, public ::testing::WithParamInterface<NameFieldCase> {};

TEST_P(QuitDuringNameField, TheProgramExitsOnlyOnceTheChangeHasAnswered) {
    const NameFieldCase& c = GetParam();
    make_demo_project();
    home_.write("demo/Zebra.txt", "z\n");
    start(root_.string());
    settle();
    const bool rename = c.kind == sidebar::TreeEdit::Kind::Rename;
    app_->sidebar.edit =
        sidebar::TreeEdit{c.kind, rename ? root_ / "Zebra.txt" : root_, {}, std::nullopt, std::nullopt};
    send(msg::TreeEditInput{c.typed});

    // Enter, whose job is not run yet, and Enter again before it answered, which asks for nothing more.
    Task changing = update(*app_, msg::TreeEditSubmit{});
    ASSERT_TRUE(app_->sidebar.changes.running);
    const auto asked = app_->sidebar.changes.last_number;
    send(msg::TreeEditSubmit{});
    EXPECT_EQ(app_->sidebar.changes.last_number, asked);
    EXPECT_TRUE(app_->sidebar.changes.waiting.empty());

    EXPECT_FALSE(sends_exit(msg::Event{gui::window::Event(gui::window::CloseRequested{})}))
        << "the program exited before the change was made";
    EXPECT_TRUE(app_->quitting.waiting);

    bool exits = false;
    for (auto& answer : run_jobs(changing))
        exits = sends_exit(std::move(answer)) || exits;
    EXPECT_TRUE(exits) << "the program did not exit once the change had answered";
    EXPECT_FALSE(app_->sidebar.edit);
    if (app_->notice) {
        EXPECT_NE(app_->notice->tone, Tone::Failure) << app_->notice->text;
    }
    if (rename) {
        EXPECT_EQ(read_file(root_ / "Yak.txt"), "z\n");
        EXPECT_FALSE(std::filesystem::exists(root_ / "Zebra.txt"));
    } else {
        EXPECT_TRUE(std::filesystem::is_regular_file(root_ / c.typed));
        EXPECT_EQ(read_file(root_ / "Zebra.txt"), "z\n");
    }
}

INSTANTIATE_TEST_SUITE_P(RenameAndNewFile, QuitDuringNameField,
                         ::testing::Values(NameFieldCase{sidebar::TreeEdit::Kind::Rename, "Yak.txt"},
                                           NameFieldCase{sidebar::TreeEdit::Kind::NewFile, "fresh.asm"}),
                         [](const ::testing::TestParamInfo<NameFieldCase>& info) {
                             return info.param.kind == sidebar::TreeEdit::Kind::Rename ? "Rename" : "NewFile";
                         });

} // namespace
} // namespace studio::app::testing
