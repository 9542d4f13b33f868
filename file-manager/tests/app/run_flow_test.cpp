// The run flow through the application: a file's head decides the run, prompts are answered by
// messages, and every run ends as a plan handed to the host (or one notice). No emulator is ever
// started here: the set-up names stand-in programs and the tests read the plans' argv.
#include "app_harness.hpp"
#include "emulators_support.hpp"
#include "held_keychain.hpp"

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/run/machine.hpp>

#include <run/credentials/credentials.hpp>
#include <run/setup/setup_file.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentVariable;
using test_support::NoEmulatorEnvironment;
using test_support::stand_in_program;
using test_support::write_file;
using testing::AppHarness;
using testing::notice_texts;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view dash = "\u2014";

// Feeds the application a file's first bytes as a message, answers its prompts, and reads the
// outcome from the requests to the host, the notices and the open card. Requests and notices pile
// up during a test, so counts include earlier steps unless a test clears them.
class RunFlow : public ::testing::Test {
  protected:
    RunFlow() {
        // A keychain held in memory replaces the application's own before the first task runs, so
        // these tests do not depend on the system's keychain.
        app().keychain = std::make_shared<::run::credentials::MemoryKeychain>();
        harness.run(std::move(harness.first_task));
    }
    App& app() { return harness.app(); }
    fs::path file(std::string name, const Bytes& bytes) {
        const fs::path path = harness.left_folder() / name;
        write_file(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Writes the shared set-up the run reads.
    void set_up(const std::function<void(::run::setup::Setup&)>& change) {
        ::run::setup::Setup setup;
        // Each call starts from an empty set-up and writes the result over the shared file, so a
        // second call replaces the first one's tools and machines instead of adding to them.
        change(setup);
        write_file(app().setup_file.path(), setup.to_json());
    }
    // The machine is also made the default, which is the one a run on the machine picks when the
    // file names none.
    void with_c64_ultimate(const std::string& address) {
        set_up([&](::run::setup::Setup& setup) {
            auto id = setup.add_machine(::run::setup::Kind::C64u, "Bench", address);
            ASSERT_TRUE(id);
            ASSERT_TRUE(setup.set_default(*id));
        });
    }
    fs::path fake_vice() { return stand_in_program(harness.root.path() / "bin" / "fake-x64sc"); }
    // Sends the message that follows the reading of a head, as if that reading had just ended.
    // Without a head the whole file is passed, which suits programs of a few bytes; disk images
    // may pass a short one.
    void run_head(const fs::path& path, OpenMode mode, Bytes head = {}) {
        if (head.empty()) {
            std::ifstream in(path, std::ios::binary);
            head.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        harness.send(msg::Run{run_msg::HeadRead{path.filename().string(), std::pair{path, head}, mode, {}}});
    }
    void answer(RunMessage message) { harness.send(msg::Run{std::move(message)}); }

    // Gathers the run plans among the requests, in the order they were handed over, and skips
    // requests of other kinds.
    std::vector<host::RunPlan> plans() const {
        std::vector<host::RunPlan> out;
        for (const auto& request : harness.requests)
            if (const auto* plan = std::get_if<host::RunPlan>(&request))
                out.push_back(*plan);
        return out;
    }
    // Gives null for a plan that deploys to a machine. The pointer leads into the request, so the
    // request must outlive it.
    static const ::run::ProcessPlan* process_of(const host::RunPlan& request) {
        const auto* process = std::get_if<::run::RunPlan::Process>(&request.plan.value);
        return process ? &process->process : nullptr;
    }
    // Gives null when no prompt is open or when it is of another kind. The pointer leads into the
    // application's state, so ask again after a message that may replace or close the prompt.
    template <class Prompt> const Prompt* prompt() {
        return app().run.prompt ? std::get_if<Prompt>(&*app().run.prompt) : nullptr;
    }

    // Members are built in this order and destroyed in reverse, so both changes to the environment
    // are in place before the harness builds the application and last until it is gone.
    NoEmulatorEnvironment no_emulator_environment;
    EnvironmentVariable home{"HOME", nullptr};
    AppHarness harness;
};

TEST_F(RunFlow, RunnableC64FilesBecomeViceArgvWithTheirLabel) {
    const fs::path vice = fake_vice();
    set_up([&](::run::setup::Setup& setup) { setup.set_tool("vice-x64sc", "program", vice.string()); });
    // A cartridge is known by its content here: the signature is 13 characters padded with spaces
    // to 16, and zeros fill the rest of the 0x40 bytes.
    Bytes cartridge(0x40, 0);
    const std::string signature = "C64 CARTRIDGE   ";
    std::copy(signature.begin(), signature.end(), cartridge.begin());
    struct Case {
        std::string name;
        Bytes bytes;
        OpenMode mode;
        // The arguments expected before the path: cart.crt must give -cartcrt and then its path,
        // while a program gives its path alone.
        std::vector<std::string> leading;
    };
    // The first two bytes of a program are its load address, low byte first, so 0x01 0x08 means
    // $0801, where C64 BASIC programs start. The disk has the full 174848 bytes of a 35-track
    // image. The second case shows that a plain opening, as from a double click, runs a program
    // too.
    const std::vector<Case> cases = {
        {"GAME.PRG", {0x01, 0x08, 0x60}, OpenMode::Run, {}},
        {"double-clicked.prg", {0x01, 0x08, 0x60}, OpenMode::Open, {}},
        {"cart.crt", cartridge, OpenMode::Run, {"-cartcrt"}},
        {"disk.d64", Bytes(174848, 0), OpenMode::Run, {"-autostart"}},
    };
    for (const auto& c : cases) {
        // Dropping the requests of the case before lets each case expect exactly one plan.
        harness.requests.clear();
        const fs::path path = file(c.name, c.bytes);
        // Passes at most 64 bytes, or the 3 there are for a program, so the full size of the disk
        // image can be learnt from the file but not from the head.
        run_head(path, c.mode, Bytes(c.bytes.begin(), c.bytes.begin() + std::min<std::size_t>(c.bytes.size(), 64)));
        const auto handed = plans();
        ASSERT_EQ(handed.size(), 1u) << c.name << ": " << ::testing::PrintToString(notice_texts(app()));
        EXPECT_EQ(handed[0].label, fmt::format("VICE {} {}", dash, c.name));
        const auto* process = process_of(handed[0]);
        ASSERT_NE(process, nullptr) << c.name;
        auto argv = c.leading;
        argv.push_back(path.string());
        EXPECT_EQ(process->program, vice.string()) << c.name;
        EXPECT_EQ(process->args, argv) << c.name;
        // The emulator starts in the folder of the file it runs.
        EXPECT_EQ(process->cwd, harness.left_folder().string()) << c.name;
    }
    EXPECT_TRUE(app().notices.empty()) << "a plan handed to the host gives no notice";
    EXPECT_EQ(app().card, Card::None);
}

TEST_F(RunFlow, CtrlShiftROnTheCursorFileReachesTheHost) {
    const fs::path vice = fake_vice();
    set_up([&](::run::setup::Setup& setup) { setup.set_tool("vice-x64sc", "program", vice.string()); });
    file("game.prg", {0x01, 0x08, 0x60});
    // The file was written after the fixture's first listing, so the pane must be read again
    // before the entry can be found.
    harness.run(app().reload(PaneId::Left));
    const Entry* entry = harness.entry_named(PaneId::Left, "game.prg");
    ASSERT_NE(entry, nullptr);
    app().left.select_only(entry->id);
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::character("r");
    press.modified_key = press.key;
    press.modifiers.control = true;
    press.modifiers.shift = true;
    // The status says that no widget took the key press, which leaves it to the application's
    // shortcuts. Unlike run_head, this route makes the application read the file's head itself.
    harness.run(app().handle_event(gui::Event(gui::keyboard::Event(std::move(press))), gui::EventStatus::Ignored));
    const auto handed = plans();
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[0].label, fmt::format("VICE {} game.prg", dash));
}

TEST_F(RunFlow, AMissingEmulatorIsAPromptWhoseSetUpOpensItsSettings) {
    // The set-up names a program that does not exist, and the prompt must repeat that name so the
    // user can see what was looked for.
    set_up([](::run::setup::Setup& setup) { setup.set_tool("vice-x64sc", "program", "no-such-x64sc-anywhere"); });
    run_head(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::Run);
    const auto* missing = prompt<run_choices::EmulatorMissing>();
    ASSERT_NE(missing, nullptr) << ::testing::PrintToString(notice_texts(app())) << " plans: " << plans().size();
    EXPECT_EQ(missing->emulator, emulators::Emulator::Vice);
    EXPECT_NE(missing->message.find("no-such-x64sc-anywhere"), std::string::npos) << missing->message;
    EXPECT_EQ(app().card, Card::RunPrompt);
    EXPECT_TRUE(app().notices.empty()) << "a missing emulator is never a notice";
    // Answering closes the prompt first and then hands the host a request for the settings of this
    // very tool, with no run plan beside it.
    answer(run_msg::SetUpEmulator{});
    EXPECT_FALSE(app().run.prompt);
    EXPECT_EQ(app().card, Card::None);
    ASSERT_EQ(harness.requests.size(), 1u);
    EXPECT_EQ(std::get<host::OpenMachineSettings>(harness.requests[0]).id, "vice-x64sc");
}

TEST_F(RunFlow, AnOddLoadAddressAsksWhichMachineAndTheAnswerRuns) {
    const fs::path vice = fake_vice();
    set_up([&](::run::setup::Setup& setup) { setup.set_tool("vice-x64sc", "program", vice.string()); });
    // The bytes 0x01 0x1C give the load address $1C01, which is neither the C64's $0801 nor the
    // MEGA65's $2001, so the machine cannot be told from the file.
    const fs::path path = file("x.prg", {0x01, 0x1C, 0x00});
    run_head(path, OpenMode::Run);
    const auto* choice = prompt<run_choices::Choice>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->question, run_choices::Question::LoadAddress);
    EXPECT_EQ(choice->load_address, 0x1C01);
    EXPECT_EQ(app().card, Card::RunPrompt);
    // Answers by position: the first choice runs the file as a C64 program, so the arguments hold
    // the path and nothing else.
    answer(run_msg::PromptChoice{0});
    EXPECT_FALSE(app().run.prompt);
    EXPECT_EQ(app().card, Card::None);
    const auto handed = plans();
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(process_of(handed[0])->args, std::vector<std::string>{path.string()}) << "run as c64-prg";

    // The same file sent to a real machine raises no question. It is refused with a notice that
    // gives the address.
    run_head(path, OpenMode::RunOnMachine);
    EXPECT_EQ(notice_texts(app()).back(),
              "Did not run x.prg on a machine. It loads at $1C01, not at a C64's $0801 or a MEGA65's $2001, so no "
              "machine is sure to run it.");
    EXPECT_EQ(app().notices.back().tone, NoticeTone::Attention);
}

TEST_F(RunFlow, TunesTinyFilesAndG64sEndInTheirNoticesWithoutAPlan) {
    // This is not JSON, so reading the set-up would fail; the answers below come out in spite of
    // that.
    write_file(app().setup_file.path(), "{ not json");
    Bytes sid = {'P', 'S', 'I', 'D', 0x00, 0x02};
    sid.resize(0x7C, 0);
    run_head(file("tune.sid", sid), OpenMode::Run);
    EXPECT_EQ(notice_texts(app()).back(), "SID playback in an emulator is not set up. Use Run on C64 Ultimate "
                                          "(Alt+Enter) to play it on the machine.");
    EXPECT_EQ(app().notices.back().tone, NoticeTone::Attention);

    // Notices from the step before are still there, so the count is compared instead of expecting
    // none.
    const std::size_t before = app().notices.size();
    // These two bytes are the load address alone, with no program after them.
    run_head(file("x.prg", {0x01, 0x08}), OpenMode::Run, {0x01, 0x08});
    EXPECT_EQ(app().notices.size(), before) << "a two-byte PRG is no program: Run does nothing";

    // The upper-case extension is recognised and is written in lower case in the reason.
    run_head(file("disk.G64", Bytes(64, 0)), OpenMode::RunOnMachine);
    EXPECT_EQ(notice_texts(app()).back(), "Could not mount disk.G64: .g64 mounting is refused: the C64 Ultimate "
                                          "firmware 1.1.0 mount mapping is broken")
        << "refused before the unreadable set-up is read";
    EXPECT_TRUE(plans().empty());
}

TEST_F(RunFlow, WithoutAC64UltimateAMachineRunShowsTheMissingMachinePrompt) {
    // Writes a set-up that can be read but names no machine, which is a different case from a file
    // that is missing or broken.
    set_up([](::run::setup::Setup&) {});
    run_head(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::RunOnMachine);
    const auto* missing = prompt<run_choices::MachineMissing>();
    ASSERT_NE(missing, nullptr) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(missing->section, 1);
    EXPECT_TRUE(app().notices.empty());
    answer(run_msg::SetUpMachine{});
    EXPECT_EQ(app().card, Card::None);
    ASSERT_EQ(harness.requests.size(), 1u);
    // The id differs from the tool's in the test of a missing emulator, so the host opens the page
    // of the machine itself.
    EXPECT_EQ(std::get<host::OpenMachineSettings>(harness.requests[0]).id, "c64-ultimate");
}

TEST_F(RunFlow, OnTheC64UltimateProgramsDeployAndDisksAskHowToMount) {
    // The address belongs to a range reserved for documentation. It is just carried into the plan,
    // and no connection is made here.
    with_c64_ultimate("192.0.2.7");
    run_head(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::RunOnMachine);
    auto handed = plans();
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[0].label, fmt::format("C64 Ultimate {} game.prg", dash));
    // A run on the machine yields a Deploy plan with the device and its host, where an emulator
    // run yields a Process plan with arguments.
    const auto* deploy = std::get_if<::run::RunPlan::Deploy>(&handed[0].plan.value);
    ASSERT_NE(deploy, nullptr);
    EXPECT_EQ(std::get<::run::DeployDevice::UltimatePrg>(deploy->device.value).host, "192.0.2.7");

