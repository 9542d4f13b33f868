/*
 * Checks how the shared set-up file of machines reaches the connection cards and changes through
 * them, with each case working on a file in its own temporary folder. refresh_setup copies the
 * file into a MachinesState. Saves and removals run in two halves: a job that touches the file
 * and, for removals, the keychain, then an apply step that puts the outcome into the state and the
 * notices. When the apply step returns true, the caller has to refresh, because the state's lists
 * do not follow the file by themselves. The last two tests work as a pair, one starting the other
 * inside a private session bus.
 */
#include "child_process.hpp"
#include "emulators_support.hpp"
#include "test_support.hpp"

#include <file_manager/app/machines/machines.hpp>
#include <file_manager/app/machines/machines_removal.hpp>

#include <run/credentials/credentials.hpp>
#include <run/credentials/memory_keychain.hpp>
#include <run/credentials/system_keychain.hpp>

#include <test_support/lock_holder.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace file_manager::machines {
namespace {

using disk::cbm::testing::TempFolder;
using run::setup::Kind;
using run::setup::Setup;
using run::setup::SetupError;
using run::setup::SetupFile;
using run::testing::Child;

// Keeps the notices in the order they were sent, so back() is the latest one. The sink captures
// this, so a Collected must stay in place and outlive every sink taken from it.
struct Collected {
    std::vector<Notice> notices;
    Notify sink() {
        return [this](Notice n) { notices.push_back(std::move(n)); };
    }
};

// Builds the set-up file through the same locked update every tool of the family uses.
void change(const SetupFile& file, const std::function<void(Setup&)>& edit) {
    // The edit returns nothing, so the wrapper reports success whatever the edit did. An ASSERT
    // that fails inside an edit leaves only that edit, and the update still goes on.
    auto done = file.update([&](Setup& setup) -> std::expected<void, SetupError> {
        edit(setup);
        return {};
    });
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on with its next statement.
    ASSERT_TRUE(done) << done.error().message();
}

// Returns the new machine's id, or an empty string after a recorded failure. It uses EXPECT
// because ASSERT needs a function that returns void.
std::string add(Setup& setup, Kind kind, const char* name, std::optional<std::string> address) {
    auto id = setup.add_machine(kind, name, address);
    EXPECT_TRUE(id) << (id ? "" : id.error().message());
    return id.value_or("");
}

// Reads the bytes unchanged, so two results can be compared to show that a file was not touched. A
// file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A file that is replaced by renaming a new one over it gets another inode, so equal numbers
// before and after a call show that no such replacement took place.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat metadata {};
    ::stat(path.c_str(), &metadata);
    return metadata.st_ino;
}

// What Python's json module reads from the set-up file: the machines as "kind name address" lines.
std::string python_machines(const std::filesystem::path& path) {
    TempFolder scratch;
    // A second JSON reader checks the file here, so a mistake shared by the set-up's own writer
    // and parser would still show. A machine without an address prints as "None".
    const std::string program =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "print(';'.join(m['kind']+' '+m['name']+' '+str(m.get('address')) for m in d['machines']))\n";
    auto out = disk::cbm::testing::run_tool({"python3", "-c", program, path.string()}, scratch.path());
    EXPECT_EQ(out.exit_code, 0) << out.output;
    // Python's print ends the line, and that newline has to go before the text can equal an
    // expected value.
    while (!out.output.empty() && out.output.back() == '\n')
        out.output.pop_back();
    return out.output;
}

