/*
 * Draws the small dialogs from the current StudioApp, which the views read and never change.
 * Buttons, fields and lists carry messages, and the handlers for those messages alter the state
 * the next drawing reads. layers stacks the open dialogs and marks the top one as the scope for
 * Tab, which focus_key then walks. The confirmation has its own layer and stays out of that scope.
 * Views that dereference an optional dialog state rely on their caller having checked it.
 */
#include <studio/app/dialogs/report_updates.hpp>
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/product.hpp>
#include <studio/project/project_template.hpp>
#include <studio/shortcuts/registry.hpp>

#include <editor/modes/menu.hpp>

#include <core/debug_text.hpp>

#include <ui/pick_list.hpp>
#include <ui/start_page.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs::view {

// Picks the note under the shortcuts list; groups other than Explorer share the pointer to the
// editor's help. The Help command must keep its entry in the editor's menu, because the entry is
// dereferenced without a check. A profile that gives Help no chord shows a dash.
std::string page_note(std::string_view group, editor::app::KeymapProfile profile) {
    if (group == "Explorer")
        return "These work while the file tree has focus.";
    // The editor's help is its View menu's Help row, on the chord that row shows in the key profile in use.
    const auto* help = editor::modes::menu::entry_for(editor::app::Command::Help);
    return fmt::format(
        "Editor keys (motions, editing, search): View ▸ Help, or {} with a project open.",
        editor::modes::menu::accelerator_for(*help, profile == editor::app::KeymapProfile::Vim, true).value_or("—"));
}

Element about_view(const StudioApp& app) {
    const auto& t = app.theme;
    // Sizes below are written for scale 1 and multiplied by s, so text, gaps and card width grow
    // together.
    const float s = dialog_scale(app.font_size);
    auto column = gui::column<app::Message>().spacing(10 * s);
    column.push(label(std::string(product_name), 20 * s, colour(t.accent)));
    column.push(label(fmt::format("Version {}", product_version), 13 * s, colour(t.fg)));
    const update::Check check = app.updates.check();
    // No line means the dialog says nothing about updates. A newer version gets the ok colour and
    // a button for its notes; any other state is one muted line.
    if (auto line = update::about_line(check)) {
        if (std::holds_alternative<update::check::Newer>(check))
            column.push(gui::row<app::Message>(
                            {label(std::move(*line), 13 * s, colour(t.ok)),
                             gui::container<app::Message>(button("Release Notes", colour(t.ok), s,
                                                                 app::Message(msg::Update{updates::OpenNotes{}})))
                                 .id(gui::Id("studio-about-release-notes"))})
                            .spacing(10 * s)
                            .align_items(gui::Align::Center));
        else
            column.push(label(std::move(*line), 12 * s, colour(t.muted)));
    }
    column.push(label("The integrated IDE for retro development.", 13 * s, colour(t.fg)));
    column.push(
        label("Studio is built with open-source libraries, the Hack font and Lucide icons.", 11 * s, colour(t.muted)));
    column.push(gui::row<app::Message>({button("Close (Esc)", colour(t.accent), s, wrap(AboutToggled{})),
                                        gui::container<app::Message>(button("Third-Party Licences", colour(t.fg), s,
                                                                            wrap(ShowThirdPartyLicences{})))
                                            .id(gui::Id("studio-about-licences"))})
                    .spacing(10 * s));
    return card(t, column, 460 * s, app.window_width, colour(t.accent), 24);
}

