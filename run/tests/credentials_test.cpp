/*
 * Checks that a machine's password in the keychain and its flag and trust list in the setup file
 * stay in step. set_password changes the keychain first and the file second, so a keychain refusal
 * leaves the file alone, and a failed file update has to undo the keychain change. password,
 * share_all and remove_machine rely on the flag in the file to know whether an item should exist.
 * The keychain here lives in memory, counts its reads and writes and can be told to fail its next
 * operation.
 */
#include "run/credentials/credentials.hpp"
#include "run/credentials/memory_keychain.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run::credentials {
namespace {

using setup::SetupError;
using setup::SetupFile;
using testing::read_all;
using testing::TempDir;
using Op = MemoryKeychain::Operation;

// m1 starts without a password. m2 is flagged as having one, but the keychain starts empty, so
// tests that need its item put it there first. dir must come before file, which is built from it.
struct CredentialsFixture : ::testing::Test {
    TempDir dir;
    SetupFile file{dir.write("config.json", R"({"machines": [
    {"id": "m1", "name": "Desk", "kind": "c64u", "address": "u"},
    {"id": "m2", "name": "Lab", "kind": "c64u", "address": "l", "has_password": true, "password_trusts": ["x"]}]})")};
    MemoryKeychain keychain;

    // Reads the file again on each call, so the checks see what was written to disk and not an
    // earlier copy.
    setup::Machine machine(const std::string& id) { return file.read().value().machine(id).value(); }
};

TEST_F(CredentialsFixture, StoringSetsFlagsAndTrusts) {
    keychain.set_installed({std::string(studio_bundle), std::string(file_manager_bundle)});
    // The spaces around the password belong to it and must come back unchanged.
    ASSERT_TRUE(set_password(file, keychain, "m1", std::string(" s3cret ")));
    EXPECT_EQ(keychain.item("m1"), " s3cret ");
    EXPECT_TRUE(machine("m1").has_password);
    EXPECT_EQ(machine("m1").password_trusts,
              (std::vector<std::string>{"com.tamlorelabs.studio", "com.tamlorelabs.filemanager"}));
    EXPECT_EQ(password(keychain, machine("m1")).value(), " s3cret ");

    // The trust list is rebuilt from what is installed at each store, so with nothing installed it
    // ends up empty and the old entries do not linger.
    keychain.set_installed({});
    ASSERT_TRUE(set_password(file, keychain, "m1", std::string("new")));
    EXPECT_TRUE(machine("m1").password_trusts.empty());
    EXPECT_EQ(read_all(file.path()).find("password_trusts\": [\n        \"com"), std::string::npos);
}

// The machine is looked up before the keychain is touched; otherwise an unknown id would leave an
// item that no machine refers to.
TEST_F(CredentialsFixture, UnknownMachineStoresNothing) {
    EXPECT_EQ(set_password(file, keychain, "m9", std::string("x")).error().message(),
              "the setup file has no machine with id m9");
    EXPECT_EQ(keychain.writes(), 0u);
}

TEST_F(CredentialsFixture, ClearingDeletesOnlyWhenFlagged) {
    const auto before = read_all(file.path());
    // An empty password means "clear", the same as no value. m1 has none to clear, so neither the
    // keychain nor the file is written.
    ASSERT_TRUE(set_password(file, keychain, "m1", std::string("")));
    EXPECT_EQ(keychain.writes(), 0u);
    EXPECT_EQ(read_all(file.path()), before); // nothing to change, nothing written

    keychain.put_raw("m2", "old");
    ASSERT_TRUE(set_password(file, keychain, "m2", std::nullopt));
    EXPECT_EQ(keychain.item("m2"), std::nullopt);
    EXPECT_FALSE(machine("m2").has_password);
    EXPECT_TRUE(machine("m2").password_trusts.empty());
}