// Fills a set-up with one machine of each kind plus tools and a drawer, then follows those values
// into the state.
TEST(MachinesSnapshot, RefreshReadsMachinesDefaultsAndTools) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    // With PATH empty, a tool installed on the host cannot be found there and take the place of
    // the paths stored below.
    test_support::EnvironmentVariable no_path("PATH", "");
    std::string apollo;
    change(file, [&](run::setup::Setup& s) {
        add(s, Kind::Apollo, "Vampire", "10.0.0.9");
        add(s, Kind::C64u, "Bench", "c64u.local");
        add(s, Kind::Mega65, "Desk", "10.0.0.65");
        // There is only one Apollo machine, so the default of that kind is Vampire, and its drawer
        // is the one the state must show later.
        apollo = s.default_machine(Kind::Apollo)->id;
        ASSERT_TRUE(s.set_drawer(apollo, "Work:Code"));
        s.set_managed("mega65-etherload", "ftp", "/opt/m65/mega65_ftp");
        s.set_tool("mega65-etherload", "program", "/opt/m65/etherload");
    });

    MachinesState state;
    // A message left from an earlier failed read; the successful refresh has to clear it.
    state.setup_problem = "old";
    refresh_setup(state, file);
    ASSERT_EQ(state.machines.size(), 3u);
    EXPECT_EQ(state.machines[0].name, "Vampire");
    // The machines keep the order in which they were added, Vampire first, but the defaults come
    // out as c64u, mega65, apollo. The lookup dereferences what find returns, so it relies on
    // every default id being present in the machine list.
    std::vector<std::string> kinds;
    for (const auto& id : state.default_machines)
        kinds.emplace_back(
            run::setup::identifier(std::ranges::find(state.machines, id, &run::setup::Machine::id)->kind));
    EXPECT_EQ(kinds, (std::vector<std::string>{"c64u", "mega65", "apollo"}));
    EXPECT_EQ(state.setup_problem, std::nullopt);
    EXPECT_EQ(state.mega65_tool, "/opt/m65/mega65_ftp");
    EXPECT_EQ(state.mega65_address, "10.0.0.65");
    // A stored program path fills both the saved value and the input field. The next test shows
    // the two differing when nothing is stored.
    EXPECT_EQ(state.etherload_saved, "/opt/m65/etherload");
    EXPECT_EQ(state.etherload_input, "/opt/m65/etherload");
    EXPECT_EQ(state.drawer_saved, "Work:Code");
    EXPECT_EQ(state.drawer_input, "Work:Code");

    // An unreadable set-up empties the lists, says why and leaves the fields alone.
    test_support::write_file(folder / "config.json", "{ \"machines\": [");
    // Stands for text the user is still typing; a refresh that fails must not overwrite it.
    state.ultimate_host = "typed";
    refresh_setup(state, file);
    EXPECT_TRUE(state.machines.empty());
    EXPECT_TRUE(state.default_machines.empty());
    ASSERT_TRUE(state.setup_problem.has_value());
    EXPECT_NE(state.setup_problem->find("cannot be read"), std::string::npos);
    EXPECT_EQ(state.mega65_tool, "/opt/m65/mega65_ftp");
    EXPECT_EQ(state.ultimate_host, "typed");
}

TEST(MachinesSnapshot, Mega65ToolsDefaultToPathThenUsrLocalBin) {
    TempFolder folder;
    test_support::stand_in_program(folder / "bin" / "mega65_ftp");
    test_support::EnvironmentVariable path("PATH", (folder / "bin").c_str());
    MachinesState state;
    // The set-up file does not exist here, and the refresh still fills in the suggested paths.
    refresh_setup(state, SetupFile(folder / "none.json"));
    EXPECT_EQ(state.mega65_tool, (folder / "bin" / "mega65_ftp").string());
    EXPECT_EQ(state.etherload_saved, "");
    // The host may or may not have etherload installed, so the expected value is worked out from
    // the disk. The suggestion appears only in the input field and does not count as saved.
    EXPECT_EQ(state.etherload_input,
              std::filesystem::exists("/usr/local/bin/etherload") ? "/usr/local/bin/etherload" : "");
}

