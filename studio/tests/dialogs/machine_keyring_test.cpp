// The Machine page against the real Secret Service: gnome-keyring on a private session bus, read back with
// secret-tool.

#include <studio/app/settings/machine/machine_settings.hpp>

#include "../../../run/tests/child_process.hpp"
#include "../../../run/tests/support.hpp"

#include <run/credentials/system_keychain.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace studio::app::machine_settings {
namespace {

using run::testing::Child;
using run::testing::read_all;
using run::testing::TempDir;

// RealSecretService hands this variable's name to the session helper. When it is absent the inner
// test skips itself, so a plain run of the whole test program does not start a keyring.
const char* scratch_folder() {
    return std::getenv("TAMLORE_MACHINE_PAGE_SCRATCH");
}

// The letter outside ASCII, the spaces and the quotes make the round trip strict: lookup compares
// equal only if no step re-encodes, splits or escapes the text. The searches for leaks use just
// the first word, which JSON escaping of the quotes would not alter.
constexpr const char* secret = "pässword 42 \"quoted\"";

// What secret-tool finds for a machine: its exit status and the password it printed.
std::pair<int, std::string> lookup(const std::filesystem::path& scratch, const std::string& id) {
    const auto out = scratch / "lookup.out";
    Child child({"secret-tool", "lookup", "service", std::string(::run::credentials::password_service), "account", id},
                {"LC_ALL=C"}, {"", out.string()});
    // Braced initialisers are evaluated left to right, so the wait is over before the output file
    // is read. A wait that yields no exit status counts as -1, which cannot pass for a successful
    // look-up.
    return {child.wait(std::chrono::seconds(20)).value_or(-1), read_all(out)};
}

TEST(MachinePageKeyringInner, PasswordsLiveOnlyInTheSecretService) {
    if (scratch_folder() == nullptr)
        GTEST_SKIP() << "runs only inside the private session bus of MachinePageKeyring.RealSecretService";
    const std::filesystem::path scratch = scratch_folder();
    // The temporary stream closes at the end of this statement, so the password is in the file
    // before the daemon reads it as its input.
    std::ofstream(scratch / "unlock") << "unlock-password";
    Child daemon({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, {},
                 {(scratch / "unlock").string(), "/dev/null"});
    ASSERT_EQ(daemon.wait(std::chrono::seconds(20)), 0);

    ::run::setup::SetupFile file(scratch / "shared/config.json");
    ::run::credentials::SystemKeychain keychain;
    dialogs::SettingsModal modal;
    // As the studio does: the page takes the action, its job runs it, the page takes the answer.
    auto act = [&](Action action) {
        // An action for which edit returns no request, such as typed text, ends there. Otherwise
        // the job runs in place and its answer is taken before act returns, so each step below
        // sees the finished state of the one before.
        if (auto request = edit(modal.machines, action))
            take_result(modal, *request, carry_out(file, keychain, *request));
    };

    act(AddKindChosen{"C64 Ultimate"});
    act(AddNameEdited{"Desk"});
    act(AddAddressEdited{"c64u.lan"});
    act(AddMachine{});
    ASSERT_EQ(modal.machines.message, "machine “Desk” added to shared setup");
    ASSERT_EQ(modal.machines.drafts.size(), 1u);
    EXPECT_TRUE(modal.machines.add_name.empty());
    const std::string id = modal.machines.drafts[0].machine.id;

    act(PasswordEdited{id, secret});
    act(SetPassword{id});
    EXPECT_EQ(modal.machines.message, "keychain password set for “Desk”");
    EXPECT_TRUE(modal.machines.drafts[0].new_password.empty());
    EXPECT_EQ(lookup(scratch, id), (std::pair<int, std::string>{0, secret}));
    const std::string stored = read_all(scratch / "shared/config.json");
    EXPECT_NE(stored.find("\"has_password\": true"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("pässword"), std::string::npos);

    act(ClearPassword{id});
    EXPECT_EQ(modal.machines.message, "keychain password cleared for “Desk”");
    EXPECT_NE(lookup(scratch, id).first, 0);

    // The successful SetPassword emptied the draft's text and nothing has been typed since, so
    // this one has nothing to store and is refused.
    act(SetPassword{id});
    EXPECT_EQ(modal.machines.message, "no new password entered for “Desk”");
    // The password is stored again so that the removal has a keychain entry to delete; without it
    // the look-up after ConfirmRemove would fail whatever the removal did.
    act(PasswordEdited{id, secret});
    act(SetPassword{id});
    act(RequestRemove{id});
    ASSERT_TRUE(modal.machines.pending_removal);
    act(ConfirmRemove{});
    EXPECT_EQ(modal.machines.message, "machine “Desk” and its keychain password removed from shared setup");
    EXPECT_NE(lookup(scratch, id).first, 0);
    EXPECT_TRUE(file.read()->machines().empty());
    EXPECT_TRUE(modal.machines.drafts.empty());

    // Another program changes the machine after Remove… was pressed: nothing is removed.
    act(AddNameEdited{"Attic"});
    act(AddAddressEdited{"10.0.0.9"});
    act(AddMachine{});
    const std::string attic = modal.machines.drafts.at(0).machine.id;
    act(PasswordEdited{attic, secret});
    act(SetPassword{attic});
    act(RequestRemove{attic});
    ASSERT_TRUE(file.update([&](::run::setup::Setup& s) { return s.set_address(attic, std::string("10.0.0.10")); }));
    act(ConfirmRemove{});
    EXPECT_EQ(modal.machines.message, "machine “Attic” changed in shared setup — review Remove again");
    EXPECT_TRUE(modal.machines.pending_removal);
    EXPECT_EQ(file.read()->machines().size(), 1u);
    EXPECT_EQ(lookup(scratch, attic), (std::pair<int, std::string>{0, secret}));
}

TEST(MachinePageKeyring, RealSecretService) {
    TempDir dir;
    const auto printed = dir / "printed.txt";
    Child session =
        run::testing::in_private_session(dir.path(), "MachinePageKeyringInner.PasswordsLiveOnlyInTheSecretService",
                                         "TAMLORE_MACHINE_PAGE_SCRATCH", printed.string());
    ASSERT_TRUE(session.started());
    EXPECT_EQ(session.wait(std::chrono::seconds(90)), 0) << read_all(printed);
    // An exit status of 0 is not enough: googletest also returns 0 when the inner test was skipped
    // or the filter matched nothing. Only a test that really ran and passed gives this line.
    EXPECT_NE(read_all(printed).find("[  PASSED  ] 1 test"), std::string::npos) << read_all(printed);
    EXPECT_EQ(read_all(printed).find("pässword"), std::string::npos) << "no password in any output";
}

} // namespace
} // namespace studio::app::machine_settings
