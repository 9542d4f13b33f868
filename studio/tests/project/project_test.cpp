/*
 * Opens and saves project manifests through real files in a temporary folder, and steps the active
 * target of a session in memory. Project::open accepts a folder or a file path and yields the
 * manifest together with disk_text, the text it was read from. A save goes through only while the
 * file still matches that text, so the tests change the disk between open and save to provoke
 * refusals. Results carry either a value or an error whose text is compared word for word.
 */
#include "temp_folder.hpp"

#include <studio/project/project.hpp>
#include <studio/project/session.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio::project {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

const std::string valid_text = R"({"version": 1, "name": "game", "default_target": "a",
 "targets": [{"name": "a", "machine": "c64", "language": "basic", "dialect": "commodore-basic-v2",
              "toolchain": "petcat", "run_target": "vice-x64sc", "entry": "main.bas"}]}
)";

// googletest builds a new fixture object for each test, so files written by one test do not show
// up in another. The manifest does not exist until a test writes it, which several tests use to
// get a default project.
class ProjectFiles : public ::testing::Test {
  protected:
    fs::path folder() const { return temp.path(); }
    fs::path file() const { return temp / "tamlore-project.json"; }
    TempFolder temp;
};

TEST_F(ProjectFiles, AFolderWithoutAProjectFileOpensAsADefaultProjectAndWritesNothing) {
    // With no manifest to read, the project name is taken from the folder, spaces included.
    fs::create_directory(temp / "My Game");
    const auto project = Project::open(temp / "My Game");
    ASSERT_TRUE(project.has_value()) << project.error().text();
    EXPECT_EQ(project->root, temp / "My Game");
    EXPECT_EQ(project->manifest.name, "My Game");
    ASSERT_EQ(project->manifest.targets.size(), 1u);
    EXPECT_EQ(project->manifest.targets[0], default_project_target());
    EXPECT_EQ(project->manifest.default_target, "c64-assembly");
    EXPECT_EQ(project->manifest.targets[0].entry, "main.asm");
    EXPECT_FALSE(project->on_disk);
    EXPECT_FALSE(project->disk_text.has_value());
    EXPECT_TRUE(fs::is_empty(temp / "My Game"));

    // Its first save creates the file.
    Project first = *project;
    // The opened project is const and a save changes its state, so a copy is saved. After the save
    // disk_text holds exactly the bytes now in the file, the basis for accepting the next save.
    ASSERT_TRUE(first.save_manifest().has_value());
    EXPECT_EQ(read_file(temp / "My Game" / "tamlore-project.json"), *first.disk_text);
}

TEST_F(ProjectFiles, APathThatDoesNotExistOpensTheParentFoldersDefaultProject) {
    fs::create_directory(temp / "nothing");
    // The last component names nothing on disk, so it is dropped and the folder before it becomes
    // the root.
    const auto project = Project::open(temp / "nothing" / "here.json");
    ASSERT_TRUE(project.has_value());
    EXPECT_EQ(project->manifest.name, "nothing");
    EXPECT_EQ(project->root, temp / "nothing");
    // Here the parent is "/", which has no last component to use as a name, so "untitled" stands
    // in. On a machine that really has this file its content would decide the result, hence the
    // check below.
    const auto root = Project::open(fs::path("/tamlore-project.json"));
    if (!fs::exists("/tamlore-project.json")) {
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(root->manifest.name, "untitled");
    }
}

TEST_F(ProjectFiles, OpeningTheFileOrItsFolderReadsTheManifest) {
    write_file(file(), valid_text);
    // Both ways of opening must agree on the root: it is the folder, even when the path given is
    // the manifest itself.
    for (const fs::path& path : {folder(), file()}) {
        const auto project = Project::open(path);
        ASSERT_TRUE(project.has_value()) << project.error().text();
        EXPECT_EQ(project->root, folder());
        EXPECT_EQ(project->manifest.name, "game");
        // disk_text keeps the bytes as read, with the spacing and final line feed, not a
        // re-serialised form. A later save could not match the file otherwise.
        EXPECT_EQ(project->disk_text, valid_text);
        EXPECT_TRUE(project->on_disk);
    }
}