// Each call adds a reason to refuse, and the reported text shows which check came first: the
// unreadable configuration, then the failed migration, then the set-up file itself.
TEST(MachinesGuard, RefusalsInOrder) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    MachinesState state;
    // A set-up file that does not exist yet is no obstacle, so a first machine can be saved. An
    // allowed save leaves the status empty.
    EXPECT_TRUE(may_save_machine(state, SaveGuard{folder / "fm.json", std::nullopt, std::nullopt}, file));
    EXPECT_EQ(state.retro_status, std::nullopt);

    // Both problems are set, but the text below speaks only of the read error, which shows that it
    // is checked before the migration message "m".
    EXPECT_FALSE(may_save_machine(state, SaveGuard{"/home/u/fm.json", "expected value at line 1 column 1", "m"}, file));
    const std::string text =
        "Could not read '/home/u/fm.json': expected value at line 1 column 1. Legacy connections were left in place.";
    EXPECT_EQ(state.setup_problem, text);
    EXPECT_EQ(state.retro_status, (Notice{text, NoticeTone::Failure}));

    EXPECT_FALSE(may_save_machine(state, SaveGuard{"/x", std::nullopt, "the migration failed"}, file));
    EXPECT_EQ(state.setup_problem, "the migration failed");

    // Unlike the absent file at the start, a file that exists but does not parse blocks the save,
    // so its contents are not written over.
    test_support::write_file(folder / "config.json", "[");
    EXPECT_FALSE(may_save_machine(state, SaveGuard{"/x", std::nullopt, std::nullopt}, file));
    EXPECT_NE(state.retro_status->text.find("cannot be read"), std::string::npos);
}

// Saving a machine after a connection looks for one of the same kind and address first, and adds a
// new one only if there is none.
TEST(MachinesSave, AdoptsOnceAndWritesOnlyChanges) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    MachinesState state;
    Collected collected;

    auto saved = save_machine_job(file, Kind::C64u, std::string("C64U.local"), "Bench", std::nullopt);
    EXPECT_TRUE(apply_save(state, SaveOutcome{SaveOutcome::Attempted{saved}}, collected.sink()))
        << "the list is read again after a save";
    ASSERT_TRUE(saved);
    // The next save differs from the first in letter case and in name. The address still matches,
    // so the machine keeps the name "Bench" and the file keeps its inode.
    const ino_t first = inode_of(file.path());
    saved = save_machine_job(file, Kind::C64u, std::string("c64u.LOCAL"), "Other name", std::nullopt);
    ASSERT_TRUE(saved);
    EXPECT_EQ(inode_of(file.path()), first); // nothing changed, nothing written

    ASSERT_TRUE(
        save_machine_job(file, Kind::Mega65, std::string("10.0.0.65"), "MEGA65", std::string("/opt/mega65_ftp")));
    ASSERT_TRUE(save_machine_job(file, Kind::Mega65, std::string("10.0.0.66"), "MEGA65", std::nullopt));
    ASSERT_TRUE(save_machine_job(file, Kind::Mega65, std::string("10.0.0.65"), "MEGA65", std::nullopt));
    EXPECT_EQ(python_machines(file.path()), "c64u Bench C64U.local;mega65 MEGA65 10.0.0.65;mega65 MEGA65 2 10.0.0.66");
    refresh_setup(state, file);
    EXPECT_EQ(state.machines.size(), 3u);
    // The later saves passed no tool path, and that leaves the stored one in place instead of
    // clearing it.
    EXPECT_EQ(state.mega65_tool, "/opt/mega65_ftp");
    EXPECT_TRUE(collected.notices.empty());
}

// Holds the set-up's lock with util-linux flock until the child is ended, and returns once it holds it.
::test_support::LockHolder hold_lock(const std::filesystem::path& setup_path) {
    ::test_support::LockHolder holder(setup_path.string() + ".lock");
    // This function returns the holder, so it can only EXPECT; the calling test asserts started()
    // before it relies on the lock.
    EXPECT_TRUE(holder.wait_held()) << holder.start_error();
    return holder;
}