    // An unsupported image is refused with a notice before any question about mounting is asked.
    run_head(file("disk.T64", Bytes(64, 0)), OpenMode::RunOnMachine);
    EXPECT_EQ(notice_texts(app()).back(),
              "Could not mount disk.T64: .t64 has no supported C64 Ultimate disk mount action");

    run_head(file("disk.d64", Bytes(174848, 0)), OpenMode::RunOnMachine);
    const auto* disk = prompt<run_choices::UltimateDiskPrompt>();
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->title, "Open disk.d64 on C64 Ultimate");
    EXPECT_EQ(disk->mode, 0);
    // Choosing a mode changes the open prompt, and the second message then runs the disk with it.
    // Mode 1 is what turns autostart on in the plan below.
    answer(run_msg::UltimateDiskModeSelected{1});
    answer(run_msg::RunUltimateDisk{});
    EXPECT_EQ(app().card, Card::None);
    handed = plans();
    // The requests were not cleared, so the program's plan is still first and the disk's plan is
    // at index 1.
    ASSERT_EQ(handed.size(), 2u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[1].label, fmt::format("C64 Ultimate {} disk.d64", dash));
    const auto& mounted = std::get<::run::RunPlan::Deploy>(handed[1].plan.value);
    EXPECT_TRUE(std::get<::run::DeployDevice::UltimateDisk>(mounted.device.value).autostart);
    ASSERT_TRUE(app().config.run);
    // The mode is stored by name and not by its position in the prompt; the next prompt turns that
    // name back into mode 1.
    EXPECT_EQ(app().config.run->ultimate_disk_mode, "mount-and-run") << "remembered for the next prompt";

    // A different disk shows that the remembered mode belongs to the prompt and not to one file.
    run_head(file("again.d64", Bytes(174848, 0)), OpenMode::RunOnMachine);
    ASSERT_NE(prompt<run_choices::UltimateDiskPrompt>(), nullptr);
    EXPECT_EQ(prompt<run_choices::UltimateDiskPrompt>()->mode, 1);
}

