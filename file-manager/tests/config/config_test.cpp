/*
 * Checks how a settings record becomes JSON on disk and comes back: key order, left-out keys,
 * accepted and refused texts, and the limit on saved connections. Most file tests pass a record
 * through save_config and read it with load_config. The reason that load_config gives for an
 * unreadable file is handed back to save_config, which then refuses to write. The owner argument
 * decides which keys a save may change, and a lock file beside the settings can end a save with an
 * error. python3, sha256sum and flock serve as outside witnesses.
 */
#include <file_manager/config/config.hpp>
#include <file_manager/config/config_file.hpp>

#include "reading.hpp"
#include "test_support.hpp"

#include <run/setup/setup_file.hpp>
#include <test_support/lock_holder.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

using test_support::slurp;

// What Python's json makes of a written file: every object's keys in file order, one object a line.
std::string python_keys(const fs::path& path) {
    // Python calls the hook when an object is complete, so inner objects print before the one that
    // holds them and the top-level keys come last.
    const std::string script = "import json, sys\n"
                               "def hook(pairs):\n"
                               "    print(','.join(k for k, _ in pairs))\n"
                               "    return dict(pairs)\n"
                               "json.load(open(sys.argv[1]), object_pairs_hook=hook)\n";
    auto run = testing::run_tool({"python3", "-c", script, path.string()}, path.parent_path());
    // A function that returns a value cannot use ASSERT, so a failed run is recorded here and its
    // output goes back to the caller, where the comparison fails too.
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
}

// Fills each optional top-level key so that none is left out of the file. last_left stays empty,
// so the written file also has a null place.
Config full_record() {
    Config config;
    config.places.bookmarks = {Place{"local", "/home/me"}};
    config.places.recents = {Place{"ultimate:c64u", "/Usb0"}, Place{"local", "/tmp"}};
    config.places.last_right = Place{"local", "/tmp"};
    config.theme = "amber";
    config.font_size = 15.0f;
    config.show_menu_bar = false;
    config.sshfs_connections = {SshfsConnection{"box:/srv", "/mnt/box"}};
    config.mega65 = Mega65Settings{true};
    // The optional must hold a value before its fields are set through the arrow.
    config.run = RunSettings{};
    // These two are set in the opposite order from the one expected in the file, so the order
    // there cannot come from the assignments.
    config.run->floppy_drive = "1";
    config.run->amiga = "fs-uae";
    config.file.show_type = true;
    config.file.widths.set(FileColumn::Name, 56.5f);
    return config;
}

TEST(ConfigFile, WritesKeysInTheTablesOrderAndReadsThemBack) {
    testing::TempFolder folder;
    const fs::path path = folder / "cfg" / "config.json";

    // An empty record still writes the four place keys, while the other keys are left out. The
    // save also has to create the missing "cfg" folder.
    ASSERT_TRUE(save_config(path, Config{}, std::nullopt, ConfigOwner::Standalone));
    EXPECT_EQ(slurp(path), "{\n  \"bookmarks\": [],\n  \"recents\": [],\n  \"last_left\": null,\n"
                           "  \"last_right\": null\n}");

    const Config record = full_record();
    ASSERT_TRUE(save_config(path, record, std::nullopt, ConfigOwner::Standalone));
    // The four "provider,path" lines are one bookmark, two recents and last_right; last_left is
    // null and prints nothing.
    EXPECT_EQ(python_keys(path), "provider,path\n"
                                 "provider,path\n"
                                 "provider,path\n"
                                 "provider,path\n"
                                 "remote,mount_point\n"
                                 "connect_warning_seen\n"
                                 "amiga,floppy_drive\n"
                                 "name,size,modified,permissions,type\n"
                                 "show_size,show_modified,show_permissions,show_type,exact_size,widths\n"
                                 "bookmarks,recents,last_left,last_right,theme,font_size,show_menu_bar,"
                                 "sshfs_connections,mega65,run,file\n");
    const std::string text = slurp(path);
    // A whole number keeps its ".0", and the comma in the searched text shows that no further
    // digits follow.
    EXPECT_NE(text.find("\"font_size\": 15.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\": 56.5,"), std::string::npos) << text;
    auto loaded = load_config(path);
    EXPECT_FALSE(loaded.reason);
    EXPECT_TRUE(loaded.existed);
    EXPECT_EQ(loaded.value, record);
}

