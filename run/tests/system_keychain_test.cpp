/*
 * Checks the system keychain against a real secret service and against a session with no bus. The
 * outer tests start child processes that run one inner test each, because the bus and the
 * environment have to differ from those of the test run itself. An environment variable tells the
 * inner test that it is such a child; without it the test skips. Failures inside come back to the
 * outer test through the exit code.
 */
#include "child_process.hpp"
#include "run/credentials/system_keychain.hpp"
#include "support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace run::credentials {
namespace {

using testing::Child;
using testing::read_all;
using testing::TempDir;

const char* scratch() {
    return std::getenv("TAMLORE_KEYCHAIN_SCRATCH");
}

// secret-tool's answer for a machine item: (exit code, printed secret).
std::pair<int, std::string> lookup(const std::string& id) {
    // Each lookup writes to the same file, which is read only after the wait, when the tool has
    // finished printing. A wait that yields no exit code becomes -1, which no expectation here
    // accepts.
    const auto out = std::string(scratch()) + "/lookup.out";
    Child tool({"secret-tool", "lookup", "service", std::string(password_service), "account", id}, {}, {"", out});
    const auto code = tool.wait(std::chrono::seconds(20)).value_or(-1);
    return {code, read_all(out)};
}

// Runs inside a private session bus with an unlocked gnome-keyring (started by the test below).
TEST(SystemKeychainInner, AgainstGnomeKeyring) {
    if (scratch() == nullptr)
        GTEST_SKIP() << "runs only inside the private session bus of SystemKeychain.RealSecretService";
    const auto password_file = std::string(scratch()) + "/unlock";
    // The temporary stream closes at the end of this statement, so the password is on disk before
    // the daemon gets the file as its standard input. No newline is added to it.
    std::ofstream(password_file) << "unlock-password";
    Child daemon({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, {}, {password_file, "/dev/null"});
    ASSERT_EQ(daemon.wait(std::chrono::seconds(20)), 0);

    SystemKeychain keychain;
    EXPECT_EQ(keychain.get("m1").value(), std::nullopt);
    EXPECT_EQ(keychain.set_shared("m1", "pässwörd 1").value(), std::vector<std::string>{});
    // The secret is checked from both sides: secret-tool reads what the keychain wrote, then the
    // keychain reads it itself. The umlauts show that text beyond ASCII survives the way.
    EXPECT_EQ(lookup("m1"), std::pair(0, std::string("pässwörd 1")));
    EXPECT_EQ(keychain.get("m1").value(), "pässwörd 1");

    ASSERT_TRUE(keychain.set("m1", "second"));
    EXPECT_EQ(lookup("m1"), std::pair(0, std::string("second"))); // replaced, not added beside
    EXPECT_TRUE(keychain.family_installed().empty());

    ASSERT_TRUE(keychain.remove("m1"));
    // secret-tool exits with 1 when no item matches, which keeps a missing item apart from the -1
    // of a lookup that did not end.
    EXPECT_EQ(lookup("m1").first, 1);
    EXPECT_EQ(keychain.get("m1").value(), std::nullopt);
    EXPECT_TRUE(keychain.remove("m1")); // deleting what is not there succeeds

    // An item some other program stored with bytes that are not UTF-8.
    const auto raw = std::string(scratch()) + "/raw";
    // The byte FF occurs nowhere in valid UTF-8, so this secret cannot be taken for text.
    std::ofstream(raw, std::ios::binary) << "\xFF\xFE";
    Child store({"secret-tool", "store", "--label=x", "service", std::string(password_service), "account", "m2"}, {},
                {raw, ""});
    ASSERT_EQ(store.wait(std::chrono::seconds(20)), 0);
    // An unreadable item has to be an error: an empty answer would look like m1 after its removal.
    EXPECT_EQ(keychain.get("m2").error().message(), "the system keychain refused: the stored password is not text");
}

TEST(SystemKeychainInner, NoSessionBus) {
    if (std::getenv("TAMLORE_KEYCHAIN_NO_BUS") == nullptr)
        GTEST_SKIP() << "runs only as a child of SystemKeychain.NoBus";
    SystemKeychain keychain;
    const auto found = keychain.get("m1");
    ASSERT_FALSE(found);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(found.error().message().rfind("no system keychain to keep the password in: ", 0), 0u)
        << found.error().message();
}

TEST(SystemKeychain, RealSecretService) {
    TempDir dir;
    // Declared after the folder, the child is destroyed before it, so the folder outlives the
    // session that uses it.
    Child session =
        testing::in_private_session(dir.path(), "SystemKeychainInner.AgainstGnomeKeyring", "TAMLORE_KEYCHAIN_SCRATCH");
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.wait(std::chrono::seconds(60)), 0);
}

TEST(SystemKeychain, NoBus) {
    TempDir dir;
    // The bus address names a socket in the fresh folder that nothing has created, so connecting
    // fails. The empty DISPLAY and the private HOME keep the child away from the desktop session
    // of whoever runs the tests.
    Child child({testing::self_executable(), "--gtest_filter=SystemKeychainInner.NoSessionBus"},
                {"TAMLORE_KEYCHAIN_NO_BUS=1", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(),
                 "DISPLAY=", "HOME=" + dir.path().string()});
    EXPECT_EQ(child.wait(std::chrono::seconds(60)), 0);
}

} // namespace
} // namespace run::credentials