TEST_F(RunFlow, AnAdfBootsFromTheFloppyPromptAndItsAnswersAreRemembered) {
    const fs::path amiberry = stand_in_program(harness.root.path() / "bin" / "fake-amiberry");
    const fs::path configs = harness.root.path() / "amiberry-conf";
    write_file(configs / "A500.uae", "chipmem_size=2\n");
    write_file(configs / "A1200.uae", "chipmem_size=4\n");
    set_up([&](::run::setup::Setup& setup) {
        setup.set_tool("amiberry", "program", amiberry.string());
        // The set-up names A500.uae alone, yet the prompt lists two configurations, so the
        // neighbours in its folder are offered as well.
        setup.set_tool("amiberry", "config", (configs / "A500.uae").string());
    });
    // The image has the full 901120 bytes of an 880 KiB Amiga floppy. The head passed on is zeros,
    // so no boot signature in it helps to recognise the disk.
    const fs::path image = file("Game.adf", Bytes(901120, 0));
    run_head(image, OpenMode::Run, Bytes(64, 0));
    const auto* floppy = prompt<run_choices::FloppyPrompt>();
    ASSERT_NE(floppy, nullptr) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(floppy->title, "Boot Game.adf in Amiberry");
    ASSERT_EQ(floppy->configs.size(), 2u);
    // Two configurations give the positions 0 and 1, so 2 is the first one past the end.
    answer(run_msg::FloppyConfigSelected{2});
    EXPECT_EQ(prompt<run_choices::FloppyPrompt>()->selected, 0u) << "an index past the list changes nothing";
    // Position 1 is A500.uae, because A1200.uae sorts before it. The drive is a position too, and
    // 2 is stored as df2 once the run is handed over.
    answer(run_msg::FloppyConfigSelected{1});
    answer(run_msg::FloppyDriveSelected{2});
    answer(run_msg::RunFloppy{});
    const auto handed = plans();
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[0].label, fmt::format("Amiberry {} Game.adf", dash));
    EXPECT_EQ(app().card, Card::None);
    EXPECT_TRUE(app().notices.empty());
    ASSERT_TRUE(app().config.run);
    EXPECT_EQ(app().config.run->floppy_config, (configs / "A500.uae").string()) << "sorted: A1200 then A500";
    EXPECT_EQ(app().config.run->floppy_drive, "df2");
}

