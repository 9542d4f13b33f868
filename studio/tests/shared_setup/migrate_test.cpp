/*
 * Checks how tool locations, machines and passwords move from Studio's own settings to the shared
 * setup file and the keychain. A migration test builds a Fixture from the JSON of the old `tools`
 * section, calls migrate and compares the notice, the shared setup, the keychain and what is left
 * in the settings. Values that moved or lost against a shared value leave the settings; values
 * that could not move stay there for the next start. The last tests cover recording installed
 * tools, which notice startup returns, and the drafts made from shared values.
 */
#include <studio/app/settings/file/settings_file.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include "../project/temp_folder.hpp"

#include <run/credentials/credentials.hpp>
#include <run/credentials/memory_keychain.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace studio::shared_setup {
namespace {

using core::json::Value;
using project::testing::TempFolder;
using run::credentials::MemoryKeychain;
using run::setup::Kind;
using run::setup::SetupFile;

// Binary mode keeps line endings as they are, so comparisons see the exact bytes. A file that
// cannot be opened gives an empty string, not an error.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const std::string neutral_text =
    "tool locations and machines moved to the shared setup; passwords are in the system keychain";

// The order of the members matters: `settings` and `setup` are built from `temp`, so it must be
// declared before them, and it is destroyed after them.
struct Fixture {
    TempFolder temp;
    std::filesystem::path settings = temp / "studio/config.json";
    SetupFile setup{temp / "shared/config.json"};
    MemoryKeychain keychain;

    // The text is pasted in as it stands, so it must be a complete JSON value.
    explicit Fixture(const std::string& tools_json) {
        temp.write("studio/config.json", R"({"theme": "x", "tools": )" + tools_json + "}");
        // Keeps the test that holds the lock short, as migrate waits this long before it gives up.
        setup.set_lock_wait(std::chrono::milliseconds(50));
    }
    // The qualified name is needed: a plain migrate would find this member function instead of the
    // one under test.
    std::optional<Notice> migrate() { return shared_setup::migrate(settings, setup, keychain); }
    settings::LegacyTools legacy() const {
        auto loaded = settings::load_at(settings);
        EXPECT_FALSE(loaded.reason);
        return loaded.value.tools;
    }
    std::vector<run::setup::Machine> machines() const { return setup.read().value().machines(); }
    // Puts a machine into the shared setup before the migration runs. The id is known only inside
    // the callback, so it is copied out through the capture, and the password, which is stored
    // under that id, comes afterwards.
    std::string add_c64(const std::string& address, const std::optional<std::string>& password) {
        std::string id;
        EXPECT_TRUE(setup.update([&](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
            auto made = s.add_machine(Kind::C64u, "Desk", address);
            if (!made) {
                return std::unexpected(made.error());
            }
            id = *made;
            return {};
        }));
        if (password) {
            EXPECT_TRUE(run::credentials::set_password(setup, keychain, id, password));
        }
        return id;
    }
};

TEST(SharedSetupMigration, HostAndPasswordMoveToAMachineAndTheKeychain) {
    Fixture f(R"({"c64-ultimate": {"host": "  192.168.1.64 ", "password": "s3cret!"}})");
    EXPECT_EQ(f.migrate(), (Notice{neutral_text, Tone::Neutral}));
    auto machines = f.machines();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].name, "C64 Ultimate");
    // The spaces around the host were trimmed; otherwise the address would not match a machine
    // already stored without them.
    EXPECT_EQ(machines[0].address, "192.168.1.64");
    EXPECT_EQ(f.keychain.item(machines[0].id), "s3cret!");
    EXPECT_TRUE(f.legacy().empty());
    // The whole key goes once nothing is left in it; no empty object stays behind.
    EXPECT_EQ(read_bytes(f.settings).find("\"tools\""), std::string::npos);
    EXPECT_EQ(read_bytes(f.settings).find("s3cret!"), std::string::npos);

    // The next start finds nothing left to do.
    EXPECT_EQ(f.migrate(), std::nullopt);
}

