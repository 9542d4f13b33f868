// The run card drawn over the window from the open run prompt, and what its buttons send.
#include "window_fixture.hpp"

#include <fmt/format.h>

namespace file_manager::chrome::window_tests {
namespace {

namespace choices = run_choices;
namespace run_msg = app::run_msg;

// Puts a prompt straight into the application state, draws the card from it and reads back the
// typed run message a button sent. Nothing sent is applied here, so the card stays open after a
// press and one window can be used for several buttons in turn.
class RunCard : public WindowView {
  protected:
    // The prompt holds what the card says and card selects that it is drawn, so both are set. Call
    // this before ui(), which draws the state as it then is.
    void show(choices::RunPrompt prompt) {
        app().run.prompt = std::move(prompt);
        app().card = app::Card::RunPrompt;
    }
    // The run message the last click sent, if the click sent one.
    template <class M> static const M* last_run(Ui& window) {
        // Looks at the newest msg::Run and then at the message inside it. If that one is of
        // another kind the result is null, even when an earlier press sent an M.
        const auto* run = last_of<msg::Run>(window);
        return run ? std::get_if<M>(&run->message) : nullptr;
    }
    // The folder list stays empty. floppy(2) would hold "/cfg/Model 0.fs-uae" and "/cfg/Model
    // 1.fs-uae"; floppy(0) is the card with nothing to boot from.
    static choices::FloppyPrompt floppy(std::size_t configs) {
        choices::FloppyPrompt prompt;
        prompt.name = "Game.adf";
        prompt.emulator = emulators::Emulator::FsUae;
        for (std::size_t i = 0; i < configs; ++i)
            prompt.configs.push_back(fmt::format("/cfg/Model {}.fs-uae", i));
        return prompt;
    }
};

TEST_F(RunCard, WhichMachineShowsTheLoadAddressAndSendsTheChoice) {
    struct Case {
        choices::Choice choice;
        std::string text;
    };
    // The two addresses check the hexadecimal form: 0xC000 becomes $C000, and 0x0400 keeps its
    // leading zero as $0400. The .d81 question has no address to show, so its 0 must not appear in
    // the text.
    const std::vector<Case> cases = {
        {{choices::Question::LoadAddress, 0xC000, "/x/high.prg", "high.prg"},
         "high.prg loads at $C000 — not where a C64 ($0801) or a MEGA65 ($2001) BASIC program starts, so File Manager "
         "cannot tell which machine it is for."},
        {{choices::Question::LoadAddress, 0x0400, "/x/low.prg", "low.prg"},
         "low.prg loads at $0400 — not where a C64 ($0801) or a MEGA65 ($2001) BASIC program starts, so File Manager "
         "cannot tell which machine it is for."},
        {{choices::Question::D81Machine, 0, "/x/disk.d81", "disk.d81"},
         "disk.d81 is a .d81: a C64 reads it through a 1581 drive, and the MEGA65 reads it natively."},
    };
    for (const auto& c : cases) {
        show(c.choice);
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Which machine?"));
        EXPECT_TRUE(shows(window, c.text)) << ::testing::PrintToString(plain_texts_in(window));
        window->click(text_bounds(window, "MEGA65 — Xemu")->center());
        const auto* choice = last_run<run_msg::PromptChoice>(window);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->choice, 1);
        // Both machine buttons send a PromptChoice, 1 for the MEGA65 and 0 for the C64. The second
        // press is read by a fresh lookup, which finds the newer message.
        window->click(text_bounds(window, "C64 — VICE")->center());
        EXPECT_EQ(last_run<run_msg::PromptChoice>(window)->choice, 0);
        window->click(text_bounds(window, "Cancel (Esc)")->center());
        EXPECT_NE(last_of<msg::CloseCards>(window), nullptr);
    }
}

TEST_F(RunCard, MissingEmulatorAndMachineOfferSetUp) {
    show(choices::EmulatorMissing{emulators::Emulator::Xemu, "Xemu is not set up."});
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Not set up"));
        EXPECT_TRUE(shows(window, "This MEGA65 program runs in Xemu, and Xemu cannot start yet."));
        EXPECT_TRUE(shows(window, "Xemu is not set up."));
        window->click(text_bounds(window, "Set up… (Return)")->center());
        EXPECT_NE(last_run<run_msg::SetUpEmulator>(window), nullptr);
    }
    show(choices::MachineMissing{1, "No C64 Ultimate is saved."});
    Ui window = ui();
    EXPECT_TRUE(shows(window, "No machine"));
    EXPECT_TRUE(shows(window, "Alt+double-click runs a program on the real machine, which is not set up yet."));
    // The button has the same label as on the emulator card, but the prompt behind it decides the
    // message: SetUpMachine here, SetUpEmulator above.
    window->click(text_bounds(window, "Set up… (Return)")->center());
    EXPECT_NE(last_run<run_msg::SetUpMachine>(window), nullptr);
}

