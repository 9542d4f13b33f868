/*
 * Builds the settings page for one target out of the app's state, which it only reads: fields,
 * lists and buttons report back by sending messages. target_page lays the rows out from top to
 * bottom and leaves the disk contents, include paths, machine choice and preview lines to helpers.
 * The form decides which rows appear: disk fields need a distribution, run arguments need one of
 * four run targets, and the adapter settings follow the chosen toolchain and run target. List rows
 * are addressed by id rather than position, so a message still names its row after the order has
 * changed.
 */
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>
#include <studio/build/toolchain.hpp>

#include <ui/pick_list.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs::view {

namespace {

namespace di = project::distribution_inputs;
namespace ip = project::include_paths;

// The width of 140 is repeated by the Entry cell in target_page, so change both together or their
// fields no longer line up.
Element name_cell(const core::theme::Theme& t, std::string text, float s) {
    return fixed_label(std::move(text), 14 * s, colour(t.fg), 140 * s);
}

Element labelled(Element left, Element right) {
    return gui::row<app::Message>({std::move(left), std::move(right)}).spacing(12);
}

// Reads form.distribution without a check, so it may only be called for a form that has one, as
// target_page makes sure.
Element distribution_view(const core::theme::Theme& t, const TargetForm& form, float s) {
    auto column = gui::column<app::Message>().spacing(8 * s);
    column.push(gui::row<app::Message>({label("Distribution contents", 14 * s, colour(t.fg)),
                                        ui::help<app::Message>("The freshly built program goes first, then these files "
                                                               "and folders, in this order.\n\nA folder adds the files "
                                                               "directly inside it and must not contain subfolders.",
                                                               t, s)})
                    .spacing(6 * s));
    column.push(
        gui::row<app::Message>(
            {fixed_label("Program", 12 * s, colour(t.accent), 112 * s), label("Fresh build", 13 * s, colour(t.fg)),
             field(
                 t, "On-disk name", form.distribution->program_name, s,
                 [](std::string text) { return wrap(TargetDistributionProgramChanged{std::move(text)}); }, std::nullopt,
                 std::nullopt, false, 160 * s)})
            .spacing(8));
    const auto& rows = form.distribution_rows.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // Copied so that the callbacks and messages hold a value of their own. A reference into
        // the rows, or an index, could be out of date by the time the user types or clicks.
        const auto id = row.id;
        auto line = gui::row<app::Message>().spacing(8);
        line.push(fixed_label(row.kind == project::AssetKind::File ? "File" : "Folder contents", 12 * s,
                              colour(t.accent), 112 * s));
        line.push(label(row.source, 13 * s, colour(t.fg)));
        // Only a file gets a name field. A folder row stands for the several files inside it, so
        // there is no single name to set.
        if (row.kind == project::AssetKind::File)
            line.push(field(
                t, "On-disk name", row.name, s,
                [id](std::string text) {
                    return wrap(DistributionInputs{di::Rename{std::move(text), id}});
                },
                std::nullopt, std::nullopt, false, 160 * s));
        column.push(line);
        // The first row has no message for Up and the last has none for Down. With three rows, i =
        // 0 can't move up and i = 2 can't move down, because 2 + 1 equals the row count. A single
        // row can do neither.
        column.push(gui::row<app::Message>(
                        {button("Up", colour(t.accent), s,
                                i == 0 ? std::nullopt : std::optional(wrap(DistributionInputs{di::Move{id, true}}))),
                         button("Down", colour(t.accent), s,
                                i + 1 == rows.size() ? std::nullopt
                                                     : std::optional(wrap(DistributionInputs{di::Move{id, false}}))),
                         button("Remove", colour(t.accent), s, wrap(DistributionInputs{di::Remove{id}}))})
                        .spacing(6));
    }
    column.push(gui::row<app::Message>(
                    {button("Add Files…", colour(t.accent), s, wrap(DistributionInputs{di::AddFiles{}})),
                     button("Add Folder Contents…", colour(t.accent), s, wrap(DistributionInputs{di::AddFolder{}}))})
                    .spacing(8));
    return column;
}

