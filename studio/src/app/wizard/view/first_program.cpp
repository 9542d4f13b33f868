/*
 * Draws the wizard's last step, where the user tries the tools and gets a first sample program. It
 * is a pure view: it reads the wizard, the plan and the app and builds a column, and its buttons
 * send messages that the wizard's update carries out. The candidate, a language paired with a
 * sample, drives the page; without one there is just a hint to go back. Below the language choice
 * come the optional proof build, then opening or copying the sample, then notes on what was saved
 * and what is still queued.
 */
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>

#include <studio/menus/chord_labels.hpp>
#include <studio/shortcuts/registry.hpp>
#include <studio/app/workbench/flow.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_view {
namespace {

using dialogs::view::colour;
using dialogs::view::label;
namespace wm = wizard_flow::message;

// Gives the shortcut as the registry has it now, so the texts follow the registered key. A row for
// the action without a label in words is passed over and the search goes on; the fallback is used
// when no row gives one.
std::string chord(std::string_view action, std::string_view fallback) {
    for (const auto& row : shortcuts::registry())
        if (row.action == action)
            if (auto text = row.label_for(shortcuts::LabelStyle::Words))
                return *text;
    return std::string(fallback);
}

Element titled(const core::theme::Theme& t, std::string title, std::string help, float s) {
    return gui::row<app::Message>(
               {label(std::move(title), 14 * s, colour(t.accent)), ui::help<app::Message>(help, t, s)})
        .spacing(8);
}

} // namespace