TEST_F(RunFlow, AFloppyPromptWithoutConfigurationsStaysOpen) {
    const fs::path amiberry = stand_in_program(harness.root.path() / "bin" / "fake-amiberry");
    set_up([&](::run::setup::Setup& setup) { setup.set_tool("amiberry", "program", amiberry.string()); });
    run_head(file("Game.adf", Bytes(901120, 0)), OpenMode::Run, Bytes(64, 0));
    ASSERT_NE(prompt<run_choices::FloppyPrompt>(), nullptr) << ::testing::PrintToString(notice_texts(app()));
    // There is no configuration to boot with, so confirming leaves the prompt where it is and
    // hands no plan to the host.
    answer(run_msg::RunFloppy{});
    EXPECT_NE(prompt<run_choices::FloppyPrompt>(), nullptr);
    EXPECT_EQ(app().card, Card::RunPrompt);
    // This message answers a prompt of another kind. Here it closes the floppy prompt without
    // running anything.
    answer(run_msg::PromptChoice{0});
    EXPECT_FALSE(app().run.prompt) << "a choice while a floppy prompt is open closes it";
    EXPECT_EQ(app().card, Card::None);
    EXPECT_TRUE(plans().empty());
}

// A default C64 Ultimate with a password, behind a keychain that answers only once the test lets it (as one
// waiting for the user to unlock it does).
class RunFlowKeychain : public RunFlow {
  protected:
    // The password is saved through the store beneath, because the held keychain would not answer
    // yet. The application receives the held one last, in place of the keychain set by the base
    // fixture.
    RunFlowKeychain() {
        with_c64_ultimate("192.0.2.7");
        const auto setup = app().setup_file.read();
        EXPECT_TRUE(setup && setup->machines().size() == 1u);
        if (setup && !setup->machines().empty()) {
            machine = setup->machines().front().id;
            EXPECT_TRUE(::run::credentials::set_password(app().setup_file, *store, machine, std::string("secret")));
        }
        app().keychain = keychain;
    }
    // Lets the keychain answer, so that workers waiting on it can end, and waits for them before
    // the members and the harness they may use are destroyed.
    ~RunFlowKeychain() override {
        keychain->answer();
        EXPECT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    }
    // Builds the message that run_head sends but returns it, so a test can pass it to update
    // itself and hold back the task that results.
    Message head_read(const fs::path& path, OpenMode mode) {
        std::ifstream in(path, std::ios::binary);
        Bytes head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The smaller of the two sizes is used, so a short file is not padded with zeros up to 64
        // bytes.
        head.resize(std::min<std::size_t>(head.size(), 64));
        return msg::Run{run_msg::HeadRead{path.filename().string(), std::pair{path, head}, mode, {}}};
    }
    // The answers of a task's jobs, run here, for delivering them late.
    static Message only_answer(const Task& task) {
        // Runs the jobs now and returns their single answer without delivering it, so the test
        // decides when it arrives. With no answer the expectation has already failed, and the tick
        // just gives the caller a message to hold.
        auto answers = AppHarness::results_of(task);
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? Message(msg::HostTick{}) : std::move(answers.front());
    }
    // False as well when the configuration has no run section at all.
    bool remembered_disk_mode() { return app().config.run && app().config.run->ultimate_disk_mode; }