// The host equals the address of the existing machine, so no second one is made and the name Desk
// stays. The password in the keychain wins, and the old one is still removed from the settings,
// which is why the notice has the Failure tone although nothing is left to retry.
TEST(SharedSetupMigration, AKnownMachineKeepsItsKeychainPassword) {
    Fixture f(R"({"c64-ultimate": {"host": "10.0.0.2", "password": "legacy-pw"}})");
    const std::string id = f.add_c64("10.0.0.2", "already-there");
    auto notice = f.migrate();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "setup migration: Desk password: kept the password already in the keychain");
    EXPECT_EQ(notice->tone, Tone::Failure);
    EXPECT_EQ(f.machines().size(), 1u);
    EXPECT_EQ(f.keychain.item(id), "already-there");
    EXPECT_TRUE(f.legacy().empty());
}

// `tools` goes in; `notice` and `left` must then match character for character, including the
// order of messages and keys.
struct LeftCase {
    const char* name;
    const char* tools;
    const char* notice;
    const char* left; // the legacy `tools` afterwards, compact
};

// Only what failed stays, judged value by value: in the list case `program` remains while the
// plain text `extra` goes, and the Apollo case drops the blank host but keeps the drawer. A host
// stays with its password when the password cannot move, because a later try needs it to find the
// machine.
TEST(SharedSetupMigration, ValuesThatCannotMoveStayWithTheirMessage) {
    const LeftCase cases[] = {
        {"password without host", R"({"c64-ultimate": {"password": "pw-1"}})",
         "setup migration: C64 Ultimate password: no C64 Ultimate host to associate the password with; left in "
         "Studio's settings for retry",
         R"({"c64-ultimate":{"password":"pw-1"}})"},
        {"password as a number", R"({"c64-ultimate": {"host": "h", "password": 1234}})",
         "setup migration: C64 Ultimate password: legacy password is not text; left in Studio's settings for retry",
         R"({"c64-ultimate":{"host":"h","password":1234}})"},
        {"list value", R"({"acme": {"program": ["a", "b"], "extra": "/x"}})",
         "setup migration: acme.program: legacy value is not text", R"({"acme":{"program":["a","b"]}})"},
        {"apollo drawer without host", R"({"apollo": {"host": "  ", "drawer": "Work:"}})",
         "setup migration: Apollo drawer: no host to associate it with; left in Studio's settings for retry",
         R"({"apollo":{"drawer":"Work:"}})"},
        {"never carried keys, two messages", R"({"acme": {"managed": "x"}, "vasm": {"password": "pw-2"}})",
         "setup migration: acme.managed: legacy value was not migrated; vasm.password: legacy value was not migrated",
         R"({"acme":{"managed":"x"},"vasm":{"password":"pw-2"}})"},
        {"not an object", R"({"petcat": "old"})", "setup migration: petcat: legacy settings are not an object",
         R"({"petcat":"old"})"},
        {"address not text", R"({"mega65-etherload": {"address": 7, "program": "/e"}})",
         "setup migration: mega65-etherload.address: legacy value is not text",
         R"({"mega65-etherload":{"address":7}})"},
    };
    for (const LeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.tools);
        auto notice = f.migrate();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.notice);
        EXPECT_EQ(notice->tone, Tone::Failure);
        settings::LegacyTools left = f.legacy();
        EXPECT_EQ(core::json::to_text(Value(Value::Object(left.begin(), left.end())), core::json::Layout::Compact),
                  c.left);
        // What stays produces the same message again at the next start.
        EXPECT_EQ(f.migrate(), notice);
    }
}