Element first_program(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan) {
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    auto column = gui::column<app::Message>().spacing(18);
    auto candidate = w.candidate();
    // Everything below reads the candidate, so this return has to stay ahead of it.
    if (!candidate) {
        column.push(label("No language is set up yet.", 14 * s, colour(t.fg)));
        column.push(label("Go back to Languages and install one. Any one is enough.", 12 * s, colour(t.muted)));
        return column;
    }
    const std::string build_key = chord("Build", "Ctrl+Shift+B");
    const std::string run_key = chord("Run", "Ctrl+Shift+R");
    const std::string sample(candidate->sample->id);
    const auto toolchains = plan.buildable_toolchains();
    // With a single toolchain there is nothing to choose, so the question is left out.
    if (toolchains.size() > 1) {
        auto buttons = studio::view::flow<app::Message>().spacing(8).line_spacing(6);
        // The highlight follows the candidate's toolchain and not the stored choice, so it marks
        // the language that the check and the sample below will really use. A toolchain without a
        // label for this machine shows its id.
        for (const auto& toolchain : toolchains)
            buttons.push(button("wizard-language-" + toolchain,
                                wizard::choice_label(w.machine, toolchain).value_or(toolchain),
                                toolchain == candidate->target.toolchain ? colour(t.accent) : colour(t.fg), s,
                                send(wm::ChooseLanguage{toolchain})));
        column.push(
            gui::column<app::Message>({label("Which language for your first program?", 14 * s, colour(t.fg)), buttons})
                .spacing(8));
    }
    // Not every toolchain has a language name for this machine; the sentence then names just the
    // sample.
    auto language = wizard::language_for(w.machine, candidate->target.toolchain);
    column.push(
        gui::column<app::Message>(
            {label(language ? fmt::format("Your first program is in {} — {}.", *language, sample)
                            : fmt::format("Your first program: {}.", sample),
                   14 * s, colour(t.fg)),
             label(fmt::format("It teaches one thing — {}.", candidate->sample->lesson), 12 * s, colour(t.muted))})
            .spacing(4));

    auto check = gui::column<app::Message>().spacing(6);
    check.push(
        titled(t, "1. Check the tools (optional)",
               fmt::format("Builds a throwaway copy with your tools, then deletes it. Nothing is saved; you only "
                           "find out whether {} will work.",
                           build_key),
               s));
    // While a proof is running the button has no message, so a second build can't be started from
    // here.
    check.push(button("wizard-check-tools", "Check the tools", colour(t.accent), s,
                      w.proving ? std::nullopt : std::optional(send(wm::CheckTools{}))));
    // A running build hides the result of an earlier one, so an old success or failure is not read
    // as the answer to the new check.
    if (w.proving) {
        check.push(label(fmt::format("Building {} with your tools…", w.proving->candidate.sample->id), 12 * s,
                         colour(t.muted)));
    } else if (w.proof) {
        if (const auto* failed = std::get_if<wizard::proof::Failed>(&w.proof->outcome))
            check.push(label(fmt::format("The {} sample did not build — {}", w.proof->sample, failed->sentence), 12 * s,
                             colour(t.danger)));
        else {
            // Relies on an outcome being either Failed or Built. With a third kind, std::get would
            // throw here while the page is being drawn.
            const auto& built = std::get<wizard::proof::Built>(w.proof->outcome);
            check.push(label(fmt::format("Built {} from the {} sample: {}, {} bytes. This toolchain works.",
                                         w.proof->target, w.proof->sample, built.file, built.bytes),
                             12 * s, colour(t.ok)));
        }
    }
    column.push(check);

    const auto* emulator = w.chosen_emulator();
    // Completes the sentence "Ctrl+Shift+R …" below. It names the emulator by its probe's label,
    // or by the need's label when there is no probe, and promises a run just when the emulator is
    // usable.
    std::string runs =
        emulator && discovery::usable(emulator->finding)
            ? fmt::format("runs it in {}", emulator->probe != nullptr ? emulator->probe->label : emulator->need.label)
            : std::string("runs it once an emulator is installed (Emulators)");
    std::optional<std::string> setting;
    // Left empty when the user has not picked a folder, which leaves the choice to
    // samples::projects_dir. The text below then shows the folder that comes out of it.
    if (app.projects_dir)
        setting = app.projects_dir->string();
    const auto projects = samples::projects_dir(setting);
    auto open = gui::column<app::Message>().spacing(6);
    open.push(titled(t, "2. Open it and start writing",
                     fmt::format("In the editor, {} builds your copy and {} {}.", build_key, run_key, runs), s));
    open.push(
        gui::row<app::Message>({Element(gui::container(label(fmt::format("Open copies {} to {}, opens it, and closes "
                                                                         "this setup. Copy only copies it, and this "
                                                                         "setup stays open.",
                                                                         sample, projects.string()),
                                                             12 * s, colour(t.muted)))
                                            .width(gui::Length::fill())),
                                button("wizard-projects-folder", "Change projects folder…", colour(t.accent), s,
                                       send(wm::BrowseProjectsDir{}))})
            .spacing(8));
    open.push(studio::view::flow<app::Message>(
                  {button("wizard-open-sample", fmt::format("Open {} in the editor", sample), colour(t.accent), s,
                          send(wm::OpenSample{sample})),
                   button("wizard-copy-sample", fmt::format("Copy {} to your projects folder", sample), colour(t.fg), s,
                          send(wm::CopySample{sample}))})
                  .spacing(8)
                  .line_spacing(6));
    column.push(open);
    // Good news is in plain text colour, Attention has its own, and any other tone is shown as a
    // danger.
    if (w.copy_note) {
        auto c = w.copy_note->tone == build::Tone::Good        ? colour(t.fg)
                 : w.copy_note->tone == build::Tone::Attention ? colour(t.attention)
                                                               : colour(t.danger);
        column.push(label(w.copy_note->text, 12 * s, c));
    }
    // Not set means nothing has been applied yet, and no line is shown. Zero is a result of its
    // own: 0 gives "already saved", 1 gives "Saved 1 tool path", 3 gives "Saved 3 tool paths".
    if (w.applied) {
        std::string saved =
            *w.applied == 0 ? std::string("Your tool paths were already saved.")
            : *w.applied == 1
                ? fmt::format("Saved 1 tool path, so {} finds it outside this walk too.", build_key)
                : fmt::format("Saved {} tool paths, so {} finds them outside this walk too.", *w.applied, build_key);
        column.push(label(saved, 11 * s, colour(t.muted)));
    }
    // Warns that opening the sample closes the setup while other machines still wait in the queue.
    if (!w.queue.empty()) {
        std::vector<std::string> labels;
        for (const auto& m : w.queue)
            labels.push_back(machine_label_for(m));
        column.push(
            label(fmt::format("Still to set up: {}. Copy keeps this setup open for them; Open closes it, and File ▸ "
                              "Set Up Machines… brings it back.",
                              fmt::join(labels, ", ")),
                  12 * s, colour(t.accent_3)));
    }
    return column;
}

} // namespace studio::app::wizard_view