Element include_paths_view(const core::theme::Theme& t, const TargetForm& form, float s) {
    auto column = gui::column<app::Message>().spacing(6 * s);
    column.push(gui::row<app::Message>({label("Include search paths", 14 * s, colour(t.fg)),
                                        ui::help<app::Message>("Folders searched for included files, **in this "
                                                               "order**, relative to the project folder.\n\nThey are "
                                                               "not added to the Explorer.",
                                                               t, s)})
                    .spacing(6 * s));
    const auto& rows = form.include_rows.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto id = rows[i].id;
        // The text is passed on as typed, with no check here. draft_target parses the rows, so a
        // path it refuses turns up as an error in the preview lines further down the page.
        column.push(field(t, "../libs", rows[i].text, s, [id](std::string text) {
            return wrap(IncludePaths{ip::Edit{id, std::move(text)}});
        }));
        column.push(
            gui::row<app::Message>(
                {button("Browse…", colour(t.accent), s, wrap(IncludePaths{ip::Browse{id}})),
                 button("Up", colour(t.accent), s,
                        i == 0 ? std::nullopt : std::optional(wrap(IncludePaths{ip::Move{id, true}}))),
                 button("Down", colour(t.accent), s,
                        i + 1 == rows.size() ? std::nullopt : std::optional(wrap(IncludePaths{ip::Move{id, false}}))),
                 button("Remove", colour(t.accent), s, wrap(IncludePaths{ip::Remove{id}}))})
                .spacing(6));
    }
    column.push(button("Add path", colour(t.accent), s, wrap(IncludePaths{ip::Add{}})));
    // The rows stay editable for other toolchains, and draft_target stores them whichever one is
    // chosen. This hint is all that tells the user they have no effect.
    if (form.toolchain != "acme" && form.toolchain != "vasm" && form.toolchain != "vbcc")
        column.push(label("This toolchain doesn't use include paths.", 12 * s, colour(t.muted)));
    return column;
}

// A refusal is put in front of the error's text, giving for example "Cannot run: no project is
// open" in the danger colour.
Element preview_line(const core::theme::Theme& t, const std::expected<std::string, build::PlanError>& line,
                     std::string_view refusal, float s) {
    if (line)
        return label(*line, 12 * s, colour(t.muted));
    return label(fmt::format("{}{}", refusal, line.error().text), 12 * s, colour(t.danger));
}

// The adapter's own placeholders come first, followed by the three that are listed for every
// toolchain.
std::string placeholder_help(const build::ToolchainAdapter& adapter) {
    std::string rows;
    auto add = [&](std::string_view name, std::string_view meaning) {
        if (!rows.empty())
            rows += '\n';
        // In fmt a doubled brace prints as a single one, so the name root comes out as `{root}`
        // between the backticks.
        rows += fmt::format("- `{{{}}}` {}", name, meaning);
    };
    for (const auto& p : adapter.placeholders())
        add(p.name, p.meaning);
    add("entry", "the entry source file, absolute");
    add("root", "the project directory");
    add("build", "the build directory, <root>/build");
    return fmt::format("**Placeholders**\n\n{}\n\nPut quotes around a word that contains spaces.\n\nThe default line "
                       "isn't saved in the project. Once you edit it, it is.",
                       rows);
}

// The adapter must have a machine kind, because the optional is dereferenced unchecked.
// target_page tests for it before calling.
Element machine_picker(const StudioApp& app, const TargetForm& form, std::string_view adapter, float s) {
    const auto& t = app.theme;
    const auto kind = *machine_kind_of(adapter);
    // The current pick is read from the form's settings, so a machine chosen but not yet saved is
    // the one shown as selected.
    auto picker = machine_settings::target_picker(app.dialogs.settings->setup, kind,
                                                  pref_string(form.settings, adapter, "machine"));
    // Holds one label for each choice, in the same order. Both picker.selected and the callback's
    // loop rely on the two lists sharing their indexes, so don't filter or sort one alone.
    std::vector<std::string> shown;
    for (const auto& choice : picker.choices)
        shown.push_back(choice.shown());
    std::vector<machine_settings::Choice> choices = picker.choices;
    const std::string a(adapter);
    // The callback captures copies because it runs after this function has returned, when picker
    // and the local lists no longer exist.
    auto list = ui::dropdown<app::Message>(t, shown, std::optional(shown[picker.selected]), s,
                                           [choices, shown, a](const std::string& picked) {
                                               // Stays empty when the default is picked, so an
                                               // empty setting stands for "use the default". The
                                               // dropdown reports only a label, which is looked up
                                               // again here. If several choices that aren't the
                                               // default share a label, the last one wins, as the
                                               // loop doesn't stop at a match.
                                               std::string text;
                                               for (std::size_t i = 0; i < shown.size(); ++i)
                                                   if (shown[i] == picked && !choices[i].is_default)
                                                       text = choices[i].text;
                                               return wrap(TargetSettingChanged{a, "machine", text});
                                           });
    return labelled(field_label(t, "Machine", std::nullopt, s), list);
}

} // namespace