TEST(ConfigFile, ValidAndInvalidTexts) {
    // Null stands for "not set" on optional keys but is refused for the lists, for "file" and for
    // the switches and widths inside it. Unknown keys are skipped at the top and in nested
    // objects, while a known key given twice is an error. A place may also be an array in field
    // order, and 1e300 is accepted although it is beyond the range of a float.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"{}", true},
        {"  {}\n\t", true},
        {R"({"theme": null, "run": null, "last_left": null, "font_size": null, "mega65": null})", true},
        {R"({"unknown": {"deep": [1, 2]}, "file": {"later": true}})", true},
        {R"({"mega65": {"tool": "/x", "address": null, "connect_warning_seen": true}})", true},
        {R"({"run": {"amiga": null}})", true},
        {R"({"font_size": 15})", true},
        {R"({"font_size": 1e300})", true},
        {R"({"last_left": ["local", "/a"]})", true},
        {"", false},
        {"[]", false},
        {"{} x", false},
        {"{} {}", false},
        {R"({"bookmarks": null})", false},
        {R"({"recents": null})", false},
        {R"({"sshfs_connections": null})", false},
        {R"({"file": null})", false},
        {R"({"file": {"widths": {"name": null}}})", false},
        {R"({"file": {"show_size": null}})", false},
        {R"({"file": {"show_size": 1}})", false},
        {R"({"show_menu_bar": "yes"})", false},
        {R"({"theme": "a", "theme": "b"})", false},
        {R"({"file": {"exact_size": true, "exact_size": false}})", false},
        {R"({"bookmarks": [{"provider": "local"}]})", false},
        {R"({"sshfs_connections": [{"remote": "h:/x"}]})", false},
        {R"({"mega65": {"connect_warning_seen": null}})", false},
        {R"({"theme": 3})", false},
    };
    for (const auto& c : cases) {
        auto read = core::json::from_text<Config>(c.text);
        // The error is read only when parsing failed, because an expected that holds a value has
        // no error to ask for.
        EXPECT_EQ(read.has_value(), c.valid) << c.text << (read ? "" : " → " + read.error().text());
    }
    // The second "theme" stands on the third line of this text, and that is the line the message
    // has to name.
    auto bad = core::json::from_text<Config>("{\n  \"theme\": \"a\",\n  \"theme\": \"b\"\n}");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().text().find("line 3"), std::string::npos) << bad.error().text();
    auto missing = core::json::from_text<Config>("{}");
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Config{});
}

TEST(ConfigFile, OmissionRulesOfTheOptionalKeys) {
    Config config;
    // The flag is false, so the object is written as {} without its key. It is still there after
    // reading back, which keeps "present with defaults" apart from "not set".
    config.mega65 = Mega65Settings{false};
    config.run = RunSettings{};
    EXPECT_EQ(core::json::to_text(config, core::json::Layout::Compact),
              R"({"bookmarks":[],"recents":[],"last_left":null,"last_right":null,"mega65":{},"run":{}})");
    auto back = core::json::from_text<Config>(core::json::to_text(config));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mega65, Mega65Settings{false});
    // "file" was missing from the text above because it equalled its defaults; the smallest change
    // to a width brings it back.
    config.file.widths.name = 300.0001f;
    EXPECT_NE(core::json::to_text(config).find("\"file\""), std::string::npos);
}

// After the loop the list runs from h:/19 at the front to h:/0 at the back. Saving h:/3 again only
// moves it, so 20 entries remain. Saving it with another mount point adds an entry, which pushes
// out h:/0 and leaves h:/1 last.
TEST(ConfigFile, SavedConnectionsMoveToTheFrontAndStopAtTwenty) {
    Config config;
    for (int i = 0; i < 20; ++i) {
        config.save_sshfs_connection({"h:/" + std::to_string(i), "/m"});
    }
    config.save_sshfs_connection({"h:/3", "/m"});
    EXPECT_EQ(config.sshfs_connections.size(), 20u);
    EXPECT_EQ(config.sshfs_connections.front().remote, "h:/3");
    config.save_sshfs_connection({"h:/3", "/other"}); // a different mount point is a different connection
    EXPECT_EQ(config.sshfs_connections.size(), 20u);
    EXPECT_EQ(config.sshfs_connections.back().remote, "h:/1");
    // The list holds 20 entries, so index 20 is one past the end and changes nothing, while 19
    // removes the last.
    EXPECT_FALSE(config.forget_sshfs_connection(20));
    EXPECT_TRUE(config.forget_sshfs_connection(19));
    EXPECT_EQ(config.sshfs_connections.size(), 19u);
}