TEST(SharedSetupMigration, EmptyPasswordIsDroppedAndTheNumberPasswordsHostStillMadeAMachine) {
    // This also has no host, but unlike "pw-1" above an empty password holds nothing worth
    // keeping, so it is dropped with the neutral notice.
    Fixture empty(R"({"c64-ultimate": {"password": ""}})");
    EXPECT_EQ(empty.migrate(), (Notice{neutral_text, Tone::Neutral}));
    EXPECT_TRUE(empty.legacy().empty());

    Fixture number(R"({"c64-ultimate": {"host": "h", "password": 1234}})");
    // The notice for this input is checked in the table above. What counts here is that the host
    // made a machine even though it also stays in the settings.
    number.migrate();
    EXPECT_EQ(number.machines().size(), 1u);
}

// The choice is made for each field: `jar` has a shared value, which is kept and named in the
// notice, while `java` has none and moves without a message.
TEST(SharedSetupMigration, ASharedToolValueWinsAndTheLegacyOneGoes) {
    Fixture f(R"({"kickassembler": {"jar": "/old/KickAss.jar", "java": "/usr/bin/java"}})");
    ASSERT_TRUE(f.setup.update([](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
        s.set_tool("kickassembler", "jar", "/new/KickAss.jar");
        return {};
    }));
    auto notice = f.migrate();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "setup migration: kickassembler.jar: kept shared value “/new/KickAss.jar”");
    auto shared = f.setup.read().value();
    EXPECT_EQ(shared.tool("kickassembler", "jar"), "/new/KickAss.jar");
    EXPECT_EQ(shared.tool("kickassembler", "java"), "/usr/bin/java");
    EXPECT_TRUE(f.legacy().empty());
}

TEST(SharedSetupMigration, ApolloDrawerJoinsItsMachineOrReportsTheSharedOne) {
    Fixture f(R"({"apollo": {"host": "v4.local", "drawer": " Work:Games "}})");
    EXPECT_EQ(f.migrate(), (Notice{neutral_text, Tone::Neutral}));
    auto machines = f.machines();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0].drawer, "Work:Games");

    // The machine is matched by its address, so the notice uses its shared name, Vampire. The old
    // DH1: is dropped in favour of Work:.
    Fixture differs(R"({"apollo": {"host": "v4.local", "drawer": "DH1:"}})");
    ASSERT_TRUE(differs.setup.update([](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
        auto id = s.add_machine(Kind::Apollo, "Vampire", std::string("v4.local"));
        return s.set_drawer(*id, std::string("Work:"));
    }));
    auto notice = differs.migrate();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text, "setup migration: Vampire drawer: kept shared value “Work:”");
    EXPECT_TRUE(differs.legacy().empty());
}

TEST(SharedSetupMigration, RefusalsChangeNothing) {
    Fixture locked(R"({"acme": {"program": "/usr/bin/acme"}})");
    // The lock is kept in a variable so that it is still held while migrate runs. After its 50 ms
    // migrate refuses, and the tool must still be in the settings.
    auto held = run::setup::lock(locked.setup.target(), std::chrono::milliseconds(0));
    ASSERT_TRUE(held);
    auto notice = locked.migrate();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.starts_with("setup migration refused: ")) << notice->text;
    EXPECT_EQ(locked.legacy().size(), 1u);

    Fixture unreadable("{}");
    // Replaces the fixture's file, because the constructor can only set the `tools` value and this
    // case needs a `focus` as well. The settings then fail to load, so no shared setup may be
    // created, and the notice must not quote the password.
    unreadable.temp.write("studio/config.json",
                          R"({"focus": "sidebar", "tools": {"c64-ultimate": {"password": "pw-3"}}})");
    notice = unreadable.migrate();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->tone, Tone::Failure);
    EXPECT_TRUE(notice->text.starts_with("settings file ")) << notice->text;
    EXPECT_EQ(notice->text.find("pw-3"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(unreadable.setup.path()));
}