// The rail on the left and the list on the right both follow shortcut_group. Pressing a rail entry
// sends the same message as the arrow keys do, so the two ways of choosing cannot drift apart.
Element help_view(const StudioApp& app) {
    const auto& t = app.theme;
    const float s = dialog_scale(app.font_size);
    std::vector<ui::RailEntry<app::Message>> entries;
    for (auto group : shortcuts::groups())
        entries.push_back(
            {std::string(group), group == app.dialogs.shortcut_group, wrap(ShortcutGroupSelected{std::string(group)})});
    auto rail = ui::settings_rail<app::Message>(std::move(entries), colour(t.fg), colour(t.accent), 140 * s, s);
    auto list = gui::column<app::Message>().spacing(6 * s);
    // Rows keep the registry's order; those of other groups are skipped.
    for (const auto& row : shortcuts::registry()) {
        if (row.group != app.dialogs.shortcut_group)
            continue;
        // An action without a chord is still listed, with a dash in the chord column.
        std::string chord = row.label_for(shortcuts::LabelStyle::Words).value_or("—");
        list.push(gui::row<app::Message>({fixed_label(std::move(chord), 13 * s, colour(t.accent), 140 * s),
                                          label(std::string(row.action), 13 * s, colour(t.fg))})
                      .spacing(12 * s));
    }
    auto content = gui::column<app::Message>().spacing(16).width(gui::Length::fill());
    content.push(label(fmt::format("{} — {} {}", app.dialogs.shortcut_group, product_name, product_version), 18 * s,
                       colour(t.accent)));
    content.push(label("↑ / ↓: category · Esc: close", 12 * s, colour(t.muted)));
    // The list scrolls in what a short window leaves beside the title, the notes and the button.
    content.push(scroll_area(t, list, capped(300 * s, app.window_height, 48 + 200 * s)));
    // The key profile is passed along because the chord for the editor's help differs between
    // profiles.
    content.push(label(page_note(app.dialogs.shortcut_group, app.editor.keymap_profile), 12 * s, colour(t.muted)));
    content.push(button("Close (Esc)", colour(t.accent), s, app::Message(msg::ShortcutsToggled{})));
    return card(t, gui::row<app::Message>({rail, content}).spacing(16), 720 * s, app.window_width, colour(t.accent));
}

Element recent_projects_view(const StudioApp& app) {
    const auto& t = app.theme;
    const float s = dialog_scale(app.font_size);
    const auto folders = openable_recent_projects(app);
    // Clamped the same way as for Return in dialog_key, so the highlighted row is the one that
    // opens. With an empty list, size() - 1 would wrap round to a huge number, hence the test
    // first.
    const std::size_t selected = folders.empty() ? 0 : std::min(app.dialogs.recent_selection, folders.size() - 1);
    auto list = gui::column<app::Message>().spacing(4 * s);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto& folder = folders[i];
        // A path without a last part, such as the root folder, is shown whole as the name, with an
        // empty second line.
        std::string name = folder.has_filename() ? core::path_text(folder.filename()) : core::path_text(folder);
        std::string parent = folder.has_filename() ? core::path_text(folder.parent_path()) : std::string();
        Element lines = gui::column<app::Message>({label(std::move(name), 14 * s, colour(t.fg)),
                                                   label(std::move(parent), 11 * s, colour(t.muted))})
                            .spacing(2 * s);
        // Rows other than the selected one keep this default style.
        gui::ContainerStyle style;
        if (i == selected)
            style = gui::ContainerStyle{.background = colour(t.surface_2),
                                        .border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(4.0f)}};
        Element row = gui::container(lines)
                          .padding(gui::Padding::symmetric(6 * s, 10 * s))
                          .width(gui::Length::fill())
                          .style(style);
        // A press opens the project at once; it does not move the selection first.
        list.push(gui::mouse_area(row)
                      .on_press(app::Message(msg::OpenRecentProject{folder.string()}))
                      .interaction(gui::CursorShape::Pointer));
    }
    if (folders.empty())
        list.push(label("No other recent project to open.", 13 * s, colour(t.muted)));
    auto column = gui::column<app::Message>().spacing(16);
    column.push(label("Open Recent Project", 18 * s, colour(t.accent)));
    column.push(label("↑ / ↓: choose · Enter: open · Esc: close", 12 * s, colour(t.muted)));
    // The last argument is the height kept for the rest of the dialog: at scale 1 the list asks
    // for 360 and leaves 48 + 170 = 218 to the title, hint and button.
    column.push(scroll_area(t, list, capped(360 * s, app.window_height, 48 + 170 * s)));
    column.push(button("Close (Esc)", colour(t.fg), s, wrap(RecentToggled{})));
    return card(t, column, 520 * s, app.window_width, colour(t.accent));
}

