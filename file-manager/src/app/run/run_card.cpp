/*
 * Draws the card for whichever run prompt is open, and no card when there is none. run_card looks
 * at the app's run state, prompt_card picks the builder for the prompt's type, and each builder
 * assembles a body and a row of buttons that framed puts into a card of one width. Nothing here
 * changes state: a button carries a message, and the selection it shows comes from the prompt, so
 * a click shows up only once the prompt has been updated and the card is built again.
 */
#include "run_card.hpp"

#include <file_manager/emulators/emulator.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::chrome::window_parts {

namespace {

namespace msg = app::msg;
namespace run_msg = app::run_msg;
using emulators::Emulator;

constexpr float run_card_width = 640.0f;

// Run messages are nested inside the app's own message type, so each button on these cards that
// belongs to the run flow goes through this wrapper.
AppMessage run_message(app::RunMessage message) {
    return AppMessage(msg::Run{std::move(message)});
}

std::string_view machine_of(Emulator emulator) {
    switch (emulator) {
    case Emulator::Vice:
        return "C64";
    case Emulator::Xemu:
        return "MEGA65";
    // Emulators other than Vice and Xemu are taken to be Amiga ones, so an emulator for another
    // machine needs its own case here or the card will name the wrong computer.
    default:
        return "Amiga";
    }
}

AppElement run_text(std::string text, float size, gui::Color colour) {
    return paragraph(std::move(text), size, colour);
}

// The chosen option differs from the others only in colour: accent when chosen, muted when not. It
// stays clickable, and clicking it sends the same choice again.
AppElement choice_button(const CardContext& card, std::string label, bool chosen, app::RunMessage message) {
    const auto colour = ui::to_gui(chosen ? card.theme.accent : card.theme.muted);
    return button(card, std::move(label), colour, run_message(std::move(message)));
}

gui::Row<AppMessage> run_buttons() {
    return gui::row<AppMessage>().align_items(gui::Align::Center);
}

// Cancelling sends the general CloseCards message, not a run message, so no answer to the prompt
// is given. Callers add it last to keep it at the end of the row.
void push_cancel(const CardContext& card, gui::Row<AppMessage>& buttons, const char* label) {
    buttons.push(button(card, label, ui::to_gui(card.theme.muted), AppMessage(msg::CloseCards{})));
}

AppElement framed(const CardContext& card, std::string title, gui::Column<AppMessage> body,
                  gui::Row<AppMessage> buttons) {
    return card_sized<AppMessage>(card.frame(), std::move(title), AppElement(body.spacing(8)), std::move(buttons),
                                  run_card_width);
}

AppElement which_machine(const CardContext& card, const run_choices::Choice& choice) {
    // The same two buttons answer both questions, so only the explanation differs. A .d81 is a
    // matter of which machine reads the disk, while a program is in doubt because of its load
    // address, shown in hex.
    const std::string text =
        choice.question == run_choices::Question::D81Machine
            ? fmt::format("{} is a .d81: a C64 reads it through a 1581 drive, and the MEGA65 reads it natively.",
                          choice.name)
            : fmt::format("{} loads at ${:04X} — not where a C64 ($0801) or a MEGA65 ($2001) BASIC program starts, "
                          "so File Manager cannot tell which machine it is for.",
                          choice.name, choice.load_address);
    auto buttons = run_buttons();
    const auto accent = ui::to_gui(card.theme.accent);
    // The numbers are a contract with prompt_choice, where 0 starts VICE and 1 leads to Xemu.
    // Changing the order of the buttons is harmless, but changing the numbers would start the
    // wrong emulator.
    buttons.push(button(card, "C64 — VICE", accent, run_message(run_msg::PromptChoice{0})));
    buttons.push(button(card, "MEGA65 — Xemu", accent, run_message(run_msg::PromptChoice{1})));
    push_cancel(card, buttons, "Cancel (Esc)");
    return framed(card, "Which machine?", gui::column<AppMessage>({body_text(card, text)}), std::move(buttons));
}

AppElement emulator_missing(const CardContext& card, const run_choices::EmulatorMissing& missing) {
    const auto name = emulators::label(missing.emulator);
    auto body =
        gui::column<AppMessage>({body_text(card, fmt::format("This {} program runs in {}, and {} cannot start yet.",
                                                             machine_of(missing.emulator), name, name)),
                                 run_text(missing.message, card.t - 1, ui::to_gui(card.theme.attention))});
    auto buttons = run_buttons();
    buttons.push(
        button(card, "Set up… (Return)", ui::to_gui(card.theme.accent), run_message(run_msg::SetUpEmulator{})));
    push_cancel(card, buttons, "Close (Esc)");
    return framed(card, "Not set up", std::move(body), std::move(buttons));
}

AppElement machine_missing(const CardContext& card, const run_choices::MachineMissing& missing) {
    auto body = gui::column<AppMessage>(
        {body_text(card, key_label("⌥") + "double-click runs a program on the real machine, which is not set up yet."),
         run_text(missing.message, card.t - 1, ui::to_gui(card.theme.attention))});
    auto buttons = run_buttons();
    // Carries no machine id. The section stored in the prompt decides which settings are opened,
    // so the prompt must still be open when this message is handled.
    buttons.push(button(card, "Set up… (Return)", ui::to_gui(card.theme.accent), run_message(run_msg::SetUpMachine{})));
    push_cancel(card, buttons, "Close (Esc)");
    return framed(card, "No machine", std::move(body), std::move(buttons));
}

std::string searched(const std::vector<std::filesystem::path>& folders) {
    // An empty list gets advice in place of a blank, since the callers put this text straight
    // after "Looked in:".
    if (folders.empty())
        return "nowhere — set a config on the Emulators page so its folder is searched";
    std::string out;
    // The separator goes in front of each folder but the first, so folders a and b give "a, b"
    // with no comma left at the end.
    for (const auto& folder : folders)
        out += (out.empty() ? "" : ", ") + folder.string();
    return out;
}

// One button per configuration, six in view before the list scrolls.
template <class Selected>
AppElement config_list(const CardContext& card, const run_choices::ConfigPrompt& prompt, Selected selected) {
    // The caller passes selected to turn an index into its own message type, which lets the floppy
    // and hard disk cards share this list. The index refers to prompt.configs, so the buttons must
    // keep that order.
    auto list = gui::column<AppMessage>().spacing(4).width(gui::Length::fill());
    for (std::size_t i = 0; i < prompt.configs.size(); ++i)
        list.push(choice_button(card, prompt.configs[i].stem().string(), i == prompt.selected, selected(i)));
    const float rows = static_cast<float>(std::min<std::size_t>(prompt.configs.size(), 6));
    // A row is taken as two text heights plus 8, and a scale under 1 counts as 1. With a text size
    // of 13 and a scale of 1, a row is 34: three configurations give 102, and ten give 204, the
    // height of six rows.
    const float height = std::max(card.s, 1.0f) * (2 * card.t + 8) * rows;
    const auto fg = ui::to_gui(card.theme.fg);
    const auto accent = ui::to_gui(card.theme.accent);
    // The style function is kept by the list and called later, so it captures the two colours by
    // value and not the card.
    return gui::scrollable(AppElement(list))
        .direction(gui::ScrollDirection::Vertical)
        .width(gui::Length::fill())
        .height(gui::Length::fixed(height))
        .style([fg, accent](gui::ScrollableStatus status) { return ui::scrollbar(fg, accent, status); });
}

// Without a message the button has nothing to send, which is how a card shows its confirm button
// before there is anything to run.
std::optional<AppMessage> confirm_when(bool ready, app::RunMessage message) {
    return ready ? std::optional<AppMessage>(run_message(std::move(message))) : std::nullopt;
}

AppElement floppy(const CardContext& card, const run_choices::FloppyPrompt& prompt) {
    const auto& theme = card.theme;
    const auto name = emulators::label(prompt.emulator);
    auto body = gui::column<AppMessage>();
    // With no configuration there is nothing to choose from, so the body explains what to save and
    // where the search looked, and the drive buttons are left out too.
    if (prompt.configs.empty()) {
        body.push(run_text(fmt::format("No {} configuration (.{}) was found. Save one in the emulator first — it "
                                       "decides the model, Kickstart and memory. Looked in: {}.",
                                       name, emulators::config_extension(prompt.emulator), searched(prompt.folders)),
                           card.t - 1, ui::to_gui(theme.attention)));
    } else {
        body.push(
            run_text("Config — its model, Kickstart and memory boot the disk", card.t - 1, ui::to_gui(theme.accent)));
        body.push(config_list(card, prompt, [](std::size_t i) { return run_msg::FloppyConfigSelected{i}; }));
        body.push(run_text("Drive", card.t - 1, ui::to_gui(theme.accent)));
        auto drives = run_buttons().spacing(8);
        // The loop number is both the label and the value sent, so DF2 sends 2 and is highlighted
        // while prompt.drive is 2.
        for (std::uint8_t drive = 0; drive < 4; ++drive)
            drives.push(choice_button(card, fmt::format("DF{}", drive), drive == prompt.drive,
                                      run_msg::FloppyDriveSelected{drive}));
        body.push(AppElement(drives));
        body.push(run_text("DF0 boots this disk. DF1–DF3 put it beside the config's own boot disk; a drive the "
                           "config has switched off is switched on for this run.",
                           card.t - 2, ui::to_gui(theme.muted)));
    }
    auto buttons = run_buttons();
    // With no configurations, selected is 0 and the size is 0, so the test fails and Boot carries
    // no message. With one, 0 is less than 1 and it can be pressed.
    buttons.push(button(card, "Boot (Return)", ui::to_gui(theme.accent),
                        confirm_when(prompt.selected < prompt.configs.size(), run_msg::RunFloppy{})));
    push_cancel(card, buttons, "Cancel (Esc)");
    return framed(card, prompt.name, std::move(body), std::move(buttons));
}

AppElement hdf(const CardContext& card, const run_choices::HdfPrompt& prompt) {
    const auto& theme = card.theme;
    const auto name = emulators::label(prompt.emulator);
    auto body = gui::column<AppMessage>();
    // Follows the floppy card, but the extension is fixed to .uae in the text instead of being
    // looked up for the emulator.
    if (prompt.configs.empty()) {
        body.push(run_text(fmt::format("No {0} configuration (.uae) was found. Save one in {0} first — it decides the "
                                       "model, Kickstart and memory. Looked in: {1}.",
                                       name, searched(prompt.folders)),
                           card.t - 1, ui::to_gui(theme.attention)));
    } else {
        body.push(run_text("Config — its model, Kickstart and memory", card.t - 1, ui::to_gui(theme.accent)));
        body.push(config_list(card, prompt, [](std::size_t i) { return run_msg::HdfConfigSelected{i}; }));
        auto modes = run_buttons().spacing(8);
        // Mode 0 boots from the disk and mode 1 attaches it. ask_hdf uses the same numbers when it
        // restores the remembered mode, so the two must change together.
        modes.push(choice_button(card, "Boot from this disk", prompt.mode == 0, run_msg::HdfModeSelected{0}));
        modes.push(choice_button(card, "Attach to the config", prompt.mode == 1, run_msg::HdfModeSelected{1}));
        body.push(AppElement(modes));
        body.push(run_text("Boot keeps the config's drives mounted but non-bootable. Attach leaves its boot disk in "
                           "charge.",
                           card.t - 2, ui::to_gui(theme.muted)));
    }
    auto buttons = run_buttons();
    buttons.push(button(card, "Run (Return)", ui::to_gui(theme.accent),
                        confirm_when(prompt.selected < prompt.configs.size(), run_msg::RunHdf{})));
    push_cancel(card, buttons, "Cancel (Esc)");
    return framed(card, prompt.name, std::move(body), std::move(buttons));
}

// Serves both two-way disk prompts. ModeMessage is the message type that carries the new mode, and
// it has to be named by the caller because it cannot be deduced from the arguments.
template <class ModeMessage>
AppElement disk(const CardContext& card, const run_choices::DiskPrompt& prompt, const char* heading,
                std::array<const char*, 2> modes, const char* note, app::RunMessage confirm) {
    const auto& theme = card.theme;
    auto row = run_buttons().spacing(8);
    // The position in modes is the mode itself: the first label stands for 0 and the second for 1,
    // so the labels must be passed in that order.
    for (std::uint8_t mode = 0; mode < 2; ++mode)
        row.push(choice_button(card, modes[mode], prompt.mode == mode, ModeMessage{mode}));
    auto body = gui::column<AppMessage>({run_text(heading, card.t - 1, ui::to_gui(theme.accent)), AppElement(row),
                                         run_text(note, card.t - 2, ui::to_gui(theme.muted))});
    auto buttons = run_buttons();
    // Confirm is always available here, since one of the two modes is set from the start and no
    // configuration is needed.
    buttons.push(button(card, "Open (Return)", ui::to_gui(theme.accent), run_message(std::move(confirm))));
    push_cancel(card, buttons, "Cancel (Esc)");
    return framed(card, prompt.name, std::move(body), std::move(buttons));
}

AppElement prompt_card(const CardContext& card, const run_choices::RunPrompt& prompt) {
    return std::visit(
        [&](const auto& shown) -> AppElement {
            using T = std::decay_t<decltype(shown)>;
            // The branches are chosen at compile time, as each builder accepts only its own prompt
            // type and the others would not compile for it.
            if constexpr (std::is_same_v<T, run_choices::Choice>) {
                return which_machine(card, shown);
            } else if constexpr (std::is_same_v<T, run_choices::EmulatorMissing>) {
                return emulator_missing(card, shown);
            } else if constexpr (std::is_same_v<T, run_choices::MachineMissing>) {
                return machine_missing(card, shown);
            } else if constexpr (std::is_same_v<T, run_choices::FloppyPrompt>) {
                return floppy(card, shown);
            } else if constexpr (std::is_same_v<T, run_choices::HdfPrompt>) {
                return hdf(card, shown);
            } else if constexpr (std::is_same_v<T, run_choices::D81Prompt>) {
                return disk<run_msg::D81ModeSelected>(
                    card, shown, "External disk — device 8", {"Mount disk", "Mount and run first program"},
                    "Mount leaves native disk autoboot behavior alone. Mount and run asks Xemu to load and run the "
                    "first program with RUN \"*\"; it does not execute AUTOBOOT.C65. Xemu uses your existing ROM and "
                    "SD setup.",
                    run_msg::RunD81{});
            } else {
                return disk<run_msg::UltimateDiskModeSelected>(
                    card, shown, "Disk — drive A, device 8", {"Mount", "Mount and run"},
                    "Mount only leaves the C64 running. Mount and run resets it, loads the first program from drive 8 "
                    "and asks BASIC to RUN. Loading can take a while; disks needing SYS are not supported by this "
                    "loader.",
                    run_msg::RunUltimateDisk{});
            }
        },
        prompt);
}

} // namespace

std::optional<AppElement> run_card(const CardContext& card) {
    if (!card.app.run.prompt)
        return std::nullopt;
    return prompt_card(card, *card.app.run.prompt);
}

} // namespace file_manager::chrome::window_parts