TEST_F(ProjectFiles, BadFilesAreRefusedAndLeftUntouched) {
    // Some rows break more than one rule and so fix the order of the checks. The first has version
    // 2 and no targets, and the version is reported. The third repeats a name and also has the
    // unlisted default "zz", and the duplicate is reported. In the row without a machine, column
    // 76 is the brace that closes the target object, the point where the field is known to be
    // missing.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"version": 2, "name": "x", "default_target": "a", "targets": []})",
         "manifest version 2 is not supported (this build reads 1)"},
        {R"({"version": 1, "name": "x", "default_target": "a", "targets": []})", "manifest defines no targets"},
        {R"({"version": 1, "name": "x", "default_target": "zz", "targets": [
            {"name": "a\"b", "machine": "c64", "language": "l", "dialect": "d", "toolchain": "t", "run_target": "r", "entry": "e"},
            {"name": "a\"b", "machine": "c64", "language": "l", "dialect": "d", "toolchain": "t", "run_target": "r", "entry": "e"}]})",
         "duplicate target name \"a\\\"b\""},
        {R"({"version": 1, "name": "x", "default_target": "b", "targets": [
            {"name": "a", "machine": "c64", "language": "l", "dialect": "d", "toolchain": "t", "run_target": "r", "entry": "e"}]})",
         "default target \"b\" is not in the target list"},
        {R"({"version": 1, "name": "x", "default_target": "a", "targets": [{"name": "a"}]})",
         "cannot parse manifest: missing field `machine` at line 1 column 76"},
        {valid_text + "{}", "cannot parse manifest: trailing characters at line 4 column 1"},
    };
    for (const auto& c : cases) {
        write_file(file(), c.text);
        const auto project = Project::open(folder());
        ASSERT_FALSE(project.has_value()) << c.text;
        EXPECT_EQ(project.error().text(), c.error);
        // Reading the file back shows that a refused open did not repair or rewrite it.
        EXPECT_EQ(read_file(file()), c.text);
    }
}

TEST_F(ProjectFiles, AnUnreadableFileIsAReadError) {
    fs::create_directory(file()); // metadata readable, content not
    const auto project = Project::open(folder());
    ASSERT_FALSE(project.has_value());
    // A folder under this name gives the system's own message, unlike the FIFO and the device in
    // the next test, which are refused as "not a regular file".
    EXPECT_EQ(project.error().text(), "cannot read manifest: Is a directory");
}

// A cloned repository may hold anything under the manifest's name: a FIFO or a link to /dev/zero is
// refused at once instead of hanging the open or filling the memory.
TEST_F(ProjectFiles, AManifestThatIsNoRegularFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait here without
    // end.
    auto fifo = Project::open(folder());
    ASSERT_FALSE(fifo.has_value());
    EXPECT_EQ(fifo.error().text(), "cannot read manifest: not a regular file");
    // The FIFO has to go first, because a symlink cannot be created under a name that is taken.
    fs::remove(file());
    fs::create_symlink("/dev/zero", file());
    // It is the kind of the link's target that counts: a link to a regular file is accepted, as
    // ALinkedProjectFileStaysALink shows, while this one leads to a device whose data has no end.
    auto zero = Project::open(folder());
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().text(), "cannot read manifest: not a regular file");
}

TEST_F(ProjectFiles, SavingTwiceInARowSucceedsAndNeverTruncatesInPlace) {
    write_file(file(), valid_text);
    auto project = Project::open(folder()).value();
    // A reader that holds the old file open keeps seeing all of it: the file is replaced, not rewritten.
    const int reader = ::open(file().c_str(), O_RDONLY);
    // The descriptor stays tied to the file it opened, even after another file takes over the
    // name. A rewrite in place would show through it.
    ASSERT_GE(reader, 0);
    project.manifest.name = "renamed";
    ASSERT_TRUE(project.save_manifest().has_value());
    project.manifest.name = "renamed again";
    // This second save passes only if the first one updated disk_text. Otherwise the project would
    // take its own write for a change from outside.
    ASSERT_TRUE(project.save_manifest().has_value());
    EXPECT_EQ(read_file(file()), *project.disk_text);
    EXPECT_EQ(read_manifest(read_file(file()))->name, "renamed again");
    // The buffer is ten bytes longer than the expected text, so extra bytes would be noticed, and
    // the resize cuts it to the number of bytes pread returned.
    std::string seen(valid_text.size() + 10, '\0');
    seen.resize(static_cast<std::size_t>(::pread(reader, seen.data(), seen.size(), 0)));
    ::close(reader);
    EXPECT_EQ(seen, valid_text);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ProjectFiles, AFileChangedOnDiskIsNeverOverwritten) {
    const std::string refusal =
        "tamlore-project.json changed on disk since Studio read it (a pull, or another editor?). Nothing was "
        "saved: reopen the project, then make the change again.";
    // Each case is the smallest change of its kind. Adding or removing one space leaves JSON with
    // the same meaning, so a guard that compared parsed manifests would miss both; the comparison
    // has to be on bytes.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"one space added", [](const fs::path& f) { write_file(f, read_file(f) + " "); }},
        {"one space removed",
         [](const fs::path& f) {
             std::string text = read_file(f);
             text.erase(text.find(' '), 1);
             write_file(f, text);
         }},
        {"deleted", [](const fs::path& f) { fs::remove(f); }},
    };
    for (const auto& c : cases) {
        // The previous round ended with a successful save under the name "mine", so the starting
        // text is put back before opening.
        write_file(file(), valid_text);
        auto project = Project::open(folder()).value();
        c.change(file());
        const bool existed = fs::exists(file());
        // In the deleted case there is nothing to read. The later checks then require that the
        // refused save did not create the file again.
        const std::string on_disk = existed ? read_file(file()) : "";
        project.manifest.name = "mine";
        EXPECT_EQ(project.save_manifest().error(), refusal) << c.what;
        EXPECT_EQ(fs::exists(file()), existed) << c.what;
        if (existed) {
            EXPECT_EQ(read_file(file()), on_disk) << c.what;
        }
        // Every later save is refused the same way, until the old bytes are back.
        EXPECT_EQ(project.save_manifest().error(), refusal) << c.what;
        // With the old bytes back the same Project object saves its pending edit without being
        // reopened, so a refusal must leave disk_text untouched.
        write_file(file(), valid_text);
        EXPECT_TRUE(project.save_manifest().has_value()) << c.what;
    }
}