    // Much shorter than any real limit; the held keychain never answers within it.
    static constexpr std::chrono::milliseconds held_limit{50};
    // The real passwords live in this store, and the held keychain declared next is built on it,
    // so the order of the two members matters.
    std::shared_ptr<::run::credentials::MemoryKeychain> store = std::make_shared<::run::credentials::MemoryKeychain>();
    std::shared_ptr<testing::HeldKeychain> keychain = std::make_shared<testing::HeldKeychain>(store);
    std::string machine;
};

TEST_F(RunFlowKeychain, AKeychainThatAnswersHandsThePlanToTheHostWithItsLabel) {
    // The keychain is released before the run, so the password is there when the plan is made.
    keychain->answer();
    run_head(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::RunOnMachine);
    const auto handed = plans();
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[0].label, fmt::format("C64 Ultimate {} game.prg", dash));
    const auto& deploy = std::get<::run::RunPlan::Deploy>(handed[0].plan.value);
    const auto& device = std::get<::run::DeployDevice::UltimatePrg>(deploy.device.value);
    EXPECT_EQ(device.host, "192.0.2.7");
    // The password saved by the fixture travels inside the plan for the device; the earlier tests
    // had none to add.
    EXPECT_EQ(device.password, "secret");
    EXPECT_TRUE(app().notices.empty());
    EXPECT_FALSE(app().run.pending);
}