// A save that cannot get the lock has to end in a message, with the file exactly as it was before.
TEST(MachinesSave, ALockHeldElsewhereIsAWriteFailureOnTheCard) {
    TempFolder folder;
    SetupFile file(folder / "config.json");
    // The machine is added before the lock is taken, because this update needs the same lock and
    // would otherwise be held up too.
    change(file, [](run::setup::Setup& s) { add(s, Kind::C64u, "Bench", "c64u.local"); });
    const std::string before = slurp(file.path());
    // Shortens the wait to 200 ms, so that the save gives up by itself and its own error is what
    // comes back.
    file.set_lock_wait(std::chrono::milliseconds(200));
    auto holder = hold_lock(file.path());
    ASSERT_TRUE(holder.started());

    MachinesState state;
    Collected collected;
    // The set-up's own wait for the lock ends well within the job's limit.
    const auto outcome =
        bounded_save(file, MachineToSave{Kind::Apollo, std::string("10.0.0.9"), "", std::nullopt}, removal_limit);
    // This has to be Attempted before the next line, as std::get throws for any other alternative.
    // Attempted carries the result of the save itself.
    ASSERT_TRUE(std::holds_alternative<SaveOutcome::Attempted>(outcome.value));
    const auto& saved = std::get<SaveOutcome::Attempted>(outcome.value).result;
    ASSERT_FALSE(saved);
    const std::string text = saved.error().message();
    EXPECT_TRUE(text.starts_with("could not write the setup file ")) << text;
    EXPECT_TRUE(apply_save(state, outcome, collected.sink())) << "the list is read again whatever happened";
    // The same text goes two ways: it stays on the card as retro_status and is sent once as a
    // notice.
    EXPECT_EQ(state.retro_status, (Notice{text, NoticeTone::Failure}));
    EXPECT_EQ(collected.notices, std::vector<Notice>{(Notice{text, NoticeTone::Failure})});
    // The holder is still in scope here, so this also shows that reading the set-up does not wait
    // for the lock that writers take.
    refresh_setup(state, file);
    EXPECT_EQ(state.machines.size(), 1u);
    EXPECT_EQ(slurp(file.path()), before);
}

// Shows what is saved when form fields are blank. Without a typed name a C64 Ultimate is named
// after its host, here c64u.local, and a MEGA65 is called "MEGA65".
TEST(MachinesSave, ArgumentsAfterAConnection) {
    MachinesState state;
    RetroTarget target{"ultimate:c64u.local", "c64u.local", "C64 Ultimate 3.11", {}};
    EXPECT_EQ(machine_to_save(state, Kind::C64u, target),
              (MachineToSave{Kind::C64u, "c64u.local", "c64u.local", std::nullopt}));
    state.ultimate_name = "  Bench ";
    // A typed name is handed on with its spaces; nothing is trimmed at this step.
    EXPECT_EQ(machine_to_save(state, Kind::C64u, target).name, "  Bench ");
    // A blank address becomes no address, which stands for a machine found by discovery, and the
    // tool path loses its outer spaces. The ultimate_name set above has no effect on a MEGA65.
    state.mega65_address = "  ";
    state.mega65_tool = " /opt/mega65_ftp ";
    EXPECT_EQ(machine_to_save(state, Kind::Mega65, target),
              (MachineToSave{Kind::Mega65, std::nullopt, "MEGA65", "/opt/mega65_ftp"}));
}

// A target id is a prefix for the kind followed by the address, so both parts must agree before a
// stored machine counts as connected.
TEST(MachinesTargets, MatchByPrefixAndAddressWithoutCase) {
    MachinesState state;
    add_retro_target(state, RetroTarget{"ultimate:C64U.LOCAL", "C64U.LOCAL", "U", {}});
    add_retro_target(state, RetroTarget{"mega65:discovered", "MEGA65 SD card", "MEGA65 SD card", {}});
    add_retro_target(state, RetroTarget{"apollo:10.0.0.9", "10.0.0.9", "ApolloExplorer 1.2.3", {}});
    const auto machine = [](Kind kind, std::optional<std::string> address) {
        return run::setup::Machine{"id", "n", kind, std::move(address), std::nullopt, false, {}};
    };
    EXPECT_EQ(machine_target(state, machine(Kind::C64u, "c64u.local"))->id, "ultimate:C64U.LOCAL");
    // Without an address a MEGA65 matches the discovered target. The next line shows that a C64
    // Ultimate without an address matches nothing.
    EXPECT_EQ(machine_target(state, machine(Kind::Mega65, std::nullopt))->id, "mega65:discovered");
    EXPECT_EQ(machine_target(state, machine(Kind::C64u, std::nullopt)), std::nullopt);
    // The address belongs to a connected target, but under the ultimate prefix, so an Apollo
    // machine does not match it.
    EXPECT_EQ(machine_target(state, machine(Kind::Apollo, "c64u.local")), std::nullopt);
    EXPECT_EQ(machine_target(state, machine(Kind::Apollo, "10.0.0.9"))->label, "ApolloExplorer 1.2.3");

    // Adding an id that is already there replaces the old target and puts the new one last: the
    // count stays at 3 and back() has the label "again".
    add_retro_target(state, RetroTarget{"ultimate:C64U.LOCAL", "C64U.LOCAL", "again", {}});
    ASSERT_EQ(state.retro_targets.size(), 3u);
    EXPECT_EQ(state.retro_targets.back().label, "again");
    // Removal hands back the target it took out, so the caller can still use it; a second removal
    // of the same id gives nullopt.
    EXPECT_EQ(remove_retro_target(state, "mega65:discovered")->host, "MEGA65 SD card");
    EXPECT_EQ(remove_retro_target(state, "mega65:discovered"), std::nullopt);
    EXPECT_EQ(state.retro_targets.size(), 2u);

    EXPECT_EQ(mega65_address_setting("   "), std::nullopt);
    EXPECT_EQ(mega65_address_setting(" 10.0.0.65\t"), "10.0.0.65");
}