TEST_F(CredentialsFixture, KeychainRefusalLeavesTheFile) {
    const auto before = read_all(file.path());
    // The item cannot be removed, so m2 must keep its flag: a cleared flag would leave a password
    // in the keychain that the file denies.
    keychain.fail_next(Op::Remove, "locked");
    EXPECT_EQ(set_password(file, keychain, "m2", std::nullopt).error().message(),
              "the system keychain refused: locked");
    keychain.fail_next(Op::SetShared, "denied");
    EXPECT_EQ(set_password(file, keychain, "m1", std::string("p")).error().message(),
              "the system keychain refused: denied");
    EXPECT_EQ(read_all(file.path()), before);
}

TEST_F(CredentialsFixture, FailedFileUpdateRestoresThePreviousPassword) {
    keychain.put_raw("m2", "previous");
    // A folder in place of the lock file makes the locked update fail after the keychain was written.
    std::filesystem::create_directories(file.path().string() + ".lock");
    auto stored = set_password(file, keychain, "m2", std::string("next"));
    ASSERT_FALSE(stored);
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(stored.error().message().rfind("could not write the setup file", 0), 0u) << stored.error().message();
    EXPECT_EQ(keychain.item("m2"), "previous");
    EXPECT_EQ(password(keychain, machine("m2")).value(), "previous");

    // A machine without an earlier password has its new item deleted again.
    auto first = set_password(file, keychain, "m1", std::string("p"));
    ASSERT_FALSE(first);
    EXPECT_EQ(keychain.item("m1"), std::nullopt);
}

TEST_F(CredentialsFixture, ReadingPasswords) {
    // Without the flag, the keychain is not even asked, as the read count shows. With the flag, a
    // missing item is an error and not "no password".
    EXPECT_EQ(password(keychain, machine("m1")).value(), std::nullopt);
    EXPECT_EQ(keychain.reads(), 0u);
    EXPECT_EQ(password(keychain, machine("m2")).error().message(),
              "the keychain has no password for “Lab” — set it again in its settings");
    // C3 opens a two-byte UTF-8 character and needs a byte from 80 to BF next; 28 is not one, so
    // the item is not text.
    keychain.put_raw("m2", "\xC3\x28");
    EXPECT_EQ(password(keychain, machine("m2")).error().message(),
              "the system keychain refused: the stored password is not text");
}

// The keychain item goes first. When its removal is refused, the machine stays in the file, so the
// user can try again; the second call then removes both and returns the removed machine.
TEST_F(CredentialsFixture, RemovingAMachine) {
    keychain.put_raw("m2", "p");
    keychain.fail_next(Op::Remove, "busy");
    EXPECT_EQ(remove_machine(file, keychain, "m2").error().message(), "the system keychain refused: busy");
    EXPECT_TRUE(file.read()->machine("m2"));
    EXPECT_EQ(remove_machine(file, keychain, "m2")->name, "Lab");
    EXPECT_EQ(keychain.item("m2"), std::nullopt);
    EXPECT_FALSE(file.read()->machine("m2"));
}

// Each step changes one condition: nothing installed, nothing new to trust, no item to share, then
// an item with a new program y. Just the last one counts a machine as updated, and m2's list grows
// from x to x and y.
TEST_F(CredentialsFixture, ShareAll) {
    EXPECT_EQ(share_all(file, keychain).value(), 0u); // nothing installed
    EXPECT_EQ(keychain.reads(), 0u);
    keychain.set_installed({"x"});
    EXPECT_EQ(share_all(file, keychain).value(), 0u); // m2 already trusts everything installed
    EXPECT_EQ(keychain.reads(), 0u);
    keychain.set_installed({"x", "y"});
    EXPECT_EQ(share_all(file, keychain).value(), 0u); // flagged machine without an item is skipped
    keychain.put_raw("m2", "p");
    EXPECT_EQ(share_all(file, keychain).value(), 1u);
    EXPECT_EQ(machine("m2").password_trusts, (std::vector<std::string>{"x", "y"}));
}

} // namespace
} // namespace run::credentials