TEST_F(RunFlowKeychain, AKeychainThatDoesNotAnswerInTimeGivesOneNoticeAndRunsNothing) {
    run_head(file("disk.d64", Bytes(174848, 0)), OpenMode::RunOnMachine);
    ASSERT_NE(prompt<run_choices::UltimateDiskPrompt>(), nullptr) << ::testing::PrintToString(notice_texts(app()));
    // The limit is shortened after the prompt has opened, so it applies to the confirmation. That
    // the prompt came at all shows that asking how to mount does not wait for the keychain.
    app().job_limits.keychain = held_limit;
    // Choosing the other mode gives the run something to remember, so the check below would notice
    // if it were stored in spite of the failure.
    answer(run_msg::UltimateDiskModeSelected{1});
    answer(run_msg::RunUltimateDisk{});
    EXPECT_EQ(notice_texts(app()), std::vector<std::string>{"The system keychain or the shared set-up did not answer "
                                                            "in time, so disk.d64 was not run."});
    EXPECT_EQ(app().notices.back().tone, NoticeTone::Failure);
    EXPECT_FALSE(app().run.prompt);
    EXPECT_EQ(app().card, Card::None);
    EXPECT_FALSE(remembered_disk_mode()) << "nothing is remembered of a run that did not happen";

    // The short limit is still in force. A program asks no question, so it goes straight to the
    // keychain, and a run that timed out does not stop this one from starting.
    run_head(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::RunOnMachine);
    EXPECT_EQ(notice_texts(app()).back(),
              "The system keychain or the shared set-up did not answer in time, so game.prg was not run.");
    EXPECT_EQ(app().notices.size(), 2u);

    // The keychain answering afterwards changes nothing.
    keychain->answer();
    // Waiting for the workers first means that any late answers are ready to be collected, so the
    // unchanged counts below are not just a matter of timing.
    ASSERT_TRUE(background::wait_workers_idle(std::chrono::seconds(20)));
    harness.collect();
    EXPECT_TRUE(plans().empty());
    EXPECT_EQ(app().notices.size(), 2u);
    EXPECT_FALSE(app().run.pending);
}

