/*
 * Tests the list of recently opened projects and the start page built from it. push_recent
 * maintains the order and the limit, openable_recent_projects drops entries that cannot or need
 * not be opened, and recent_selection picks from what remains. Apart from the pure list and label
 * tests, real folders and links in a temporary folder supply the cases.
 */
#include <studio/recent/recent_projects.hpp>

#include "../project/temp_folder.hpp"

#include <gtest/gtest.h>

namespace studio::recent {
namespace {

using project::testing::TempFolder;
namespace fs = std::filesystem;

TEST(RecentProjects, NewestFirstAtMostTenNoDuplicates) {
    std::vector<fs::path> recent;
    // The eleventh push exceeds the limit of ten and drops the oldest entry, /p/1, so /p/2 is now
    // last.
    for (int i = 1; i <= 11; ++i) {
        push_recent(recent, "/p/" + std::to_string(i));
    }
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "/p/11");
    EXPECT_EQ(recent.back(), "/p/2");
    // A path already in the list moves to the front, so the length stays the same and no other
    // entry is lost.
    push_recent(recent, "/p/5");
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "/p/5");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), fs::path("/p/5")), 1);
}

TEST(RecentProjects, OpenableEntriesSkipTheOpenProjectAndFoldersWithoutAProjectFile) {
    TempFolder temp;
    temp.write("a/tamlore-project.json", "{}");
    temp.write("b/tamlore-project.json", "{}");
    // This makes a folder with the manifest's name. It must not count as a project file.
    fs::create_directories(temp / "fake/tamlore-project.json");
    fs::create_directories(temp / "empty");
    fs::create_directory_symlink(temp / "a", temp / "link-to-a");
    const std::vector<fs::path> recent = {temp / "a", temp / "fake", temp / "gone", temp / "empty", temp / "b"};

    // The order of the recent list is kept; fake, gone and empty fall out.
    EXPECT_EQ(openable_recent_projects(recent, std::nullopt), (std::vector<fs::path>{temp / "a", temp / "b"}));
    // The open project is recognised through its link.
    EXPECT_EQ(openable_recent_projects(recent, temp / "link-to-a"), (std::vector<fs::path>{temp / "b"}));

    EXPECT_EQ(recent_selection(recent, std::nullopt, 0), temp / "a");
    // The index counts the openable entries, here a and b, not the raw list. An index past the end
    // is brought back to the last one, so 7 gives b.
    EXPECT_EQ(recent_selection(recent, std::nullopt, 7), temp / "b");
    EXPECT_EQ(recent_selection({temp / "gone"}, std::nullopt, 0), std::nullopt);
}

TEST(RecentProjects, StartPageListsOpenableProjectsSamplesAndRegistryChords) {
    TempFolder temp;
    // The folder is not created, yet the page lists it below. start_page_content does not look at
    // the disk, so callers have to pass entries that are already filtered.
    const std::vector<fs::path> recent = {temp / "game"};
    const std::vector<SampleEntry> samples = {{"hello-c64", "Hello C64", "print a line"}};
    // The action type is a template parameter. Plain strings are used here so that the result of
    // each callback can be compared directly.
    auto page = start_page_content<std::string>(
        recent, samples, "new", [](const fs::path& p) { return "open " + p.string(); },
        [](const std::string& id) { return "sample " + id; });
    EXPECT_EQ(page.title, "TAMLORE CORVANA");
    // The row for a new project comes first, so one recent project gives two rows.
    ASSERT_EQ(page.recent.size(), 2u);
    EXPECT_EQ(page.recent[0], (std::pair<std::string, std::string>{"＋ New project", "new"}));
    EXPECT_EQ(page.recent[1], (std::pair<std::string, std::string>{"game", "open " + (temp / "game").string()}));
    ASSERT_EQ(page.samples.size(), 1u);
    EXPECT_EQ(page.samples[0].first, "Hello C64 — print a line");
    EXPECT_EQ(page.samples[0].second, "sample hello-c64");
    // The text for an empty list is filled in even when there are entries; the page's user decides
    // whether to show it.
    EXPECT_EQ(page.recent_empty, "No recent projects yet — press Ctrl+Shift+Alt+O to open one.");
    EXPECT_EQ(page.notes, "Ctrl+Shift+Alt+O opens a project (a folder with tamlore-project.json).\n"
                          "Ctrl+Shift+B builds · Ctrl+Shift+R runs · Ctrl+Shift+E next diagnostic.");
    EXPECT_EQ(page.footer, "Ctrl+Shift+Alt+N new   ·   Ctrl+Shift+Alt+O open   ·   Ctrl+Shift+, preferences");
}

TEST(RecentProjects, LabelIsTheLastComponentOrTheWholePath) {
    // A trailing slash does not hide the folder name, while "/" has no last component and is shown
    // whole. A byte that is not valid UTF-8 becomes the replacement character U+FFFD, the three
    // bytes EF BF BD.
    EXPECT_EQ(recent_label("/home/u/game"), "game");
    EXPECT_EQ(recent_label("/home/u/game/"), "game");
    EXPECT_EQ(recent_label("/"), "/");
    EXPECT_EQ(recent_label(std::string("/x/\xff")), "\xEF\xBF\xBD");
}

} // namespace
} // namespace studio::recent