TEST_F(ProjectFiles, ANewProjectsFirstSaveRefusesAFileThatAppeared) {
    // Opened without a manifest, the project has no disk_text. A file found at save time is then a
    // change too, even a valid one.
    auto project = Project::open(folder()).value();
    write_file(file(), valid_text);
    EXPECT_TRUE(project.save_manifest().error().message().starts_with("tamlore-project.json changed on disk"));
    EXPECT_EQ(read_file(file()), valid_text);
}

TEST_F(ProjectFiles, SaveOrRestorePutsThePreviousManifestBack) {
    auto project = Project::open(folder()).value();
    // The copy is taken before the edit, since the caller has to supply the state to go back to.
    const ProjectManifest previous = project.manifest;
    write_file(file(), valid_text); // the guard will refuse
    project.manifest.name = "edited";
    // A failed save puts the whole manifest back, so the name "edited" does not linger in memory
    // while the disk says something else.
    EXPECT_FALSE(project.save_or_restore(previous).has_value());
    EXPECT_EQ(project.manifest, previous);
    EXPECT_FALSE(project.on_disk);

    // Without the file the disk is again as it was at opening, so the same edit now goes through
    // and is kept.
    fs::remove(file());
    project.manifest.name = "edited";
    ASSERT_TRUE(project.save_or_restore(previous).has_value());
    EXPECT_EQ(project.manifest.name, "edited");
    EXPECT_TRUE(project.on_disk);
}

TEST_F(ProjectFiles, AnUnwritablePathRefusesToSerialise) {
    auto project = Project::open(folder()).value();
    // The byte 0xFF cannot occur in UTF-8, so this path has no JSON form. Serialising fails before
    // a file is created.
    project.manifest.targets[0].entry = std::string("\xFF.asm");
    EXPECT_EQ(project.save_manifest().error(), "cannot serialize manifest: path contains invalid UTF-8 characters");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(ProjectFiles, ALinkedProjectFileStaysALink) {
    fs::create_directory(temp / "real");
    write_file(temp / "real" / "shared.json", valid_text);
    fs::create_directory(temp / "p");
    fs::create_symlink(temp / "real" / "shared.json", temp / "p" / "tamlore-project.json");
    auto project = Project::open(temp / "p").value();
    project.manifest.name = "through the link";
    ASSERT_TRUE(project.save_manifest().has_value());
    // Saving replaces the file under a name, and doing that to the link itself would turn it into
    // a regular file and leave shared.json stale. The replacement has to happen at the link's
    // target.
    EXPECT_TRUE(fs::is_symlink(temp / "p" / "tamlore-project.json"));
    EXPECT_EQ(read_manifest(read_file(temp / "real" / "shared.json"))->name, "through the link");
}

TEST(ProjectSessionTest, CyclingAndSettingTheActiveTarget) {
    Project project;
    for (const char* name : {"A", "B", "C"}) {
        Target target = default_project_target();
        target.name = name;
        project.manifest.targets.push_back(target);
    }
    // Starting from the last of A, B and C, one step wraps round to A.
    ProjectSession session{"C"};
    session.cycle_target(project);
    EXPECT_EQ(session.active, "A");
    EXPECT_EQ(session.active_target(project).name, "A");
    EXPECT_TRUE(session.set_active_target(project, "B"));
    // Names are compared exactly, and a refused name leaves the active target as it was.
    EXPECT_FALSE(session.set_active_target(project, "b"));
    EXPECT_EQ(session.active, "B");
    session.active = "gone";
    session.cycle_target(project); // an unknown name counts as the first position
    EXPECT_EQ(session.active, "B");

    // With a single target the next position is the same one, so cycling changes nothing.
    project.manifest.targets.resize(1);
    session.active = "A";
    session.cycle_target(project);
    EXPECT_EQ(session.active, "A");
}

TEST(ProjectSessionDeathTest, AnActiveTargetThatIsGoneStopsTheProgram) {
    Project project;
    project.manifest.targets.push_back(default_project_target());
    ProjectSession session{"missing"};
    // EXPECT_DEATH runs the call in a child process and looks for the text in its error output.
    // Unlike cycle_target, active_target does not put up with an unknown name: callers must set a
    // name that the manifest holds.
    EXPECT_DEATH(session.active_target(project), "active target validated against the manifest");
}

} // namespace
} // namespace studio::project