// connect_machine reads the set-up itself, so the state needs no refresh before it. The answer is
// BrowseTarget for a connected machine, ConnectFirst with the form filled in for one that is not,
// and monostate after a failure.
TEST(MachinesConnect, BrowseAConnectedMachineElseFillTheForm) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    test_support::EnvironmentVariable no_path("PATH", "");
    std::string ultimate, mega65;
    change(file, [&](run::setup::Setup& s) {
        ultimate = add(s, Kind::C64u, "Bench", "c64u.local");
        mega65 = add(s, Kind::Mega65, "Desk", std::nullopt);
        // Here the ftp path is stored with set_tool, while the snapshot test used set_managed;
        // either one ends up in mega65_tool.
        s.set_tool("mega65-etherload", "ftp", "/opt/mega65_ftp");
    });
    MachinesState state;
    auto decision = connect_machine(state, file, ultimate);
    ASSERT_TRUE(std::holds_alternative<ConnectFirst>(decision));
    EXPECT_EQ(std::get<ConnectFirst>(decision).kind, Kind::C64u);
    EXPECT_EQ(state.ultimate_host, "c64u.local");

    decision = connect_machine(state, file, mega65);
    EXPECT_EQ(std::get<ConnectFirst>(decision).kind, Kind::Mega65);
    EXPECT_EQ(state.mega65_address, "");
    EXPECT_EQ(state.mega65_tool, "/opt/mega65_ftp");
    // Turns the filled form into the arguments for a connection and marks the state as connecting.
    // The empty address field becomes nullopt, which asks for discovery.
    const auto start = start_mega65(state);
    EXPECT_TRUE(state.retro_connecting);
    EXPECT_EQ(start.tool_path, "/opt/mega65_ftp");
    EXPECT_EQ(start.address, std::nullopt);

    Location root;
    root.display_path = "/";
    // Once a target with the matching id exists, the same call for the same machine answers with
    // that target's root instead of filling the form.
    add_retro_target(state, RetroTarget{"ultimate:c64u.local", "c64u.local", "U", root});
    decision = connect_machine(state, file, ultimate);
    ASSERT_TRUE(std::holds_alternative<BrowseTarget>(decision));
    EXPECT_EQ(std::get<BrowseTarget>(decision).root, root);

    // An unknown id and an unreadable file both give monostate, and the reason is found only in
    // retro_status.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(connect_machine(state, file, "nope")));
    EXPECT_EQ(state.retro_status, (Notice{"the setup file has no machine with id nope", NoticeTone::Failure}));
    test_support::write_file(file.path(), "{");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(connect_machine(state, file, ultimate)));
    EXPECT_NE(state.retro_status->text.find("cannot be read"), std::string::npos);
}

// A guard with neither problem set, so the removals below are not refused because of the
// configuration or the migration.
const SaveGuard writable{"/home/u/.config/tamlore-file-manager/config.json", std::nullopt, std::nullopt};