TEST(ConfigFile, UnreadableFilesAreReportedAndNeverWritten) {
    testing::TempFolder folder;
    // A missing file is not an unreadable one: there is no reason, so nothing stands in the way of
    // a first save.
    const fs::path missing = folder / "none" / "config.json";
    auto nothing = load_config(missing);
    EXPECT_FALSE(nothing.existed);
    EXPECT_FALSE(nothing.reason);

    // The three cases are no JSON at all, a repeated key, and the byte 0xE9, which is not valid
    // UTF-8 before a quote.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"empty", ""}, {"dupes", R"({"theme": "a", "theme": "b"})"}, {"latin1", "{\"theme\": \"\xe9\"}"}};
    for (const auto& f : files) {
        const fs::path path = folder / f.name;
        std::ofstream(path, std::ios::binary) << f.bytes;
        // The tool prints the path next to the sum. Both runs use the same path, so their whole
        // outputs can be compared.
        auto sum_before = testing::run_tool({"sha256sum", path.string()}, folder.path());
        auto loaded = load_config(path);
        ASSERT_TRUE(loaded.reason) << f.name;
        EXPECT_TRUE(loaded.existed);
        EXPECT_EQ(loaded.value, Config{});
        // Handing the load's reason back is what makes this save refuse.
        auto refused = save_config(path, full_record(), loaded.reason, ConfigOwner::Standalone);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "The unreadable config will not be overwritten.");
        EXPECT_EQ(testing::run_tool({"sha256sum", path.string()}, folder.path()).output, sum_before.output);
    }
    // A folder in place of the file also counts as unreadable, not as missing.
    fs::create_directory(folder / "folder.json");
    EXPECT_TRUE(load_config(folder / "folder.json").reason);
}

TEST(ConfigFile, TheEmbeddedManagerKeepsWhatTheStandaloneToolOwns) {
    testing::TempFolder folder;
    const fs::path path = folder / "config.json";
    Config standalone = full_record();
    ASSERT_TRUE(save_config(path, standalone, std::nullopt, ConfigOwner::Standalone));

    // The theme and bookmarks differ from the standalone record on purpose, so a save that wrote
    // them would show.
    Config embedded;
    embedded.theme = "studio-theme";
    embedded.places.bookmarks = {Place{"local", "/elsewhere"}};
    embedded.font_size = 20.0f;
    embedded.save_sshfs_connection({"new:/x", "/mnt/new"});
    ASSERT_TRUE(save_config(path, embedded, std::nullopt, ConfigOwner::Embedded));
    auto after = load_config(path).value;
    EXPECT_EQ(after.places, standalone.places);
    EXPECT_EQ(after.theme, standalone.theme);
    EXPECT_EQ(after.show_menu_bar, standalone.show_menu_bar);
    EXPECT_EQ(after.font_size, 20.0f);
    EXPECT_EQ(after.sshfs_connections, embedded.sshfs_connections);
    // The standalone record had the type column on. The embedded save replaces the file settings
    // as a whole, even with plain defaults, and does not merge them.
    EXPECT_EQ(after.file, FileSettings{});

    // A file someone broke after start is not overwritten either.
    std::ofstream(path) << "{";
    // No reason is passed this time, so the save has to look at the file itself to notice that it
    // no longer parses.
    auto refused = save_config(path, embedded, std::nullopt, ConfigOwner::Embedded);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("has become unreadable"), std::string::npos);
    EXPECT_EQ(slurp(path), "{");
}

TEST(ConfigFile, ALockHeldByFlockEndsTheSaveAfterTheBoundedWait) {
    testing::TempFolder folder;
    const fs::path path = folder / "config.json";
    // This save has to come before the lock is taken; it also gives the test contents that must
    // survive.
    ASSERT_TRUE(save_config(path, Config{}, std::nullopt, ConfigOwner::Standalone));
    const std::string before = slurp(path);
    // util-linux flock holds the lock for a minute.
    ::test_support::LockHolder holder(folder / "config.json.lock");
    ASSERT_TRUE(holder.wait_held()) << holder.start_error();
    // The wait runs on a clock the test advances at each of the lock's pauses.
    const auto started = std::chrono::steady_clock::time_point{};
    auto lock_time = started;
    // The first function tells the time and the second stands in for sleeping, so no real time
    // passes in the pauses. Both refer to lock_time, which is declared first and so outlives the
    // clock.
    const ::run::setup::ScopedLockWaitClock clock(
        {[&] { return lock_time; }, [&](std::chrono::milliseconds pause) { lock_time += pause; }});
    auto refused =
        save_config(path, full_record(), std::nullopt, ConfigOwner::Standalone, std::chrono::milliseconds(300));
    const auto advanced = lock_time - started;
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Could not save the settings '" + path.string() +
                                           "': another program kept it locked for too long; try again.");
    // It gave up at the first try past its wait (tries are at most 50 ms apart)...
    EXPECT_GE(advanced, std::chrono::milliseconds(300));
    // The wait is 300 ms and one pause adds at most 50 ms, so the last try comes by 350 ms.
    EXPECT_LE(advanced, std::chrono::milliseconds(350));
    // ... while flock still held the lock, rather than waiting for it to let go.
    EXPECT_EQ(holder.wait(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_EQ(slurp(path), before);
}

} // namespace
} // namespace file_manager
