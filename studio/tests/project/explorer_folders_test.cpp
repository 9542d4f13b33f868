/*
 * Checks the actions that add folders to a project's Explorer and remove them again. An Add only
 * asks for a picker; the folder comes back later in a Picked, together with the root of the
 * project the picker was opened for, and only then is it attached. A Remove takes the folder to
 * detach as a separate argument, the value detachable works out from the selected row.
 * touches_files tells beforehand whether an action would change the project file.
 */
#include <studio/project/explorer_folders.hpp>
#include <studio/project/project_template.hpp>

#include "temp_folder.hpp"

#include <gtest/gtest.h>

namespace studio::project::explorer_folders {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

class ExplorerFolderEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(temp / "game");
        fs::create_directories(temp / "shared");
        project = Project::create_in(temp / "game", "game", templates[1], false).value();
    }
    TempFolder temp;
    Project project;
};

TEST_F(ExplorerFolderEdits, AddingOpensAPickerBesideTheProjectAndThePickAttaches) {
    Outcome add = update(&project, false, std::nullopt, Add{});
    ASSERT_TRUE(add.picker);
    EXPECT_EQ(add.picker->title, "Add folder to Explorer");
    // The picker starts in the folder that holds the project, where its siblings such as shared
    // are.
    EXPECT_EQ(add.picker->start, temp.path());

    Outcome picked = update(&project, false, std::nullopt, Picked{project.root, temp / "shared"});
    ASSERT_TRUE(picked.notice);
    EXPECT_EQ(*picked.notice, (build::Notice{"added shared to the Explorer", build::Tone::Good}));
    EXPECT_TRUE(picked.refresh);
    EXPECT_TRUE(picked.show_explorer);
    EXPECT_EQ(picked.select_root, temp / "shared");
    // The project file keeps the folder relative to the project root, while select_root above is
    // the full path.
    EXPECT_EQ(project.manifest.folders, std::vector<fs::path>{"../shared"});

    // Attaching twice is refused with a failure notice rather than adding a second entry.
    Outcome again = update(&project, false, std::nullopt, Picked{project.root, temp / "shared"});
    EXPECT_EQ(again.notice->tone, build::Tone::Failure);
    EXPECT_EQ(again.notice->text, "shared is already attached");
}

TEST_F(ExplorerFolderEdits, LatePicksAndOpenSettingsChangeNothing) {
    // The root in this pick differs from the open project's, as when another project was opened
    // while the picker was showing.
    Outcome late = update(&project, false, std::nullopt, Picked{temp / "elsewhere", temp / "shared"});
    EXPECT_EQ(late.notice->text, "the folder picker belonged to a project that is no longer open; nothing was added");
    EXPECT_TRUE(project.manifest.folders.empty());
    Outcome blocked = update(&project, true, std::nullopt, Add{});
    EXPECT_EQ(blocked.notice->text, "close Settings before changing the Explorer's folders");
    EXPECT_FALSE(blocked.picker);
    // A pick without a folder is a cancelled picker and passes without any notice.
    EXPECT_FALSE(update(&project, false, std::nullopt, Picked{project.root, std::nullopt}).notice);
}

TEST_F(ExplorerFolderEdits, OnlyAttachedRootsAreDetachable) {
    update(&project, false, std::nullopt, Picked{project.root, temp / "shared"});
    const fs::path shared_root = temp / "shared";
    // Each of the three refused calls differs in one respect from the accepted one below: the row
    // is the project's own root, the row is a file inside the attached folder, or the first
    // argument is false.
    EXPECT_EQ(detachable(true, &project, SelectedRow{project.root, 0}), std::nullopt);
    EXPECT_EQ(detachable(true, &project, SelectedRow{shared_root / "a.asm", 1}), std::nullopt);
    EXPECT_EQ(detachable(false, &project, SelectedRow{shared_root, 0}), std::nullopt);
    ASSERT_EQ(detachable(true, &project, SelectedRow{shared_root, 0}), shared_root);

    Outcome removed = update(&project, false, shared_root, Remove{});
    EXPECT_EQ(removed.notice->text, "removed shared from the Explorer; no files were deleted");
    EXPECT_TRUE(removed.focus_sidebar);
    EXPECT_TRUE(project.manifest.folders.empty());
    // Detaching only edits the list; the folder itself must still be on disk.
    EXPECT_TRUE(fs::is_directory(temp / "shared"));
}

// Only an attach of a folder picked for the open project and a detach of a selected folder change the project
// file; what opens the picker, a refusal and a cancelled or late pick decide without looking at any folder.
TEST_F(ExplorerFolderEdits, OnlyAttachesAndDetachesTouchTheFiles) {
    const fs::path shared = temp / "shared";
    struct Case {
        const char* what;
        bool settings_open;
        std::optional<fs::path> detach;
        Action action;
        bool touches;
    };
    // The answer follows from the arguments alone: "remove" counts as touching although shared was
    // never attached in this test. "pick with Settings open" differs from "pick" only in the flag,
    // which is enough to turn the answer to false.
    const Case cases[] = {
        {"add", false, std::nullopt, Add{}, false},
        {"pick", false, std::nullopt, Picked{project.root, shared}, true},
        {"cancelled pick", false, std::nullopt, Picked{project.root, std::nullopt}, false},
        {"late pick", false, std::nullopt, Picked{temp / "elsewhere", shared}, false},
        {"pick with Settings open", true, std::nullopt, Picked{project.root, shared}, false},
        {"remove", false, shared, Remove{}, true},
        {"remove without a selection", false, std::nullopt, Remove{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(touches_files(&project, c.settings_open, c.detach, c.action), c.touches) << c.what;
    // With no project open there is no project file to change, even for a complete pick.
    EXPECT_FALSE(touches_files(nullptr, false, std::nullopt, Picked{project.root, shared}));
}

} // namespace
} // namespace studio::project::explorer_folders