TEST_F(RunFlowKeychain, AnAnswerForARunReplacedOrAPromptLeftIsDropped) {
    keychain->answer();
    const fs::path vice = fake_vice();
    // Changes the existing set-up in place. The helper set_up would start from an empty one and
    // lose the machine that the password was saved for.
    ASSERT_TRUE(
        app().setup_file.update([&](::run::setup::Setup& setup) -> std::expected<void, ::run::setup::SetupError> {
            setup.set_tool("vice-x64sc", "program", vice.string());
            return {};
        }));

    // A run on the machine, replaced by a run in VICE before its answer came.
    const Message on_machine = head_read(file("game.prg", {0x01, 0x08, 0x60}), OpenMode::RunOnMachine);
    // Calls update directly to get the task without running it, so the run is pending while the
    // test goes on.
    const Task first = app().update(on_machine);
    EXPECT_TRUE(app().update(on_machine).is_none()) << "the same request is not started twice";
    // The jobs run and their answer is kept. It reaches the application after the second run has
    // taken the first one's place.
    Message late = only_answer(first);
    run_head(file("other.prg", {0x01, 0x08, 0x60}), OpenMode::Run);
    harness.send(std::move(late));
    auto handed = plans();
    // One plan, and it is for VICE: the late answer for game.prg was recognised as belonging to a
    // run no longer pending and gave neither a plan nor a notice.
    ASSERT_EQ(handed.size(), 1u) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_EQ(handed[0].label, fmt::format("VICE {} other.prg", dash));

    // A prompt answered and then closed before the answer came.
    harness.requests.clear();
    run_head(file("disk.d64", Bytes(174848, 0)), OpenMode::RunOnMachine);
    ASSERT_NE(prompt<run_choices::UltimateDiskPrompt>(), nullptr) << ::testing::PrintToString(notice_texts(app()));
    // The confirmation is held back in the same way, this time with the prompt still open and
    // waiting for it.
    const Task confirm = app().update(msg::Run{run_msg::RunUltimateDisk{}});
    EXPECT_EQ(app().card, Card::RunPrompt) << "the prompt stays open until its answer comes";
    EXPECT_TRUE(app().update(msg::Run{run_msg::RunUltimateDisk{}}).is_none()) << "answered once";
    late = only_answer(confirm);
    // Closing the cards gives up the run, so the answer delivered next must not start it, reopen
    // the prompt or store the chosen mode.
    harness.send(msg::CloseCards{});
    harness.send(std::move(late));
    EXPECT_TRUE(plans().empty());
    EXPECT_TRUE(app().notices.empty()) << ::testing::PrintToString(notice_texts(app()));
    EXPECT_FALSE(remembered_disk_mode());
    EXPECT_EQ(app().card, Card::None);
}

TEST_F(RunFlowKeychain, AFloppyPromptWaitingOnTheSetUpIsReplacedByTheNextQuestion) {
    keychain->answer();
    const fs::path amiberry = stand_in_program(harness.root.path() / "bin" / "fake-amiberry");
    ASSERT_TRUE(
        app().setup_file.update([&](::run::setup::Setup& setup) -> std::expected<void, ::run::setup::SetupError> {
            setup.set_tool("amiberry", "program", amiberry.string());
            return {};
        }));
    // The request is started but its answer is held, so the floppy prompt has not appeared when
    // the next file is run.
    const Task asked = app().update(head_read(file("Game.adf", Bytes(901120, 0)), OpenMode::Run));
    EXPECT_FALSE(app().run.prompt) << "the set-up is read in the background";
    Message late = only_answer(asked);
    // The load address $1C01 raises a question of its own, which becomes the current one. The late
    // floppy answer must not take its place.
    run_head(file("x.prg", {0x01, 0x1C, 0x00}), OpenMode::Run);
    ASSERT_NE(prompt<run_choices::Choice>(), nullptr);
    harness.send(std::move(late));
    EXPECT_NE(prompt<run_choices::Choice>(), nullptr) << "the floppy prompt came for a question since replaced";
}