// The removal keeps the machine as the user saw it and compares it with the file when the job
// runs. A difference stops the removal and shows the current machine, which then needs a new
// confirmation.
TEST(MachinesRemoval, AMachineChangedElsewhereIsShownAgainAndNotRemoved) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    std::string id;
    change(file, [&](run::setup::Setup& s) { id = add(s, Kind::C64u, "Bench", "c64u.local"); });
    auto keychain = std::make_shared<run::credentials::MemoryKeychain>();
    MachinesState state;
    Collected collected;

    request_remove_machine(state, writable, file, "missing", collected.sink());
    EXPECT_EQ(collected.notices.back(), (Notice{"the setup file has no machine with id missing", NoticeTone::Failure}));
    request_remove_machine(state, writable, file, id, collected.sink());
    ASSERT_TRUE(state.removing_machine.has_value());

    // Renames the machine between the request and the confirmation, as another tool could.
    // begin_removal gets no file, so it still hands out the old copy, and only the job notices the
    // change.
    change(file, [&](run::setup::Setup& s) { ASSERT_TRUE(s.rename_machine(id, "Renamed")); });
    auto pending = begin_removal(state, writable);
    ASSERT_TRUE(pending.has_value());
    if (apply_removal(state, bounded_removal(file, keychain, *pending, removal_limit), collected.sink()))
        refresh_setup(state, file);
    EXPECT_EQ(collected.notices.back(),
              (Notice{"The shared machine changed. Review the removal again.", NoticeTone::Attention}));
    // The pending machine is now the renamed one, so the second round below compares equal and
    // goes through.
    EXPECT_EQ(state.removing_machine->name, "Renamed");
    EXPECT_TRUE(file.read()->machine(id).has_value());

    pending = begin_removal(state, writable);
    if (apply_removal(state, bounded_removal(file, keychain, *pending, removal_limit), collected.sink()))
        refresh_setup(state, file);
    EXPECT_EQ(collected.notices.back(), (Notice{"Removed shared machine 'Renamed'.", NoticeTone::Neutral}));
    EXPECT_EQ(state.removing_machine, std::nullopt);
    EXPECT_FALSE(file.read()->machine(id).has_value());
    EXPECT_TRUE(state.machines.empty());

    // Nothing pending, or a guard that refuses: the confirmation does nothing.
    EXPECT_EQ(begin_removal(state, writable), std::nullopt);
    // Sets the pending machine directly, so the missing result can only come from the guard. The
    // refusal leaves the request pending.
    state.removing_machine = run::setup::Machine{id, "x", Kind::C64u, {}, {}, false, {}};
    EXPECT_EQ(begin_removal(state, SaveGuard{"/c", "bad", std::nullopt}), std::nullopt);
    EXPECT_TRUE(state.removing_machine.has_value());
}

// The password and the machine's entry must go together: if the keychain refuses, the entry stays
// as well, so the password keeps a machine it belongs to.
TEST(MachinesRemoval, AKeychainRefusalRemovesNothing) {
    TempFolder folder;
    const SetupFile file(folder / "config.json");
    auto keychain = std::make_shared<run::credentials::MemoryKeychain>();
    std::string id;
    change(file, [&](run::setup::Setup& s) { id = add(s, Kind::Apollo, "Vampire", "10.0.0.9"); });
    ASSERT_TRUE(run::credentials::set_password(file, *keychain, id, std::string("secret")));
    MachinesState state;
    Collected collected;
    request_remove_machine(state, writable, file, id, collected.sink());
    // Makes the next Remove on this keychain fail. The text ends in two dots to show that they are
    // dropped before it is put in brackets in the notice.
    keychain->fail_next(run::credentials::MemoryKeychain::Operation::Remove, "the user dismissed the prompt..");
    auto pending = begin_removal(state, writable);
    ASSERT_TRUE(pending.has_value());
    if (apply_removal(state, removal_job(file, *keychain, *pending), collected.sink()))
        refresh_setup(state, file);
    EXPECT_EQ(collected.notices.back().text,
              "Nothing was removed: the system keychain would not let File Manager delete the password of "
              "\u201CVampire\u201D (the user dismissed the prompt). Corvana set it, so remove the machine there: "
              "Settings \u25B8 Machine.");
    // The request ends here, unlike after a change made elsewhere, where the machine stays pending
    // for another look.
    EXPECT_EQ(state.removing_machine, std::nullopt);
    EXPECT_EQ(state.machines.size(), 1u);
    EXPECT_EQ(keychain->item(id), "secret");
}

