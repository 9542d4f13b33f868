/*
 * Checks how Studio's settings get from the running app to config.json and back. A save goes
 * through update_at, which reads the stored settings, lets a callback change them and writes the
 * result while holding a lock; fill is the usual callback and copies the live state over the
 * stored one. load_at returns the settings together with a reason when the file could not be read,
 * and such a file must stay as it is. The tests work on real files in temporary folders, and
 * Python's JSON reader serves as an independent judge of the key order.
 */
#include <studio/app/settings/file/fill.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include "../project/child_process.hpp"
#include "../project/temp_folder.hpp"

#include <run/setup/setup_file.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace studio::settings {
namespace {

using project::testing::run_program;
using project::testing::TempFolder;

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an empty
// string, so a check that some text is absent would pass for a missing file as well.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The state of a Studio with no project open. The window size is non-zero on purpose, because fill
// ignores a size of zero.
LiveSettings live_without_project() {
    LiveSettings live;
    live.window_width = 1280;
    live.window_height = 800;
    live.theme = "neon-retro";
    return live;
}

// Python's own reader gives the keys in file order, one per line.
std::string python_keys(const std::filesystem::path& file, const std::string& expression = "d") {
    // The expression is Python code evaluated with d as the parsed file and must give a
    // dictionary; the default lists the top-level keys. print ends the output with a newline,
    // which the expected strings include.
    auto finished =
        run_program({"python3", "-c",
                     "import json,sys\nd=json.load(open(sys.argv[1]))\nprint('\\n'.join(" + expression + ".keys()))",
                     file.string()},
                    file.parent_path().string());
    EXPECT_EQ(finished.status, 0) << finished.output;
    return finished.output;
}

TEST(SettingsFile, FreshSaveWritesEveryKeyButToolsInOrder) {
    TempFolder temp;
    // The cfg folder does not exist yet, so the first save has to create it.
    const auto file = temp / "cfg/config.json";
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) { fill(c, live_without_project()); }));
    EXPECT_EQ(python_keys(file), "window_width\nwindow_height\nfocus\nlast_project\nprojects\nsidebar_visible\n"
                                 "terminal_visible\nterminal_manager_visible\noutput_visible\nbottom_tab\n"
                                 "sidebar_panel\nrecent_projects\ntheme\nsidebar_width\ntool_rows\n"
                                 "tool_rows_before_maximize\noutput_body_height\nsettings_page\nprojects_dir\n"
                                 "check_for_updates\noffer_betas\n");
    const auto text = read_bytes(file);
    // Unset values are written out as {} or null instead of being left out. The tools key is the
    // exception: it is missing from the list above while there are no tools.
    EXPECT_NE(text.find("\"projects\": {}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"last_project\": null"), std::string::npos);
    EXPECT_NE(text.find("\"check_for_updates\": null"), std::string::npos);
    EXPECT_NE(text.find("\"focus\": \"editor\""), std::string::npos);
    EXPECT_NE(text.find("\"bottom_tab\": \"build\""), std::string::npos);
}

TEST(SettingsFile, ProjectEntryIsSharedThroughLinksAndSurvivesSavesWithoutProject) {
    TempFolder temp;
    const auto file = temp / "config.json";
    // Gives one folder two spellings, link/game and real/game, which must end up as the same
    // project entry.
    std::filesystem::create_directories(temp / "real/game");
    std::filesystem::create_directory_symlink(temp / "real", temp / "link");

    LiveSettings live = live_without_project();
    live.project = LiveProject{temp / "link/game", {}, "/repo", "c64", std::nullopt, std::nullopt};
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) { fill(c, live); }));
    // The same folder by its real path, with another target. The save has to update the entry made
    // through the link, not add a second one.
    live.project->folder = temp / "real/game";
    live.project->active_target = "mega65";
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) { fill(c, live); }));

    auto loaded = load_at(file);
    ASSERT_FALSE(loaded.reason);
    // The key is the path with links resolved, although the first save was given the link.
    const std::string key = (temp / "real/game").string();
    EXPECT_EQ(loaded.value.last_project, key);
    ASSERT_EQ(loaded.value.projects.size(), 1u);
    EXPECT_EQ(loaded.value.projects.at(key).active_target, "mega65");
    EXPECT_EQ(loaded.value.projects.at(key).compare_repository, "/repo");
    EXPECT_EQ(python_keys(file, "list(d['projects'].values())[0]"),
              "active_target\neditor_session\nfile_manager_session\nbookmarks\ncompare_repository\n");

    // Closing: the fill first, then the last project cleared; the entry stays. A later save without a
    // project leaves both as they are.
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) {
        fill(c, live);
        clear_last_project(c);
    }));
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) { fill(c, live_without_project()); }));
    loaded = load_at(file);
    EXPECT_FALSE(loaded.value.last_project);
    EXPECT_EQ(loaded.value.projects.size(), 1u);
}