TEST(RunFlowSettings, AnUnreadableSettingsFileRunsButRemembersNothing) {
    NoEmulatorEnvironment no_emulator_environment;
    // The second argument gives the application a settings error at the start, together with a
    // default configuration to work with.
    AppHarness harness(Config{}, std::string("The settings file could not be read."));
    harness.app().keychain = std::make_shared<::run::credentials::MemoryKeychain>();
    harness.run(std::move(harness.first_task));
    ::run::setup::Setup setup;
    const auto id = setup.add_machine(::run::setup::Kind::C64u, "Bench", std::string("192.0.2.7"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(setup.set_default(*id));
    write_file(harness.app().setup_file.path(), setup.to_json());
    const fs::path image = write_file(harness.left_folder() / "disk.d64", std::string(174848, '\0'));
    // The image on disk has its full size while the head is 64 zeros, so the disk prompt opens as
    // in the tests above, and choosing mode 1 would normally be remembered.
    harness.send(msg::Run{run_msg::HeadRead{"disk.d64", std::pair{image, Bytes(64, 0)}, OpenMode::RunOnMachine, {}}});
    harness.send(msg::Run{run_msg::UltimateDiskModeSelected{1}});
    harness.send(msg::Run{run_msg::RunUltimateDisk{}});
    std::size_t handed = 0;
    for (const auto& request : harness.requests)
        handed += std::holds_alternative<host::RunPlan>(request) ? 1 : 0;
    EXPECT_EQ(handed, 1u);
    // The mode is not kept in memory either, so a later save could not carry it into the file.
    EXPECT_FALSE(harness.app().config.run && harness.app().config.run->ultimate_disk_mode);
    EXPECT_FALSE(fs::exists(harness.app().config_path)) << "the unreadable file is never written over";
}

TEST(OnMachine, EachKindGoesToItsMachineOrIsRefused) {
    using Variant = emulators::FileKind::Variant;
    struct Case {
        std::optional<emulators::FileKind> kind;
        // Holds either the label, destination and kind joined with spaces, or the reason for
        // refusing.
        std::string answer;
    };
    // The load address given with OtherProgram has to appear in the reason, 0x0400 as $0400. A D81
    // image is sent under the same kind as a C64 program. The last case has no kind at all, which
    // is how a file that is not recognised arrives.
    const std::vector<Case> cases = {
        {emulators::FileKind{Variant::C64Program}, "C64 Ultimate c64-ultimate c64-prg"},
        {emulators::FileKind{Variant::C64Cartridge}, "C64 Ultimate c64-ultimate c64-crt"},
        {emulators::FileKind{Variant::SidTune}, "C64 Ultimate c64-ultimate c64-sid"},
        {emulators::FileKind{Variant::D81Image}, "C64 Ultimate c64-ultimate c64-prg"},
        {emulators::FileKind{Variant::Mega65Program}, "MEGA65 mega65-etherload mega65-prg"},
        {emulators::FileKind{Variant::AmigaExecutable}, "Apollo apollo amiga-exe"},
        {emulators::FileKind{Variant::OtherProgram, 0x0400},
         "It loads at $0400, not at a C64's $0801 or a MEGA65's $2001, so no machine is sure to run it"},
        {emulators::FileKind{Variant::AdfImage}, "Running an Amiga disk image on the machine is not built yet"},
        {emulators::FileKind{Variant::HdfImage}, "Running an Amiga disk image on the machine is not built yet"},
        {std::nullopt, "It is not a program"},
    };
    for (const auto& c : cases) {
        const auto target = run_flow::on_machine(c.kind);
        // Joins the result into one string, so that accepted and refused kinds are compared in the
        // same way and a failure prints the whole answer.
        const std::string got =
            target ? fmt::format("{} {} {}", target->label, target->destination, target->kind) : target.error();
        EXPECT_EQ(got, c.answer);
    }
}

} // namespace
} // namespace file_manager::app
