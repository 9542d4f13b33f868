/*
 * Moves a password from Studio's settings into a running Secret Service and reads it back with a
 * separate program. The work is split over two tests: the outer one starts a private session that
 * runs the inner one in a child process, and an environment variable carries the scratch folder.
 * The inner test unlocks the keyring, writes old settings, calls startup and then inspects the
 * keychain and both config files.
 */
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include "../../../run/tests/child_process.hpp"
#include "../../../run/tests/support.hpp"

#include <run/credentials/keychain.hpp>
#include <run/credentials/system_keychain.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace studio::shared_setup {
namespace {

using run::testing::Child;
using run::testing::read_all;
using run::testing::TempDir;

// Null in an ordinary test run, which makes the inner test skip itself.
const char* keyring_scratch() {
    return std::getenv("TAMLORE_MIGRATION_SCRATCH");
}

// The non-ASCII letters and the space show that the bytes survive every step. It is pasted
// unescaped into JSON below, so it must not contain quotes or backslashes.
constexpr const char* legacy_password = "ünïcode pw 42";

// Runs inside a private session bus with an unlocked gnome-keyring (started by the test below).
TEST(KeyringMigrationInner, PasswordReachesTheSecretService) {
    if (keyring_scratch() == nullptr)
        GTEST_SKIP() << "runs only inside the private session bus of KeyringMigration.RealSecretService";
    const std::filesystem::path scratch = keyring_scratch();
    // The temporary stream closes at the end of this statement, so the password is on disk before
    // the daemon reads it as its input.
    std::ofstream(scratch / "unlock") << "unlock-password";
    Child daemon({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, {},
                 {(scratch / "unlock").string(), "/dev/null"});
    ASSERT_EQ(daemon.wait(std::chrono::seconds(20)), 0);

    std::filesystem::create_directories(scratch / "studio");
    std::ofstream(scratch / "studio/config.json")
        << R"({"tools": {"c64-ultimate": {"host": "c64u.lan", "password": ")" << legacy_password << R"("}}})";
    run::setup::SetupFile setup(scratch / "shared/config.json");
    run::credentials::SystemKeychain keychain;
    auto notice = startup(scratch / "studio/config.json", setup, keychain, {});
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text,
              "tool locations and machines moved to the shared setup; passwords are in the system keychain");

    auto machines = setup.read().value().machines();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_TRUE(machines[0].has_password);
    const auto out = scratch / "lookup.out";
    // Asks by service and machine id, without going through SystemKeychain, so a mistake shared by
    // its reading and writing would still show.
    Child lookup({"secret-tool", "lookup", "service", std::string(run::credentials::password_service), "account",
                  machines[0].id},
                 {}, {"", out.string()});
    ASSERT_EQ(lookup.wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(read_all(out), legacy_password);
    EXPECT_EQ(read_all(scratch / "studio/config.json").find(legacy_password), std::string::npos);
    EXPECT_EQ(read_all(scratch / "shared/config.json").find(legacy_password), std::string::npos);
}

TEST(KeyringMigration, RealSecretService) {
    TempDir dir;
    const auto printed = dir / "printed.txt";
    Child session =
        run::testing::in_private_session(dir.path(), "KeyringMigrationInner.PasswordReachesTheSecretService",
                                         "TAMLORE_MIGRATION_SCRATCH", printed.string());
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.wait(std::chrono::seconds(60)), 0) << read_all(printed);
    // An exit code of 0 is not enough, since a skipped test gives it too; this line proves that
    // the inner test really ran.
    EXPECT_NE(read_all(printed).find("[  PASSED  ] 1 test"), std::string::npos) << read_all(printed);
    EXPECT_EQ(read_all(printed).find(legacy_password), std::string::npos);
}

} // namespace
} // namespace studio::shared_setup