TEST(SettingsFile, KeysTheFillNeverSetsKeepTheirStoredValues) {
    TempFolder temp;
    // Every stored value here differs from what the live state or a default would give, and
    // future_key is a name the settings do not know.
    const auto file = temp.write("config.json", R"({"window_width": 5000, "window_height": 4000,
        "projects_dir": "/p", "check_for_updates": false, "future_key": 1,
        "tools": {"acme": {"program": "/usr/bin/acme"}}})");
    LiveSettings live = live_without_project();
    live.window_width = 0; // a window not yet mapped keeps the stored size
    ASSERT_TRUE(update_at(file, [&](StudioConfig& c) { fill(c, live); }));
    const auto text = read_bytes(file);
    // The file is rewritten from the parsed settings, so a key without a field does not survive a
    // save.
    EXPECT_EQ(text.find("future_key"), std::string::npos);
    auto loaded = load_at(file);
    ASSERT_FALSE(loaded.reason);
    EXPECT_EQ(loaded.value.window_width, 5000.0f);
    // The live height is 800, yet the stored 4000 stays: the size is taken as a pair, and a zero
    // width holds back both numbers.
    EXPECT_EQ(loaded.value.window_height, 4000.0f);
    EXPECT_EQ(loaded.value.projects_dir, "/p");
    EXPECT_EQ(loaded.value.check_for_updates, false);
    ASSERT_EQ(loaded.value.tools.size(), 1u);
    EXPECT_EQ(*loaded.value.tools.at("acme").find("program")->as_string(), "/usr/bin/acme");
    // When there are tools, their key has a fixed place between sidebar_panel and recent_projects,
    // whatever its position in the file that was read.
    EXPECT_NE(python_keys(file).find("\nsidebar_panel\ntools\nrecent_projects\n"), std::string::npos);

    // Emptying the map removes the key altogether; it is not written as {}.
    ASSERT_TRUE(update_at(file, [](StudioConfig& c) { c.tools.clear(); }));
    EXPECT_EQ(read_bytes(file).find("\"tools\""), std::string::npos);
}

// One unreadable file: the name labels a failure in the test output, and the text is the file's
// exact content.
struct BadFile {
    const char* name;
    const char* text;
};

TEST(SettingsFile, UnreadableFilesAreNeverOverwritten) {
    // Several of these are well-formed JSON that a lenient reader would accept, such as a repeated
    // key, of which Python keeps the last. Here they count as unreadable, since saving after a
    // guess would lose what the user wrote.
    const BadFile cases[] = {
        {"focus outside its spellings", R"({"focus": "sidebar"})"},
        {"wrong type", R"({"sidebar_visible": "yes"})"},
        {"key given twice", R"({"theme": "a", "theme": "b"})"},
        {"project given twice", R"({"projects": {"/a": {}, "/a": {}}})"},
        {"legacy key given twice", R"({"tools": {"acme": {"program": "a", "program": "b"}}})"},
        {"null projects", R"({"projects": null})"},
        {"null recent projects", R"({"recent_projects": null})"},
        {"null tools", R"({"tools": null})"},
        {"truncated", R"({"theme": "neon-retro", "sidebar_wi)"},
        {"text after the object", R"({"theme": "x"} {"theme": "y"})"},
        {"negative tool rows", R"({"tool_rows": -3})"},
        {"not an object", R"(["theme"])"},
        {"not UTF-8", "{\"theme\": \"\xff\"}"},
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        TempFolder temp;
        const auto file = temp.write("config.json", bad.text);
        auto loaded = load_at(file);
        ASSERT_TRUE(loaded.reason);
        // Nothing read before the fault leaks out: the truncated case has a complete theme, and
        // the result is still the plain defaults.
        EXPECT_EQ(loaded.value, StudioConfig{});

        // Stays outside the loop because report_once uses it to remember, from one save to the
        // next, that the user has been told.
        bool reported = false;
        int notices = 0;
        for (int save = 0; save < 3; ++save) {
            auto outcome = update_at(file, [&](StudioConfig& c) { fill(c, live_without_project()); });
            ASSERT_FALSE(outcome);
            // The save fails for the same reason the load gave, worded by unreadable_text.
            EXPECT_EQ(outcome.error(), unreadable_text(file, *loaded.reason));
            EXPECT_TRUE(outcome.error().message().starts_with("settings file " + file.string() + " is unreadable ("));
            EXPECT_TRUE(
                outcome.error().message().ends_with(") — Studio will not overwrite it; fix or move it, then relaunch"));
            // has_value() adds 0 or 1, so three failed saves with one notice come to 1.
            notices += report_once(reported, outcome).has_value();
        }
        EXPECT_EQ(notices, 1);
        // Compared after three attempts, so neither the first failure nor a repeat may touch the
        // file.
        EXPECT_EQ(read_bytes(file), bad.text);
    }
}

