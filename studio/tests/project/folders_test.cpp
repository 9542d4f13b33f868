/*
 * Checks the folders a project shows beside its own: how their paths are shortened and named,
 * which root a path belongs to, and how attaching and detaching change the project. The first
 * tests work on plain path text; the AttachedFolders ones use real folders, since links, missing
 * folders and the project file matter there. A successful change must show both in the manifest in
 * memory and in the file, and a refused one in neither.
 */
#include "temp_folder.hpp"

#include <studio/project/folders.hpp>

#include <gtest/gtest.h>

namespace studio::project::folders {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

TEST(FoldersRelative, StepsUpToTheDeepestSharedFolder) {
    // One ".." for each folder left behind: /home/me/game shares only "/" with /opt/lib/x, so
    // three steps up come first. A path that is already relative, or an empty base, gives the path
    // back unchanged.
    const struct {
        const char* path;
        const char* base;
        const char* relative;
    } cases[] = {
        {"/w/shared", "/w/game", "../shared"}, {"/opt/lib/x", "/home/me/game", "../../../opt/lib/x"},
        {"/w/game/sub", "/w/game", "sub"},     {"/w/game", "/w/game", "."},
        {"rel/x", "/w/game", "rel/x"},         {"/w/x", "", "/w/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relative_to(c.path, c.base), fs::path(c.relative)) << c.path << " from " << c.base;
}

TEST(FoldersNames, LastComponentOrTheWholePath) {
    EXPECT_EQ(folder_name("/w/shared"), "shared");
    // With a trailing slash the last path component is empty, so the name has to come from the one
    // before it.
    EXPECT_EQ(folder_name("/w/shared/"), "shared");
    EXPECT_EQ(folder_name("/"), "/");
    // The lone byte E9 is not valid UTF-8 and becomes U+FFFD, whose three bytes are EF BF BD, so
    // the name can be shown as text.
    EXPECT_EQ(folder_name(std::string("/w/caf\xE9")), "caf\xEF\xBF\xBD");
}

TEST(FoldersRootOf, FirstRootThatIsAPrefix) {
    // The order of the list decides, not the longest match: /w/game/sub/x goes to /w/game although
    // /w/game/sub is closer. Prefixes are compared by whole components, so /w/sharedx is not
    // inside /w/shared.
    const std::vector<fs::path> roots{"/w/game", "/w/shared", "/w/game/sub"};
    EXPECT_EQ(explorer_folders::root_of(roots, "/w/game/sub/x"), fs::path("/w/game"));
    EXPECT_EQ(explorer_folders::root_of(roots, "/w/shared"), fs::path("/w/shared"));
    EXPECT_EQ(explorer_folders::root_of(roots, "/w/sharedx/a"), std::nullopt);
}

class AttachedFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(temp / "game" / "src");
        fs::create_directories(temp / "shared" / "inc");
        fs::create_directories(temp / "other");
        project = Project::create_in(temp / "game", "game", templates[1], false).value();
    }
    TempFolder temp;
    Project project;
};

TEST_F(AttachedFolders, ASiblingIsStoredRelativeAndBecomesARoot) {
    // The trailing "." must vanish before the path is stored, or the entry would not read
    // "../shared".
    ASSERT_TRUE(attach(project, temp / "shared" / ".").has_value());
    EXPECT_EQ(project.manifest.folders, std::vector<fs::path>{"../shared"});
    // disk_text has to follow the change as well, since it is the project's copy of what the file
    // contains.
    EXPECT_EQ(read_manifest(*project.disk_text)->folders, std::vector<fs::path>{"../shared"});
    // The project folder comes first, then the attached ones as full paths.
    EXPECT_EQ(roots(project), (std::vector<fs::path>{temp / "game", temp / "shared"}));
    EXPECT_EQ(owner(project, temp / "shared" / "inc"), temp / "shared");
    EXPECT_EQ(owner(project, temp / "game" / "src" / "main.asm"), std::nullopt); // does not exist
    EXPECT_EQ(owner(project, temp / "game" / "main.asm"), temp / "game");
    // This folder exists but lies under no root, so it has no owner.
    EXPECT_EQ(owner(project, temp / "other"), std::nullopt);
}

TEST_F(AttachedFolders, RefusalsNameTheFolder) {
    // With shared attached, overlaps can be tried against both the project folder and an attached
    // one, and from both sides: src lies inside game, while the temporary folder contains it.
    ASSERT_TRUE(attach(project, temp / "shared").has_value());
    write_file(temp / "file.txt", "");
    const struct {
        fs::path folder;
        std::string error;
    } cases[] = {
        {temp / "file.txt", "file.txt is not a folder"},
        {temp / "missing", "missing is not a folder"},
        {temp / "game", "game is the project folder"},
        {temp / "shared", "shared is already attached"},
        {temp / "game" / "src", "src overlaps game"},
        {temp.path(), temp.path().filename().string() + " overlaps game"},
        {temp / "shared" / "inc", "inc overlaps shared"},
    };
    const std::string before = *project.disk_text;
    for (const auto& c : cases) {
        const auto attached = attach(project, c.folder);
        ASSERT_FALSE(attached.has_value()) << c.folder;
        EXPECT_EQ(attached.error(), c.error);
    }
    EXPECT_EQ(project.manifest.folders.size(), 1u);
    // Refusals must not rewrite the file, so its text is compared whole with the copy taken before
    // them.
    EXPECT_EQ(read_file(temp / "game" / "tamlore-project.json"), before);
}

TEST_F(AttachedFolders, AFolderReachedThroughALinkIsTheFolderItself) {
    fs::create_directory_symlink(temp / "game", temp / "game-link");
    // The link is resolved before comparing, but the message keeps the name the caller gave.
    EXPECT_EQ(attach(project, temp / "game-link").error(), "game-link is the project folder");
    EXPECT_EQ(detach(project, temp / "game-link").error(), "the project folder cannot be detached");
    // A relative path is taken from the project root, so "./" means the project folder itself.
    EXPECT_EQ(detach(project, "./").error(), "the project folder cannot be detached");
    EXPECT_EQ(detach(project, temp / "other").error(), "other is not attached");
}

TEST_F(AttachedFolders, DetachingRemovesTheEntryAndTouchesNoFiles) {
    ASSERT_TRUE(attach(project, temp / "shared").has_value());
    ASSERT_TRUE(attach(project, temp / "other").has_value());
    ASSERT_TRUE(detach(project, temp / "shared").has_value());
    // Of two attached folders only the named one goes; the other keeps its entry, here and in the
    // file.
    EXPECT_EQ(project.manifest.folders, std::vector<fs::path>{"../other"});
    EXPECT_EQ(read_manifest(read_file(temp / "game" / "tamlore-project.json"))->folders,
              std::vector<fs::path>{"../other"});
    EXPECT_TRUE(fs::exists(temp / "shared" / "inc"));
    // A relative form of the root works too.
    ASSERT_TRUE(detach(project, "../other").has_value());
    EXPECT_TRUE(project.manifest.folders.empty());
}

TEST_F(AttachedFolders, AFileChangedOnDiskLeavesTheListAsItWas) {
    ASSERT_TRUE(attach(project, temp / "shared").has_value());
    // An added newline leaves the JSON's meaning alone, yet it must count as a change: the text is
    // compared, not the parsed content. Both edits are then refused, so whatever was written from
    // outside is not overwritten, and the list in memory keeps its one entry.
    write_file(temp / "game" / "tamlore-project.json", read_file(temp / "game" / "tamlore-project.json") + "\n");
    EXPECT_TRUE(attach(project, temp / "other").error().message().starts_with("tamlore-project.json changed on disk"));
    EXPECT_EQ(project.manifest.folders, std::vector<fs::path>{"../shared"});
    EXPECT_TRUE(detach(project, temp / "shared").error().message().starts_with("tamlore-project.json changed on disk"));
    EXPECT_EQ(project.manifest.folders, std::vector<fs::path>{"../shared"});
}

TEST_F(AttachedFolders, AMissingAttachedFolderStaysARoot) {
    ASSERT_TRUE(attach(project, temp / "other").has_value());
    fs::remove(temp / "other");
    // The entry is listed even though its folder is gone, so it can still be seen and detached;
    // owner, however, answers only for paths that exist.
    EXPECT_EQ(roots(project).back(), temp / "other");
    EXPECT_EQ(owner(project, temp / "other"), std::nullopt);
}

} // namespace
} // namespace studio::project::folders