// Null in an ordinary run. The code below builds strings from the result, so the null check in the
// inner test has to come first.
const char* keyring_scratch() {
    return std::getenv("TAMLORE_FM_KEYRING_SCRATCH");
}

// Asks the keyring through a separate program, not through the class under test. The result is its
// exit code, 0 for a password found, or -1 if the wait gives no code within 20 seconds; the
// printed password goes to a file in the scratch folder.
int secret_lookup(const std::string& id) {
    const auto out = std::string(keyring_scratch()) + "/lookup.out";
    Child tool({"secret-tool", "lookup", "service", std::string(run::credentials::password_service), "account", id}, {},
               {"", out});
    return tool.wait(std::chrono::seconds(20)).value_or(-1);
}

// Runs inside a private session bus with an unlocked gnome-keyring, started by the test below.
TEST(MachinesKeyringInner, RemovalDeletesThePassword) {
    if (keyring_scratch() == nullptr)
        GTEST_SKIP() << "runs only inside the private session bus of MachinesKeyring.RemovalDeletesThePassword";
    const auto unlock = std::string(keyring_scratch()) + "/unlock";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the daemon reads the password from it as standard input.
    std::ofstream(unlock) << "unlock-password";
    Child daemon({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, {}, {unlock, "/dev/null"});
    // The keyring has to be unlocked before the first password is stored, so the test goes no
    // further until the started command has ended with 0.
    ASSERT_EQ(daemon.wait(std::chrono::seconds(20)), 0);

    const SetupFile file(std::filesystem::path(keyring_scratch()) / "setup" / "config.json");
    std::string id;
    change(file, [&](run::setup::Setup& s) { id = add(s, Kind::C64u, "Bench", "c64u.local"); });
    auto keychain = std::make_shared<run::credentials::SystemKeychain>();
    ASSERT_TRUE(run::credentials::set_password(file, *keychain, id, std::string("pässwörd")));
    // Proves that the password is really there. Without this check the lookup after the removal
    // could fail simply because nothing had been stored.
    ASSERT_EQ(secret_lookup(id), 0);

    MachinesState state;
    Collected collected;
    request_remove_machine(state, writable, file, id, collected.sink());
    auto pending = begin_removal(state, writable);
    ASSERT_TRUE(pending.has_value());
    if (apply_removal(state, bounded_removal(file, keychain, *pending, removal_limit), collected.sink()))
        refresh_setup(state, file);
    EXPECT_EQ(collected.notices.back(), (Notice{"Removed shared machine 'Bench'.", NoticeTone::Neutral}));
    EXPECT_EQ(secret_lookup(id), 1); // secret-tool finds nothing
    EXPECT_FALSE(file.read()->machine(id).has_value());
}

// Runs this same test program again under dbus-run-session, limited to the inner test, so the
// user's own keyring and session bus are not used.
TEST(MachinesKeyring, RemovalDeletesThePassword) {
    TempFolder dir;
    for (const char* sub : {"home", "data", "config", "runtime"})
        std::filesystem::create_directories(dir / sub);
    // The runtime directory must belong to its user alone, with mode 0700, as the XDG base
    // directory rules require.
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    // The scratch variable is what switches the inner test on. Without it that test would skip,
    // and a skipped run also exits with 0. The home and XDG folders keep the keyring's files
    // inside the temporary folder.
    Child session({"dbus-run-session", "--", run::testing::self_executable(),
                   "--gtest_filter=MachinesKeyringInner.RemovalDeletesThePassword"},
                  {"TAMLORE_FM_KEYRING_SCRATCH=" + dir.path().string(), "HOME=" + (dir / "home").string(),
                   "XDG_DATA_HOME=" + (dir / "data").string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                   "XDG_RUNTIME_DIR=" + (dir / "runtime").string()});
    ASSERT_TRUE(session.started());
    // The exit code is all that comes back from the inner run: 0 means that its checks passed, and
    // a run longer than 60 seconds gives no value and fails here.
    EXPECT_EQ(session.wait(std::chrono::seconds(60)), 0);
}

} // namespace
} // namespace file_manager::machines