Element target_page(const StudioApp& app, float s) {
    const auto& t = app.theme;
    if (!app.dialogs.settings || !app.dialogs.settings->form)
        return gui::column<app::Message>({label("No target is selected.", 14 * s, colour(t.fg)),
                                          label("Pick one on the Project page.", 12 * s, colour(t.muted))})
            .spacing(8);
    const auto& modal = *app.dialogs.settings;
    const auto& form = *modal.form;
    auto column = gui::column<app::Message>().spacing(14);

    // While this target is being renamed, the field shows the typed text and the form keeps the
    // old name. Typing "dem" over "main" shows "dem", with old_name still "main". A rename pending
    // for another target is ignored.
    const std::string shown_name = modal.rename && modal.rename->old_name == form.name ? modal.rename->text : form.name;
    // Copied for the callback, which outlives this call. It is the form's name and not the typed
    // text, so each keystroke refers to the same target.
    const std::string name = form.name;
    column.push(labelled(name_cell(t, "Name", s), field(
                                                      t, "target name", shown_name, s,
                                                      [name](std::string text) {
                                                          return wrap(TargetRenameInput{name, std::move(text)});
                                                      },
                                                      wrap(TargetRenameSubmitted{}))));

    // An entry made only of spaces counts as blank as well. draft_target passes a blank entry on
    // without an error, so the colour and the "required" tag are what point it out on this page.
    const bool entry_blank = core::utf8::trim(form.entry).empty();
    auto entry_cell = gui::row<app::Message>().spacing(6).width(gui::Length::fixed(140 * s));
    entry_cell.push(label("Entry", 14 * s, entry_blank ? colour(t.attention) : colour(t.fg)));
    if (entry_blank)
        entry_cell.push(label("required", 12 * s, colour(t.attention)));
    column.push(
        gui::row<app::Message>({entry_cell,
                                field(t, "main.asm", form.entry, s,
                                      [](std::string text) { return wrap(TargetEntryChanged{std::move(text)}); }),
                                button("Browse…", colour(t.accent), s, wrap(TargetEntryBrowse{}))})
            .spacing(8));

    if (form.distribution) {
        const auto& d = *form.distribution;
        // These texts have to match the ones draft_target accepts. A format added only here could
        // be picked but would then be refused as unsupported.
        static const std::vector<std::string> formats{"D64", "D81"};
        column.push(
            labelled(field_label(t, "Disk image", std::nullopt, s),
                     ui::dropdown<app::Message>(t, formats, std::optional(d.format), s, [](const std::string& f) {
                         return wrap(TargetDistributionFormatChanged{f});
                     })));
        column.push(labelled(name_cell(t, "Disk name", s), field(t, "TAMLORE", d.disk_name, s, [](std::string text) {
                                 return wrap(TargetDistributionNameChanged{std::move(text)});
                             })));
        column.push(labelled(name_cell(t, "Disk ID", s), field(t, "ZK", d.disk_id, s, [](std::string text) {
                                 return wrap(TargetDistributionIdChanged{std::move(text)});
                             })));
        column.push(distribution_view(t, form, s));
    } else {
        column.push(label("Amiga targets can't build a disk image yet.", 12 * s, colour(t.muted)));
    }
    column.push(include_paths_view(t, form, s));
    column.push(
        labelled(field_label(t, "Toolchain", std::nullopt, s),
                 ui::dropdown<app::Message>(t, toolchain_ids, std::optional(form.toolchain), s,
                                            [](const std::string& id) { return wrap(TargetToolchainChanged{id}); })));
    // A run target the list no longer offers still shows as the current value.
    std::vector<std::string> runs = run_target_ids;
    // Without this, a target whose run target is missing from run_target_ids would have a current
    // value that matches no entry in the dropdown.
    if (std::ranges::find(runs, form.run_target) == runs.end())
        runs.push_back(form.run_target);
    column.push(labelled(field_label(t, "Run", std::nullopt, s),
                         ui::dropdown<app::Message>(t, runs, std::optional(form.run_target), s,
                                                    [](const std::string& id) { return wrap(TargetRunChanged{id}); })));

    // Worked out once for each build of the page, so the deploy line and the command line below
    // describe the same state of the form.
    const auto previews = target_previews(app);
    // For other run targets the field and the deploy line are hidden, but the arguments stay in
    // the form and draft_target still stores them.
    if (form.run_target == "fs-uae" || form.run_target == "winuae" || form.run_target == "apollo" ||
        form.run_target == "amiberry") {
        column.push(labelled(field_label(t, "Run arguments",
                                         "Typed exactly as in the **Amiga Shell**. Quotes and spacing are kept as "
                                         "written.\n\nStudio writes them as one line of `deploy.txt`.",
                                         s),
                             field(t, "-map game.map", form.run_arguments, s,
                                   [](std::string text) { return wrap(TargetRunArgumentsChanged{std::move(text)}); })));
        column.push(preview_line(t, previews.deploy, "Cannot deploy: ", s));
    }

    // Settings of the toolchain and of the run target come through the same loop. A machine choice
    // gets the picker, a drawer takes its fallback from the machine, and the rest fall back on the
    // shared tool settings.
    for (const auto& [adapter, info] : adapter_fields(Scope::Target, AdapterFilter{form.toolchain, form.run_target})) {
        const bool machine_adapter = machine_kind_of(adapter).has_value();
        if (machine_adapter && info.key == "machine") {
            column.push(machine_picker(app, form, adapter, s));
        } else if (machine_adapter && info.key == "drawer") {
            // Looked up for the machine currently picked in this form, saved or not, so the
            // drawer's fallback changes along with that choice.
            auto fb = machine_fallback(modal.setup, adapter, pref_string(form.settings, adapter, "machine"), info.key);
            column.push(setting_field_row(t, adapter, info, form.settings, Scope::Target, fb, s));
        } else {
            // Draws on the dialog's unsaved tool drafts as well as the managed value in the setup,
            // so a tool path that is still a draft can already count here.
            auto fb = fallback(true, pref_string(modal.tool_drafts, adapter, info.key),
                               modal.setup.managed(adapter, info.key), std::nullopt, modal.missing_installs);
            column.push(setting_field_row(t, adapter, info, form.settings, Scope::Target, fb, s));
        }
    }

    const auto* adapter = build::toolchain(form.toolchain);
    std::optional<std::string> help;
    // placeholder_help takes a reference, so an unregistered toolchain has to skip it and the
    // command field goes without help.
    if (adapter != nullptr)
        help = placeholder_help(*adapter);
    column.push(labelled(field_label(t, "Command line", help, s), field(t, "", form.command, s, [](std::string text) {
                             return wrap(TargetCommandChanged{std::move(text)});
                         })));
    auto reset = gui::row<app::Message>().spacing(8);
    // The button gets no message while the command already equals the default, spaces around it
    // aside. For a toolchain outside the list in command_is_factory it stays active.
    reset.push(button("Reset to default", colour(t.accent), s,
                      form.command_is_factory() ? std::nullopt : std::optional(wrap(TargetCommandReset{}))));
    if (adapter == nullptr)
        reset.push(
            label(fmt::format("no toolchain adapter registered for {:?}", form.toolchain), 12 * s, colour(t.danger)));
    column.push(reset);
    // Any refusal from draft_target ends up here too, so a blank disk name shows as "Cannot run:
    // Distribution disk name is blank" although its field is much further up the page.
    column.push(preview_line(t, previews.command, "Cannot run: ", s));
    return column;
}

} // namespace studio::app::dialogs::view