// Needs an open form: layers checks new_project before calling. Everything shown comes from that
// form, so a handler that changes it needs no further step to update the dialog.
Element new_project_view(const StudioApp& app) {
    const auto& t = app.theme;
    const float s = dialog_scale(app.font_size);
    const auto& form = *app.dialogs.new_project;
    const auto& chosen = project::template_at(form.template_index);
    // The fixed width of 120 at scale 1 lines up the fields behind their captions.
    auto cell = [&](std::string text) { return fixed_label(std::move(text), 14 * s, colour(t.fg), 120 * s); };
    auto column = gui::column<app::Message>().spacing(12);
    column.push(label("New project", 18 * s, colour(t.accent)));
    // Return in the name field sends CreateProject, the same message as the Create button below.
    column.push(gui::row<app::Message>(
                    {cell("Name"), field(
                                       t, "my-game", form.name, s,
                                       [](std::string text) { return wrap(NewProjectNameChanged{std::move(text)}); },
                                       wrap(CreateProject{}), gui::Id(new_project_name_id))})
                    .spacing(8));
    // The accent colour marks the mode in use. The messages carry the wanted mode rather than a
    // toggle, so pressing the current one twice changes nothing.
    column.push(gui::row<app::Message>({cell("Create in"),
                                        button("New folder", form.existing ? colour(t.muted) : colour(t.accent), s,
                                               wrap(NewProjectModeSelected{false})),
                                        button("Existing folder", form.existing ? colour(t.accent) : colour(t.muted), s,
                                               wrap(NewProjectModeSelected{true}))})
                    .spacing(8));
    // Without a location the prompt depends on the mode, since a new folder needs a parent and an
    // existing one is picked itself.
    Element where =
        form.location ? elided_label(t, core::path_text(*form.location), 13 * s, colour(t.fg))
                      : elided_label(t, form.existing ? "— choose the project folder —" : "— choose a parent folder —",
                                     13 * s, colour(t.muted));
    column.push(gui::row<app::Message>({cell(form.existing ? "Folder" : "Location"), where,
                                        button("Browse…", colour(t.accent), s, wrap(NewProjectLocationBrowse{}))})
                    .spacing(8));
    const std::string entry(chosen.entry);
    std::string description;
    // Four texts, by mode and by whether a location is set. They tell the user what Create will
    // write before it is pressed, so they have to match what project creation does in each mode.
    if (!form.existing && !form.location) {
        description = fmt::format("Creates a new folder with tamlore-project.json and a starter {}.", entry);
    } else if (!form.existing) {
        auto trimmed = core::utf8::trim(form.name);
        // The project goes into a folder below the location: /work with the name " pong " shows
        // /work/pong, and with a blank name /work/<name>. The trimming affects this text alone;
        // form.name stays as typed.
        auto target = *form.location / (trimmed.empty() ? std::string("<name>") : std::string(trimmed));
        description =
            fmt::format("Creates {} with tamlore-project.json and a starter {}.", core::path_text(target), entry);
    } else if (!form.location) {
        description = fmt::format("Writes tamlore-project.json into the folder you pick; its files stay as they are, "
                                  "and {} is only written if there is none.",
                                  entry);
    } else {
        description = fmt::format("Writes tamlore-project.json into {}; its files stay as they are, and {} is only "
                                  "written if there is none.",
                                  core::path_text(*form.location), entry);
    }
    column.push(label(std::move(description), 12 * s, colour(t.muted)));
    // Built in the order of project::templates, so a position here is also a template index.
    std::vector<std::string> labels;
    for (const auto& row : project::templates)
        labels.emplace_back(row.label);
    column.push(cell("Template"));
    // The dropdown works with label text, so its callback turns the picked label back into an
    // index. Two templates with the same label would both give the first one. The callback holds
    // its own copy of labels because it runs after this function has returned.
    column.push(gui::container(ui::dropdown<app::Message>(t, labels, std::optional(std::string(chosen.label)), s,
                                                          [labels](const std::string& picked) {
                                                              // A label that is not found gives labels.size(), an
                                                              // index the NewProjectTemplateSelected handler
                                                              // ignores.
                                                              auto found = std::ranges::find(labels, picked);
                                                              const auto index =
                                                                  static_cast<std::size_t>(found - labels.begin());
                                                              return wrap(NewProjectTemplateSelected{index});
                                                          }))
                    .id(gui::Id(new_project_template_id)));
    if (form.status) {
        const auto tone = form.status->second;
        // Any tone other than Good and Attention is drawn as danger, which covers Failure.
        const auto c = tone == NewProjectForm::Tone::Good        ? colour(t.fg)
                       : tone == NewProjectForm::Tone::Attention ? colour(t.attention)
                                                                 : colour(t.danger);
        column.push(label(form.status->first, 13 * s, c));
    }
    // Create stays pressable while a project is being made; create_project ignores the press as
    // long as creating is set.
    column.push(gui::row<app::Message>({gui::container(button("Create", colour(t.accent), s, wrap(CreateProject{})))
                                            .id(gui::Id(new_project_create_id)),
                                        button("Cancel (Esc)", colour(t.fg), s, wrap(NewProjectClosed{}))})
                    .spacing(8));
    return card(t, column, 560 * s, app.window_width, colour(t.accent));
}

