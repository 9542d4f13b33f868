/*
 * Follows the run prompts from question to launch plan without starting an emulator. An ask
 * function returns a step holding a prompt to show or notices; the selection functions then edit
 * the open prompt in place. Confirming it returns a step whose job, once called, gives an outcome:
 * something to execute, answers to remember, notices or a further prompt. The tests call that job
 * on their own thread. RunWorld supplies the files and settings that these steps read, so it has
 * to outlive them.
 */
#include "emulators_support.hpp"
#include "test_support.hpp"

#include <file_manager/app/run/run_choices.hpp>

#include <run/credentials/memory_keychain.hpp>

#include <gtest/gtest.h>

namespace file_manager::run_choices {
namespace {

using disk::cbm::testing::TempFolder;
using namespace file_manager::test_support;

// A home with Amiga configurations, a set-up file and a bin folder of stand-in emulators (never run).
struct RunWorld {
    // Declared first because setup_file builds its path from it, and members are initialised in
    // order of declaration.
    TempFolder folder;
    NoEmulatorEnvironment clean;
    EnvironmentVariable no_xdg{"XDG_CONFIG_HOME", nullptr};
    run::setup::SetupFile setup_file{folder / "setup" / "config.json"};

    // Each call makes a new, empty keychain, while the setup file and folders stay the same, so
    // changes made on disk between two calls are seen by the second. The bin folder takes the
    // place of PATH: an emulator is found only after emulator() has put a program there.
    RunServices services() const {
        return RunServices{setup_file, std::make_shared<run::credentials::MemoryKeychain>(), (folder / "bin").string(),
                           folder / "home", folder / "fm"};
    }
    std::filesystem::path emulator(const char* name) const { return stand_in_program(folder / "bin" / name); }
    std::filesystem::path config(const char* emulator_folder, const char* name, std::string_view text = "") const {
        return write_file(folder / "home" / "Documents" / emulator_folder / "Configurations" / name, text);
    }
    std::filesystem::path file(const char* name, std::string_view content = "x") const {
        return write_file(folder / "files" / name, content);
    }
    // ASSERT_TRUE may only be used in a function returning void, and a failure leaves this
    // function but not the test that called it. The wrapper gives update the success value it
    // expects, since edit itself returns nothing.
    void change(const std::function<void(run::setup::Setup&)>& edit) const {
        auto done = setup_file.update([&](run::setup::Setup& s) -> std::expected<void, run::setup::SetupError> {
            edit(s);
            return {};
        });
        ASSERT_TRUE(done) << done.error().message();
    }
};

// The reference points into the step, so read it before the step is assigned again or destroyed.
// When the step holds no prompt of this type, a static empty one is returned, which lets the test
// carry on without reading a missing value.
template <class Prompt> const Prompt& shown(const ChoiceStep& step) {
    static const Prompt none{};
    EXPECT_TRUE(step.show.has_value());
    if (!step.show || !std::holds_alternative<Prompt>(*step.show))
        return none;
    return std::get<Prompt>(*step.show);
}

TEST(FloppyPromptTest, RemembersConfigAndDriveAndRunsTheSelectedOne) {
    RunWorld world;
    world.emulator("fs-uae");
    const auto a = world.config("FS-UAE", "A500.fs-uae", "[fs-uae]\namiga_model = A500\n");
    // The upper-case extension is deliberate input: it must still count as a configuration. The
    // list is expected in the order a, b, so this remembered one has index 1.
    const auto b = world.config("FS-UAE", "b1200.FS-UAE", "[fs-uae]\namiga_model = A1200\n");
    const auto adf = world.file("game.adf");
    Remembered remembered;
    remembered.floppy_emulator = "fs-uae";
    remembered.floppy_config = b.string();
    remembered.floppy_drive = "df1";

    auto step = ask_floppy(world.services(), adf, "game.adf", remembered);
    const auto& floppy = shown<FloppyPrompt>(step);
    EXPECT_EQ(floppy.title, "Boot game.adf in FS-UAE");
    EXPECT_EQ(floppy.configs, (std::vector<std::filesystem::path>{a, b}));
    EXPECT_EQ(floppy.selected, 1u);
    EXPECT_EQ(floppy.drive, 1);

    // The prompt is a copy, so the selections below do not change the step it came from.
    std::optional<RunPrompt> prompt = floppy;
    floppy_config_selected(prompt, 2); // one past the end: unchanged
    EXPECT_EQ(std::get<FloppyPrompt>(*prompt).selected, 1u);
    floppy_config_selected(prompt, 0);
    floppy_drive_selected(prompt, 3);
    // Confirming empties the prompt, so the job must already carry the chosen configuration, drive
    // and image.
    auto confirmed = run_floppy(prompt, world.services());
    EXPECT_TRUE(confirmed.close_card);
    EXPECT_FALSE(prompt.has_value());
    ASSERT_TRUE(confirmed.job.has_value());
    const RunOutcome outcome = (*confirmed.job)();
    EXPECT_TRUE(outcome.notices.empty());
    ASSERT_TRUE(outcome.execute.has_value());
    EXPECT_EQ(outcome.execute->label, "FS-UAE \u2014 game.adf");
    // What is remembered comes from the selections and not from the earlier answers: index 0 is a,
    // and drive 3 is stored as "df3".
    EXPECT_EQ(outcome.remember,
              (std::vector<Remember>{{RunKey::FloppyConfig, a.string()}, {RunKey::FloppyDrive, "df3"}}));
}

TEST(FloppyPromptTest, UnknownRememberedAnswersStartAtTheTop) {
    RunWorld world;
    world.emulator("amiberry");
    world.config("Amiberry", "a.uae");
    Remembered remembered;
    // Stored drive names are matched exactly, so "DF2" is not taken as drive 2 and the prompt
    // falls back to drive 0. The configuration that is not in the list likewise falls back to
    // index 0.
    remembered.floppy_drive = "DF2";
    remembered.floppy_config = (world.folder / "gone.uae").string();
    auto step = ask_floppy(world.services(), world.file("x.adf"), "x.adf", remembered);
    const auto& floppy = shown<FloppyPrompt>(step);
    EXPECT_EQ(floppy.title, "Boot x.adf in Amiberry");
    EXPECT_EQ(floppy.drive, 0);
    EXPECT_EQ(floppy.selected, 0u);
}

TEST(FloppyPromptTest, NoConfigurationsMeansNothingToRun) {
    RunWorld world;
    world.emulator("amiberry");
    auto step = ask_floppy(world.services(), world.file("x.adf"), "x.adf", {});
    std::optional<RunPrompt> prompt = shown<FloppyPrompt>(step);
    // With an empty list there is nothing to select, so confirming gives no job and leaves both
    // the card and the prompt open.
    auto confirmed = run_floppy(prompt, world.services());
    EXPECT_FALSE(confirmed.job.has_value());
    EXPECT_FALSE(confirmed.close_card);
    EXPECT_TRUE(prompt.has_value());
}

TEST(FloppyPromptTest, AMissingEmulatorIsAPromptAndABrokenSetUpANotice) {
    RunWorld world;
    Remembered remembered;
    // The remembered emulator is kept even though no program for it exists, so the prompt names
    // FS-UAE instead of moving on to another emulator.
    remembered.floppy_emulator = "fs-uae";
    auto step = ask_floppy(world.services(), world.file("x.adf"), "x.adf", remembered);
    const auto& missing = shown<EmulatorMissing>(step);
    EXPECT_EQ(missing.emulator, Emulator::FsUae);
    EXPECT_EQ(missing.message, "FS-UAE is not set up: no program location is set, and `fs-uae` is not on this "
                               "application's PATH. Set it in Settings \u25B8 Machine.");

    // Text that is not JSON makes the setup file unreadable. That is no question the user can
    // answer in a prompt, so it comes back as a failure notice.
    write_file(world.setup_file.path(), "{ nope");
    step = ask_floppy(world.services(), world.file("x.adf"), "x.adf", remembered);
    ASSERT_EQ(step.notices.size(), 1u);
    EXPECT_TRUE(step.notices[0].text.starts_with("Could not boot x.adf: the setup file ")) << step.notices[0].text;
    EXPECT_EQ(step.notices[0].tone, NoticeTone::Failure);
}

TEST(HdfPromptTest, AFailedPlanRemembersNothing) {
    RunWorld world;
    world.emulator("amiberry");
    const auto config = world.config("Amiberry", "wb.uae", "config_description=wb\n");
    Remembered remembered;
    remembered.hdf_mode = "attach";
    auto step = ask_hdf(world.services(), world.file("wb.hdf"), "wb.hdf", remembered);
    std::optional<RunPrompt> prompt = shown<HdfPrompt>(step);
    EXPECT_EQ(std::get<HdfPrompt>(*prompt).title, "Run wb.hdf in Amiberry");
    EXPECT_EQ(std::get<HdfPrompt>(*prompt).mode, 1);

    // The configuration goes away after the prompt was built but before it is confirmed. The plan
    // is made inside the job, so the failure shows up in its outcome, and with nothing to remember
    // a choice that did not work is not offered again.
    std::filesystem::remove(config);
    auto confirmed = run_hdf(prompt, world.services());
    ASSERT_TRUE(confirmed.job.has_value());
    const RunOutcome outcome = (*confirmed.job)();
    EXPECT_FALSE(outcome.execute.has_value());
    EXPECT_TRUE(outcome.remember.empty());
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_TRUE(outcome.notices[0].text.starts_with("Could not run wb.hdf in Amiberry: ")) << outcome.notices[0].text;
}

TEST(HdfPromptTest, BootWritesItsConfigurationBesideTheSettings) {
    RunWorld world;
    world.emulator("amiberry");
    world.config("Amiberry", "wb.uae", "config_description=wb\n");
    // The job writes its boot configuration into this folder, so it is made before the job runs.
    std::filesystem::create_directories(world.folder / "fm");
    auto step = ask_hdf(world.services(), world.file("wb.hdf"), "wb.hdf", {});
    std::optional<RunPrompt> prompt = shown<HdfPrompt>(step);
    const RunOutcome outcome = (*run_hdf(prompt, world.services()).job)();
    ASSERT_TRUE(outcome.execute.has_value()) << (outcome.notices.empty() ? "" : outcome.notices[0].text);
    EXPECT_EQ(outcome.execute->label, "Amiberry \u2014 wb.hdf");
    EXPECT_TRUE(std::filesystem::exists(world.folder / "fm" / "amiberry-hdf-boot.uae"));
    // With nothing remembered the mode starts as "boot". The mode is the last answer in the list,
    // hence back().
    EXPECT_EQ(outcome.remember.back(), (Remember{RunKey::HdfMode, "boot"}));
}

TEST(UltimateDiskPromptTest, OnlyImagesTheMachineMounts) {
    Remembered remembered;
    remembered.ultimate_disk_mode = "mount-and-run";
    // The test creates no such file, so the answer depends on the name. The extension is compared
    // without case: .D64 is accepted, and .T64 below is refused under its lower-case form.
    auto step = ask_ultimate_disk("/f/disk.D64", "disk.D64", remembered);
    const auto& disk = shown<UltimateDiskPrompt>(step);
    EXPECT_EQ(disk.title, "Open disk.D64 on C64 Ultimate");
    EXPECT_EQ(disk.mode, 1);

    step = ask_ultimate_disk("/f/disk.T64", "disk.T64", remembered);
    ASSERT_EQ(step.notices.size(), 1u);
    EXPECT_EQ(step.notices[0], (Notice{"Could not mount disk.T64: .t64 has no supported C64 Ultimate disk mount action",
                                       NoticeTone::Failure}));
    step = ask_ultimate_disk("/f/disk.G64", "disk.G64", remembered);
    EXPECT_EQ(step.notices[0].text, "Could not mount disk.G64: .g64 mounting is refused: the C64 Ultimate firmware "
                                    "1.1.0 mount mapping is broken");
}

TEST(UltimateDiskPromptTest, MountsOnTheDefaultMachine) {
    RunWorld world;
    // This is the only machine set up, so it is the one the mount goes to. The label still shows
    // the kind of machine, not the name "Bench".
    world.change(
        [](run::setup::Setup& s) { ASSERT_TRUE(s.add_machine(run::setup::Kind::C64u, "Bench", "c64u.local")); });
    auto step = ask_ultimate_disk(world.file("disk.d64"), "disk.d64", {});
    std::optional<RunPrompt> prompt = shown<UltimateDiskPrompt>(step);
    ultimate_disk_mode_selected(prompt, 1);
    const RunOutcome outcome = (*run_ultimate_disk(prompt, world.services()).job)();
    ASSERT_TRUE(outcome.execute.has_value()) << (outcome.notices.empty() ? "" : outcome.notices[0].text);
    EXPECT_EQ(outcome.execute->label, "C64 Ultimate \u2014 disk.d64");
    EXPECT_EQ(outcome.remember, std::vector<Remember>{(Remember{RunKey::UltimateDiskMode, "mount-and-run"})});
}

TEST(ChoicePromptTest, D81ForTheMega65WithoutXemuAsksToSetItUp) {
    RunWorld world;
    std::optional<RunPrompt> prompt = Choice{Question::D81Machine, 0, world.file("x.d81"), "x.d81"};
    // Answer 1 stands for the MEGA65. No xmega65 exists yet, so the job returns a further prompt
    // instead of something to execute.
    auto step = prompt_choice(prompt, world.services(), {}, 1);
    EXPECT_TRUE(step.close_card);
    ASSERT_TRUE(step.job.has_value()) << "the set-up is read off the interface thread";
    RunOutcome asked = (*step.job)();
    ASSERT_TRUE(asked.prompt.has_value());
    EXPECT_EQ(std::get<EmulatorMissing>(*asked.prompt).emulator, Emulator::Xemu);

    // With the program in place the same answer leads to the disk prompt, which starts at mode 1
    // because "mount-and-run" was remembered.
    world.emulator("xmega65");
    Remembered remembered;
    remembered.d81_mode = "mount-and-run";
    prompt = Choice{Question::D81Machine, 0, world.file("x.d81"), "x.d81"};
    step = prompt_choice(prompt, world.services(), remembered, 1);
    ASSERT_TRUE(step.job.has_value());
    std::optional<RunPrompt> d81 = (*step.job)().prompt;
    ASSERT_TRUE(d81 && std::holds_alternative<D81Prompt>(*d81));
    EXPECT_EQ(std::get<D81Prompt>(*d81).title, "Open x.d81 in Xemu");
    EXPECT_EQ(std::get<D81Prompt>(*d81).mode, 1);
    // The new selection overrides the remembered one, so "mount" is what gets stored.
    d81_mode_selected(d81, 0);
    const RunOutcome outcome = (*run_d81(d81, world.services()).job)();
    ASSERT_TRUE(outcome.execute.has_value());
    EXPECT_EQ(outcome.execute->label, "Xemu \u2014 x.d81");
    EXPECT_EQ(outcome.remember, std::vector<Remember>{(Remember{RunKey::D81Mode, "mount"})});
}

TEST(ChoicePromptTest, LoadAddressRunsInViceOrXemu) {
    RunWorld world;
    std::optional<RunPrompt> prompt = Choice{Question::LoadAddress, 0x1C01, world.file("x.prg"), "x.prg"};
    // Answer 0 leads to VICE and answer 1, further down, to Xemu. No emulator exists at this
    // point, so VICE is reported as missing.
    auto step = prompt_choice(prompt, world.services(), {}, 0);
    ASSERT_TRUE(step.job.has_value());
    RunOutcome outcome = (*step.job)();
    ASSERT_TRUE(outcome.prompt.has_value());
    EXPECT_EQ(std::get<EmulatorMissing>(*outcome.prompt).emulator, Emulator::Vice);

    world.emulator("xmega65");
    prompt = Choice{Question::LoadAddress, 0x1C01, world.file("x.prg"), "x.prg"};
    // Unlike a D81 image, a program file needs no second question: the job goes straight to
    // something to execute.
    outcome = (*prompt_choice(prompt, world.services(), {}, 1).job)();
    ASSERT_TRUE(outcome.execute.has_value());
    EXPECT_EQ(outcome.execute->label, "Xemu \u2014 x.prg");

    prompt = Choice{Question::LoadAddress, 0x1C01, world.file("x.prg"), "x.prg"};
    // No choice has the number 7. The prompt is closed all the same, and no job is made.
    step = prompt_choice(prompt, world.services(), {}, 7);
    EXPECT_FALSE(step.job.has_value());
    EXPECT_FALSE(prompt.has_value());
}

TEST(ChoicePromptTest, AnAnswerToAnotherPromptOnlyClosesIt) {
    RunWorld world;
    std::optional<RunPrompt> prompt = FloppyPrompt{};
    auto step = prompt_choice(prompt, world.services(), {}, 0);
    EXPECT_TRUE(step.close_card);
    EXPECT_FALSE(step.job.has_value());
    EXPECT_FALSE(step.show.has_value());
    EXPECT_FALSE(prompt.has_value());

    // Selections for a prompt that is not open are ignored.
    prompt = D81Prompt{};
    // Both calls belong to other kinds of prompt, so the open one must still equal a default
    // D81Prompt.
    floppy_drive_selected(prompt, 2);
    hdf_mode_selected(prompt, 1);
    EXPECT_EQ(std::get<D81Prompt>(*prompt), D81Prompt{});
}

TEST(SetUpButtons, NameTheEmulatorOrMachineToSetUp) {
    std::optional<RunPrompt> prompt = EmulatorMissing{Emulator::Xemu, "x"};
    // An open prompt decides over the emulator passed in, so this gives Xemu's name. The call also
    // clears the prompt, and the next one therefore falls back to its argument, FS-UAE.
    EXPECT_EQ(set_up_emulator(prompt, Emulator::FsUae), "xemu-xmega65");
    EXPECT_FALSE(prompt.has_value());
    EXPECT_EQ(set_up_emulator(prompt, Emulator::FsUae), "fs-uae");
    // The number in the prompt selects the machine: 3 gives "mega65-etherload" and 2 gives
    // "apollo". A prompt of another kind, as in the last case, gives "c64-ultimate".
    prompt = MachineMissing{3, "No etherload is set."};
    EXPECT_EQ(set_up_machine(prompt), "mega65-etherload");
    prompt = MachineMissing{2, ""};
    EXPECT_EQ(set_up_machine(prompt), "apollo");
    prompt = FloppyPrompt{};
    EXPECT_EQ(set_up_machine(prompt), "c64-ultimate");
}

} // namespace
} // namespace file_manager::run_choices