TEST_F(RunCard, FloppyCardListsConfigurationsAndDrives) {
    show(floppy(7));
    Ui window = ui();
    EXPECT_TRUE(shows(window, "Game.adf"));
    EXPECT_TRUE(shows(window, "Model 0")) << "configurations are named without their extension";
    // The place is taken before DF2 is pressed and is still right afterwards, because the press
    // changes no state and so cannot move the rows.
    const auto first = text_bounds(window, "Model 0");
    ASSERT_TRUE(first);
    window->click(text_bounds(window, "DF2")->center());
    const auto* drive = last_run<run_msg::FloppyDriveSelected>(window);
    ASSERT_NE(drive, nullptr);
    // Drives count from 0, so DF2 is 2 and not the third position's 3.
    EXPECT_EQ(drive->drive, 2);
    window->click(first->center());
    const auto* config = last_run<run_msg::FloppyConfigSelected>(window);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->index, 0u);
    window->click(text_bounds(window, "Boot (Return)")->center());
    EXPECT_NE(last_run<run_msg::RunFloppy>(window), nullptr);
}

TEST_F(RunCard, WithoutConfigurationsTheCardSaysWhereItLookedAndCannotBoot) {
    // With no configurations the card explains itself, and with no folders in the prompt the list
    // of places looked in reads "nowhere".
    show(floppy(0));
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "No FS-UAE configuration (.fs-uae) was found. Save one in the emulator first — it "
                                  "decides the model, Kickstart and memory. Looked in: nowhere — set a config on the "
                                  "Emulators page so its folder is searched."))
            << ::testing::PrintToString(plain_texts_in(window));
        window->click(text_bounds(window, "Boot (Return)")->center());
        // Asks for msg::Run itself rather than one kind of run message, so a press that sent some
        // other run message would fail too.
        EXPECT_EQ(last_of<msg::Run>(window), nullptr) << "the disabled button sends nothing";
    }
    choices::HdfPrompt hdf;
    hdf.name = "Work.hdf";
    // Two folders, to show that they are joined with a comma in the order given.
    hdf.folders = {"/home/u/Documents/Amiberry", "/cfg"};
    show(hdf);
    Ui window = ui();
    EXPECT_TRUE(shows(window, "No Amiberry configuration (.uae) was found. Save one in Amiberry first — it decides the "
                              "model, Kickstart and memory. Looked in: /home/u/Documents/Amiberry, /cfg."))
        << ::testing::PrintToString(plain_texts_in(window));
}

TEST_F(RunCard, DiskCardsSendTheirModesAndOpen) {
    choices::UltimateDiskPrompt disk;
    disk.name = "disk.d64";
    show(disk);
    {
        Ui window = ui();
        EXPECT_TRUE(shows(window, "Disk — drive A, device 8"));
        window->click(text_bounds(window, "Mount and run")->center());
        const auto* mode = last_run<run_msg::UltimateDiskModeSelected>(window);
        ASSERT_NE(mode, nullptr);
        // The modes are numbered from 0, so "Mount and run" is 1, as "Mount disk" is 0 on the D81
        // card below. Choosing a mode does not run the disk; Open sends that as a message of its
        // own.
        EXPECT_EQ(mode->mode, 1);
        window->click(text_bounds(window, "Open (Return)")->center());
        EXPECT_NE(last_run<run_msg::RunUltimateDisk>(window), nullptr);
    }
    choices::D81Prompt d81;
    d81.name = "disk.d81";
    show(d81);
    Ui window = ui();
    EXPECT_TRUE(shows(window, "External disk — device 8"));
    window->click(text_bounds(window, "Mount disk")->center());
    ASSERT_NE(last_run<run_msg::D81ModeSelected>(window), nullptr);
    EXPECT_EQ(last_run<run_msg::D81ModeSelected>(window)->mode, 0);
    window->click(text_bounds(window, "Open (Return)")->center());
    EXPECT_NE(last_run<run_msg::RunD81>(window), nullptr);
}

} // namespace
} // namespace file_manager::chrome::window_tests
