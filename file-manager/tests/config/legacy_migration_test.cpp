/*
 * Checks the move of old connection entries out of the settings file and into the separate setup
 * file. Old host lists and the MEGA65 address become machines there, and the old tool path becomes
 * a tool entry. After that the old keys leave the settings file and notices tell the user what
 * happened. A bad settings file or a locked setup file yields an error and leaves the settings as
 * they were. Each test writes the old text, runs migrate and compares both files and the notices.
 */
#include <file_manager/config/legacy_migration.hpp>

#include "reading.hpp"
#include "test_support.hpp"

#include <run/setup/setup_file.hpp>
#include <test_support/lock_holder.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;
using run::setup::Kind;

using test_support::slurp;

class Migration : public ::testing::Test {
  protected:
    void write_settings(const std::string& text) { std::ofstream(settings, std::ios::binary) << text; }
    // Reads the setup file anew on each call, so it shows what is on disk. A failed read is
    // recorded and gives an empty list, so callers check the size before they index.
    std::vector<run::setup::Machine> machines() {
        auto read = setup.read();
        EXPECT_TRUE(read) << (read ? "" : read.error().message());
        return read ? read->machines() : std::vector<run::setup::Machine>{};
    }
    std::string migrated_notice() const {
        return "Migrated File Manager connections to '" + setup.path().string() + "'.";
    }

    // Members are built in the order they are declared, and the two paths below are made from this
    // folder, so it has to come first.
    testing::TempFolder folder;
    fs::path settings = folder / "config.json";
    // The "labs" folder does not exist at the start, so the presence of this file shows whether a
    // migration wrote it.
    run::setup::SetupFile setup{folder / "labs" / "config.json"};
};

TEST_F(Migration, NothingOldMeansNothingWritten) {
    auto none = migrate(settings, setup);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // connect_warning_seen is a current key, so a "mega65" object with nothing else in it is not
    // something to migrate.
    const std::string text = R"({"mega65": {"connect_warning_seen": true}, "theme": "amber"})";
    write_settings(text);
    auto unchanged = migrate(settings, setup);
    ASSERT_TRUE(unchanged) << unchanged.error();
    EXPECT_TRUE(unchanged->empty());
    // The text was on one line; a needless rewrite would have laid it out anew and failed this
    // comparison.
    EXPECT_EQ(slurp(settings), text);
    EXPECT_FALSE(fs::exists(setup.path()));
}

TEST_F(Migration, AnEmptyHostListStillRetiresTheKey) {
    // The old key's presence is enough to rewrite the settings, but with no host in the list there
    // is nothing to put into the setup file.
    write_settings(R"({"ultimate_hosts": [], "theme": "amber", "zeta": 1, "alpha": {"b": 1, "a": 2}})");
    auto done = migrate(settings, setup);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, (std::vector{Notice{migrated_notice(), NoticeTone::Neutral}}));
    EXPECT_FALSE(fs::exists(setup.path()));
    // The generic value keeps its objects ordered by key.
    EXPECT_EQ(slurp(settings), "{\n  \"alpha\": {\n    \"a\": 2,\n    \"b\": 1\n  },\n  \"theme\": \"amber\",\n"
                               "  \"zeta\": 1\n}");
    // The first run removed the key, so a second one finds nothing old and gives no notice.
    auto again = migrate(settings, setup);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
}

TEST_F(Migration, HostsBecomeMachinesOncePerKindAndAddress) {
    ASSERT_TRUE(setup.update([](run::setup::Setup& s) { return s.add_machine(Kind::Apollo, "Vampire", "v4.local"); }));
    // Addresses are compared without regard to case. c64u.lan is new and C64U.LAN repeats it,
    // v4.local is new for its kind, and V4.local matches the Apollo already there: one machine
    // plus two makes three. The MEGA65 address is blank and adds none.
    write_settings(R"({
  "ultimate_hosts": [{"host": "c64u.lan", "port": 21}, {"host": "C64U.LAN"}, {"host": "v4.local"}],
  "apollo_hosts": [{"host": "V4.local"}],
  "mega65": {"tool": "/opt/m65/mega65_ftp", "address": "  ", "connect_warning_seen": true},
  "bookmarks": []
})");
    auto done = migrate(settings, setup);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, (std::vector{Notice{migrated_notice(), NoticeTone::Neutral}}));
    const auto all = machines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "Vampire");
    EXPECT_EQ(all[1].kind, Kind::C64u);
    EXPECT_EQ(all[1].address, "c64u.lan");
    // The old entry had no name, so the address serves as one.
    EXPECT_EQ(all[1].name, "c64u.lan");
    EXPECT_EQ(all[2].kind, Kind::C64u); // an Apollo's address does not count for a C64 Ultimate
    EXPECT_EQ(all[2].address, "v4.local");
    EXPECT_EQ(setup.read()->tool("mega65-etherload", "ftp"), "/opt/m65/mega65_ftp");
    // Only the tool and address leave the "mega65" object; the flag beside them stays.
    EXPECT_EQ(slurp(settings), "{\n  \"bookmarks\": [],\n  \"mega65\": {\n    \"connect_warning_seen\": true\n  }\n}");

    // Adopting again finds everything and leaves the set-up file alone.
    const std::string before = slurp(setup.path());
    // The path has spaces around it. They are trimmed before the comparison, so it equals the
    // stored tool and no conflict is reported.
    write_settings(R"({"ultimate_hosts": [{"host": "c64u.lan"}], "mega65": {"tool": " /opt/m65/mega65_ftp "}})");
    auto repeat = migrate(settings, setup);
    ASSERT_TRUE(repeat) << repeat.error();
    EXPECT_EQ(repeat->size(), 1u);
    EXPECT_EQ(slurp(setup.path()), before);
}