TEST(SharedSetupMigration, KeychainFailureKeepsPasswordAndHostWithoutShowingThePassword) {
    Fixture f(R"({"c64-ultimate": {"host": "h2", "password": "top-secret-pw"}})");
    f.keychain.fail_next(MemoryKeychain::Operation::SetShared, "locked collection");
    auto notice = f.migrate();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.starts_with("setup migration: C64 Ultimate password: ")) << notice->text;
    EXPECT_TRUE(notice->text.ends_with("; left in Studio's settings for retry"));
    EXPECT_EQ(notice->text.find("top-secret-pw"), std::string::npos);
    // The host stays beside the password: alone, the password would end up in the "password
    // without host" case at the next start.
    EXPECT_EQ(core::json::to_text(f.legacy().at("c64-ultimate"), core::json::Layout::Compact),
              R"({"host":"h2","password":"top-secret-pw"})");
}

TEST(SharedSetupManaged, RecordsOnlyWhatChangedAndLocksNothingWhenCurrent) {
    TempFolder temp;
    SetupFile setup(temp / "shared/config.json");
    const std::vector<InstalledPin> pins = {{"acme", "program", "/opt/t/acme"}, {"vbcc", "ndk", "/opt/t/ndk"}};
    EXPECT_EQ(record_managed(setup, pins), 2u);
    EXPECT_EQ(setup.read().value().managed("vbcc", "ndk"), "/opt/t/ndk");
    // The first call left this file behind. With it removed, its absence after the second call
    // shows that no lock was taken, and the equal bytes show that the setup kept its content.
    std::filesystem::remove(temp / "shared/config.json.lock");
    const auto before = read_bytes(setup.path());
    EXPECT_EQ(record_managed(setup, pins), 0u);
    EXPECT_FALSE(std::filesystem::exists(temp / "shared/config.json.lock"));
    EXPECT_EQ(read_bytes(setup.path()), before);
    // Only the path of acme differs from what is recorded, so one entry counts as changed.
    EXPECT_EQ(record_managed(setup, {{"acme", "program", "/opt/u/acme"}}), 1u);
}

TEST(SharedSetupManaged, StartupPrefersTheMigrationNoticeThenTheRecordingFailure) {
    TempFolder temp;
    temp.write("shared/config.json", "not json");
    SetupFile setup(temp / "shared/config.json");
    MemoryKeychain keychain;
    // There are no Studio settings here, so the migration has nothing to report and the notice
    // comes from recording the tool, which fails because the shared file is not JSON.
    auto notice = startup(temp / "studio/config.json", setup, keychain, {{"acme", "program", "/opt/acme"}});
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->text.starts_with("the shared setup did not record Studio's installed tools: ")) << notice->text;
    // The same SetupFile object must see the new content, so the file is read again on each
    // startup.
    temp.write("shared/config.json", "{}");
    EXPECT_EQ(startup(temp / "studio/config.json", setup, keychain, {}), std::nullopt);
}

// Being stored is not enough to appear: the `machine` of c64-ultimate and the winuae program are
// left out, and a vbcc root made only of spaces counts as unset. An empty setup gives an empty
// object.
TEST(SharedSetupDrafts, OnlyStoredSharedValuesAppear) {
    run::setup::Setup setup;
    EXPECT_EQ(core::json::to_text(tool_drafts(setup), core::json::Layout::Compact), "{}");
    setup.set_tool("acme", "program", "/usr/bin/acme");
    setup.set_tool("fs-uae", "deploy_dir", "/home/u/deploy");
    setup.set_tool("c64-ultimate", "machine", "m1");
    setup.set_tool("winuae", "program", "/x");
    setup.set_tool("vbcc", "root", "   ");
    EXPECT_EQ(core::json::to_text(tool_drafts(setup), core::json::Layout::Compact),
              R"({"acme":{"program":"/usr/bin/acme"},"fs-uae":{"deploy_dir":"/home/u/deploy"}})");
}

} // namespace
} // namespace studio::shared_setup