TEST(SettingsFile, FailureNoticeReturnsAfterASuccessfulSave) {
    bool reported = false;
    const std::expected<void, SettingsError> failed =
        std::unexpected(SettingsError{settings::Fault::Unsaved, "could not save settings"});
    // A default-constructed expected<void> holds success.
    const std::expected<void, SettingsError> saved;
    EXPECT_TRUE(report_once(reported, failed));
    EXPECT_FALSE(report_once(reported, failed));
    // A success gives no notice but resets the flag, which is what lets the next failure be
    // reported again.
    EXPECT_FALSE(report_once(reported, saved));
    EXPECT_FALSE(reported);
    EXPECT_TRUE(report_once(reported, failed));
}

TEST(SettingsFile, SaveFailureNamesThePathAndKeepsTheOldFile) {
    TempFolder temp;
    // A settings path whose folder is a file cannot be written.
    temp.write("blocker", "x");
    auto outcome = update_at(temp / "blocker/config.json", [](StudioConfig&) {});
    ASSERT_FALSE(outcome);
    // Just the start of the message is compared, as the step that fails and the system's wording
    // may differ.
    EXPECT_TRUE(outcome.error().message().starts_with("could not ")) << outcome.error();
    EXPECT_EQ(read_bytes(temp / "blocker"), "x");
}

TEST(SettingsFile, TwoWritersAtOnceKeepEachOthersChanges) {
    TempFolder temp;
    const auto file = temp / "config.json";
    constexpr int per_writer = 25;
    // Each round adds one key of its own, a0 to a24 on one thread and b0 to b24 on the other. An
    // ASSERT that fails here ends this thread's loop, not the test.
    auto writer = [&](char side) {
        for (int i = 0; i < per_writer; ++i) {
            const std::string key = std::string(1, side) + std::to_string(i);
            auto saved = update_at(file, [&](StudioConfig& c) { c.projects[key].active_target = key; });
            ASSERT_TRUE(saved) << saved.error();
        }
    };
    std::thread left(writer, 'a');
    std::thread right(writer, 'b');
    // Both threads use file and per_writer by reference, so they must end before the test does,
    // and the count below needs their last saves.
    left.join();
    right.join();
    auto loaded = load_at(file);
    ASSERT_FALSE(loaded.reason) << *loaded.reason;
    // 25 keys from each side make 50. If the read happened outside the lock, both writers could
    // start from the same state, and the later write would drop the other's key.
    EXPECT_EQ(loaded.value.projects.size(), 2u * per_writer);
}

TEST(SettingsFile, AWriterThatKeepsTheLockMakesTheUpdateFailWithoutWriting) {
    TempFolder temp;
    const auto file = temp.write("config.json", "{}");
    // Plays the other Studio. The lock lives as long as this variable, so it is still held during
    // the update, and it shuts out a second locker in the same process too.
    auto held = run::setup::lock(file);
    ASSERT_TRUE(held);
    // The short limit of 30 ms keeps the test quick; the update gives up after it instead of
    // waiting for good.
    auto outcome = update_at(
        file, [](StudioConfig& c) { c.theme = "x"; }, std::chrono::milliseconds(30));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(),
              "could not save settings to " + file.string() + ": another Studio kept the file locked; try again");
    EXPECT_EQ(read_bytes(file), "{}");
}

TEST(SettingsFile, ProjectKeyFallsBackToTheGivenPathAndReplacesInvalidBytes) {
    // The folder does not exist, so there is no real path to resolve and the given text becomes
    // the key.
    EXPECT_EQ(project_key("/no/such/folder"), "/no/such/folder");
    // The byte 0xFF can never occur in UTF-8 and would make the saved JSON unreadable. It is
    // replaced by U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(project_key(std::string("/no/such/\xff")), "/no/such/\xEF\xBF\xBD");
}

} // namespace
} // namespace studio::settings