// Needs an open confirmation, which confirmation_layer checks. The texts of both buttons come from
// the question itself, while the messages are the same for each one: the stored action decides
// what accepting does.
Element confirm_view(const StudioApp& app) {
    const auto& t = app.theme;
    const float s = dialog_scale(app.font_size);
    const auto& c = *app.dialogs.confirm;
    auto column = gui::column<app::Message>().spacing(16);
    column.push(label(c.title, 18 * s, colour(t.danger)));
    column.push(label(c.body, 14 * s, colour(t.fg)));
    // The danger colour goes to the button that acts and the accent to the one that backs out.
    column.push(gui::row<app::Message>({button(c.button, colour(t.danger), s, wrap(ConfirmAccepted{})),
                                        button(c.cancel, colour(t.accent), s, wrap(ConfirmCancelled{}))})
                    .spacing(12));
    return card(t, column, 420 * s, app.window_width, colour(t.danger));
}

} // namespace studio::app::dialogs::view

namespace studio::app::dialogs {

// The order of these checks is the stacking order, last on top: the report lies over About, which
// lies over the recent projects. Just the last layer gets the focus scope's id, so Tab cannot
// reach fields hidden beneath it. With nothing open the result is empty and there is no scope.
std::vector<gui::Element<app::Message>> layers(const StudioApp& app) {
    std::vector<gui::Element<app::Message>> out;
    const auto& d = app.dialogs;
    if (d.settings)
        out.push_back(view::settings_view(app));
    if (d.shortcuts)
        out.push_back(view::help_view(app));
    if (d.new_project)
        out.push_back(view::new_project_view(app));
    if (d.recent)
        out.push_back(view::recent_projects_view(app));
    if (d.about)
        out.push_back(view::about_view(app));
    if (auto report = report_dialog::layer(app))
        out.push_back(std::move(*report));
    // Tab walks the fields of the dialog on top.
    if (!out.empty())
        out.back() = gui::container(std::move(out.back()))
                         .id(gui::Id(std::string(focus_scope)))
                         .width(gui::Length::fill())
                         .height(gui::Length::fill());
    return out;
}

// An empty result means the key is not handled here. That goes for keys other than Tab, for Tab
// with Control, and when no dialog is open. A confirmation needs its own test because any_open
// counts it too, yet its layer has no focus scope, and Tab would walk the dialog beneath it.
std::optional<Task> focus_key(const StudioApp& app, const gui::keyboard::KeyPressed& press) {
    if (!press.key.is_named(gui::NamedKey::Tab) || press.modifiers.control || !any_open(app) || app.dialogs.confirm)
        return std::nullopt;
    const gui::Id scope{std::string(focus_scope)};
    // Shift reverses the direction; both calls are given the scope that layers put on the top
    // dialog.
    return Task(press.modifiers.shift ? gui::focus_previous(scope) : gui::focus_next(scope));
}

// Kept apart from layers so that the caller can place the question separately from the other
// dialogs.
std::optional<gui::Element<app::Message>> confirmation_layer(const StudioApp& app) {
    if (!app.dialogs.confirm)
        return std::nullopt;
    return view::confirm_view(app);
}

} // namespace studio::app::dialogs