TEST_F(Migration, AConflictingToolIsKeptAndReportedFirst) {
    // The return type is spelled out because it cannot be deduced from an empty pair of braces.
    ASSERT_TRUE(setup.update([](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
        s.set_tool("mega65-etherload", "ftp", "/usr/local/bin/mega65_ftp");
        return {};
    }));
    write_settings(R"({"mega65": {"tool": "/old/mega65_ftp", "address": null}})");
    auto done = migrate(settings, setup);
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(done->size(), 2u);
    // The warning comes before the general notice, and it names both paths so that the user can
    // still choose the old one.
    EXPECT_EQ((*done)[0], (Notice{"MEGA65 mega65_ftp conflict: kept '/usr/local/bin/mega65_ftp' in '" +
                                      setup.path().string() + "'; did not adopt '/old/mega65_ftp'.",
                                  NoticeTone::Attention}));
    EXPECT_EQ((*done)[1].text, migrated_notice());
    EXPECT_TRUE(machines().empty());
    // The object stays as {} even when its last key has gone.
    EXPECT_EQ(slurp(settings), "{\n  \"mega65\": {}\n}");

    // An empty tool counts as none, so there is no conflict and one notice is left. A MEGA65 gets
    // a fixed name, unlike the hosts above, which are named after their address.
    write_settings(R"({"mega65": {"tool": "", "address": "10.0.0.65"}})");
    auto address = migrate(settings, setup);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->size(), 1u);
    ASSERT_EQ(machines().size(), 1u);
    EXPECT_EQ(machines()[0].name, "MEGA65");
    EXPECT_EQ(setup.read()->tool("mega65-etherload", "ftp"), "/usr/local/bin/mega65_ftp");
}

TEST_F(Migration, BadFilesChangeNothing) {
    // The error column holds only part of the expected message. The whole settings file has to be
    // valid, not just the old keys: a repeated "theme" or a null "bookmarks" also stops the
    // migration.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"ultimate_hosts": [{"name": "x"}]})", "missing field `host`"},
        {R"({"ultimate_hosts": [{"host": "a", "host": "b"}]})", "duplicate field `host`"},
        {R"({"ultimate_hosts": {"host": "a"}})", "invalid type: map, expected a sequence"},
        {R"({"theme": "a", "theme": "b", "ultimate_hosts": []})", "duplicate field `theme`"},
        {R"({"bookmarks": null, "apollo_hosts": []})", "invalid type: unit value"},
        {"[]", "invalid type"},
        {"{", "EOF"},
    };
    for (const auto& c : cases) {
        write_settings(c.text);
        auto failed = migrate(settings, setup);
        ASSERT_FALSE(failed) << c.text;
        EXPECT_TRUE(failed.error().starts_with("Could not migrate '" + settings.string() + "': ")) << failed.error();
        EXPECT_NE(failed.error().find(c.error), std::string::npos) << failed.error();
        EXPECT_EQ(slurp(settings), c.text);
        // The file is absent after each case, so a failed migration has not adopted part of the
        // connections.
        EXPECT_FALSE(fs::exists(setup.path()));
    }
}

TEST_F(Migration, ALockedSetupFileEndsAfterTheBoundedWait) {
    // The lock file sits beside the setup file, so its folder must exist before flock can create
    // it.
    fs::create_directories(setup.path().parent_path());
    const fs::path lock = setup.path().string() + ".lock";
    ::test_support::LockHolder holder(lock);
    ASSERT_TRUE(holder.wait_held()) << holder.start_error();
    // One host is needed here: with an empty list the setup file would not be written and the lock
    // would not matter.
    const std::string text = R"({"apollo_hosts": [{"host": "v4"}]})";
    write_settings(text);
    // The wait runs on a clock the test advances at each of the lock's pauses.
    const auto started = std::chrono::steady_clock::time_point{};
    auto lock_time = started;
    // The clock must be in place before migrate is called, or its pauses would take real time.
    const ::run::setup::ScopedLockWaitClock clock(
        {[&] { return lock_time; }, [&](std::chrono::milliseconds pause) { lock_time += pause; }});
    auto failed = migrate(settings, setup, std::chrono::milliseconds(300));
    const auto advanced = lock_time - started;
    // It gave up while flock still held the lock, rather than waiting for it to let go.
    EXPECT_EQ(holder.wait(std::chrono::milliseconds(0)), std::nullopt);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(
        failed.error().starts_with("Could not migrate '" + settings.string() + "': could not write the setup file"))
        << failed.error();
    EXPECT_TRUE(failed.error().ends_with(". Legacy connections were left in place.")) << failed.error();
    // It gave up at the first try past its wait (tries are at most 50 ms apart).
    EXPECT_GE(advanced, std::chrono::milliseconds(300));
    EXPECT_LE(advanced, std::chrono::milliseconds(350));
    // The old keys are still there, so the migration can be tried again once the lock is free.
    EXPECT_EQ(slurp(settings), text);
}

} // namespace
} // namespace file_manager
