/*
 * Builds the Settings dialog as a tree of elements from the current StudioApp, which it reads and
 * does not change; clicks and typing come back as messages for the app to handle. settings_view
 * picks the page, builds its body, and sets the rail, title, footer and Save row around it. Values
 * still being edited come from the draft in app.dialogs.settings, while the theme, window size and
 * project manifest come from the app itself. Sizes scale with s, derived from the font size, and
 * several widths are worked out by hand, so paddings in one function are repeated as numbers in
 * another.
 */
#include <studio/app/dialogs/view_parts.hpp>
#include <studio/shortcuts/registry.hpp>
#include <studio/app/workbench/flow.hpp>

#include <editor/render/settings_dialog.hpp>
#include <editor/settings/settings.hpp>

#include <core/debug_text.hpp>
#include <core/keys/chord_label.hpp>

#include <ui/pick_list.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs::view {

namespace {

// The position of a name is the numeric value of its Page: rail casts the index to a Page and
// settings_view casts the Page back to an index. Reordering one side without the other would open
// the wrong page or show the wrong title.
constexpr std::array<std::string_view, 5> page_names{"General", "Editor", "Machine", "Project", "Target"};
constexpr std::string_view preview_note = "Changes preview right away. Save keeps them, Dismiss undoes them.";

// The studio's word label of one of its registered chords.
std::string chord(std::string_view symbols) {
    // The registry's own label wins. An unregistered chord, or a row without a Words label, falls
    // through to the general formatter, so the help texts always get some string to show.
    if (const auto* row = shortcuts::find_chord(symbols))
        if (auto text = row->label_for(shortcuts::LabelStyle::Words))
            return *text;
    return core::keys::chord_label(true, 0, symbols);
}

// General and Editor add the preview sentence, while Project and Target share one text because
// both are stored in the project file. There is no default case, so a new Page value would draw an
// empty footer until it gets its own case.
Element footer(const StudioApp& app, Page page, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(2 * s);
    auto muted = colour(t.muted);
    switch (page) {
    case Page::General:
        column.push(label("Saved on this machine.", 12 * s, muted));
        column.push(label(std::string(preview_note), 12 * s, colour(t.accent_3)));
        break;
    case Page::Editor:
        column.push(label("Saved on this machine, in ~/.config/tamlore-editor/config.json.", 12 * s, muted));
        column.push(label(std::string(preview_note), 12 * s, colour(t.accent_3)));
        break;
    case Page::Machine:
        column.push(label("Machines save immediately for Studio and File Manager; Dismiss does not undo them. Tool "
                          "locations wait for Save.",
                          12 * s, muted));
        break;
    case Page::Project:
    case Page::Target:
        column.push(label("Saved in tamlore-project.json, which you commit with your code.", 12 * s, muted));
        break;
    }
    return column;
}

// Gives an entry one of three forms, tested in this order: the selected page is highlighted, a
// project page without an open project is muted, and anything else is a button. The first two
// carry no message, so clicking them does nothing.
Element rail(const StudioApp& app, Page selected, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(4).width(gui::Length::fixed(140 * s));
    for (std::size_t i = 0; i < page_names.size(); ++i) {
        const auto page = static_cast<Page>(i);
        const bool needs_project = page == Page::Project || page == Page::Target;
        std::string name(page_names[i]);
        if (page == selected) {
            column.push(gui::container(label(std::move(name), 14 * s, colour(t.accent)))
                            .padding(gui::Padding::symmetric(6, 8))
                            .width(gui::Length::fill())
                            .style(gui::ContainerStyle{
                                .background = colour(t.accent).with_alpha(0.18f),
                                .border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(4.0f)}}));
        } else if (needs_project && !app.has_project()) {
            column.push(
                gui::container(label(std::move(name), 14 * s, colour(t.muted))).padding(gui::Padding::symmetric(6, 8)));
        } else {
            column.push(gui::button(label(std::move(name), 14 * s, colour(t.fg)))
                            .padding(gui::Padding::symmetric(6, 8))
                            .width(gui::Length::fill())
                            .style([](gui::ButtonStatus status) {
                                gui::ButtonStyle style;
                                // Outside hover the default style is returned as it is, so the
                                // entry gets its faint background just while the pointer is over
                                // it.
                                if (status == gui::ButtonStatus::Hovered)
                                    style.background = gui::Color::white().with_alpha(0.05f);
                                return style;
                            })
                            .on_press(wrap(SettingsPageSelected{page})));
        }
    }
    return column;
}

// A labelled row of a value and its buttons, wrapping onto more lines when narrow.
Element settings_row(const core::theme::Theme& t, std::string name, std::string value,
                     std::vector<std::pair<std::string, app::Message>> choices, std::optional<std::string_view> help,
                     float s) {
    auto row = studio::view::flow<app::Message>().spacing(12).line_spacing(6);
    row.push(field_label(t, std::move(name), help, s));
    row.push(label(std::move(value), 14 * s, colour(t.accent_2)));
    // The choices were taken by value, so their texts and messages can be moved out here; the
    // vector is not used again afterwards.
    for (auto& [text, message] : choices)
        row.push(button(std::move(text), colour(t.accent), s, std::move(message)));
    return row;
}

// The message is sent as given, so the caller must build it for the state the click should lead
// to, not the state shown. Just the knob takes the click; the text beside it is a plain label. The
// corner radius 8 * s is half the 16 * s height, which rounds the ends fully.
Element switch_line(const core::theme::Theme& t, std::string text, bool on, app::Message message, float s) {
    auto knob = gui::container(Element(gui::space()))
                    .width(gui::Length::fixed(28 * s))
                    .height(gui::Length::fixed(16 * s))
                    .style(gui::ContainerStyle{.background = on ? colour(t.accent) : colour(t.surface_2),
                                               .border = gui::Border{colour(t.muted), 1.0f, gui::Radius::all(8 * s)}});
    Element toggle = gui::mouse_area(Element(knob)).on_press(std::move(message)).interaction(gui::CursorShape::Pointer);
    return gui::row<app::Message>({toggle, label(std::move(text), 14 * s, colour(t.fg))}).spacing(10 * s);
}

Element update_row(const StudioApp& app, float s) {
    const auto& t = app.theme;
    const auto& modal = app.dialogs.settings;
    // Checking shows as on when there is no draft or the draft holds no choice yet; betas need a
    // draft that says yes. With an unset choice, check is true and the switch sends
    // SetCheck{false}, so the first click turns it off.
    const bool check = !modal || modal->check_for_updates.value_or(true);
    const bool betas = modal && modal->offer_betas;
    auto column = gui::column<app::Message>().spacing(8 * s);
    column.push(switch_line(t, "Check for updates", check, wrap(SetCheck{!check}), s));
    column.push(switch_line(t, "Also offer beta versions", betas, wrap(SetBetas{!betas}), s));
    column.push(label("This build asks no server, so no check leaves this computer.", 12 * s, colour(t.muted)));
    return gui::row<app::Message>(
               {field_label(t, "Updates",
                            "This build of Studio carries no update server's address or signing key, so it never "
                            "asks a server whether a newer version is out.\n\nIt never downloads or installs "
                            "anything.\n\nA beta version of Studio is always offered newer betas.",
                            s),
                column})
        .spacing(12);
}

} // namespace

// The theme list marks the theme the app is using now, so a previewed theme shows as the selected
// one. The projects folder row instead follows the dialog's draft.
Element general_page(const StudioApp& app, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(16);
    auto theme_choice = ui::dropdown<app::Message>(t, app.theme_names, std::optional<std::string>(app.theme.name), s,
                                                   [](const std::string& name) { return wrap(ThemeSelected{name}); });
    column.push(
        gui::row<app::Message>(
            {field_label(t, "Theme", "Colours the whole workbench: menus, editor and terminal.", s), theme_choice})
            .spacing(12));
    column.push(
        settings_row(t, "Themes folder", "~/.config/tamlore-corvana/themes/", {{"Reveal", wrap(OpenThemesFolder{})}},
                     "Put a theme's `.toml` file in here to add your own. Studio picks it up at the next launch.", s));
    // Stays empty both without an open draft and when the draft names no folder. projects_folder
    // then receives an empty optional and decides which path the row shows.
    std::optional<std::string> draft;
    if (app.dialogs.settings)
        draft = app.dialogs.settings->projects_dir;
    std::vector<std::pair<std::string, app::Message>> choices{{"Choose…", wrap(ProjectsDirBrowse{})},
                                                              {"Reveal", wrap(OpenProjectsFolder{})}};
    // Offered just when the draft holds a folder, since otherwise there is no choice to reset.
    if (draft)
        choices.emplace_back("Default", wrap(ProjectsDirReset{}));
    column.push(settings_row(t, "Projects folder", core::path_text(projects_folder(draft)), std::move(choices),
                             "**New projects** and the setup wizard's **sample copies** are created here.\n\nProjects "
                             "saved anywhere else still open as usual.",
                             s));
    column.push(update_row(app, s));
    return column;
}

// The editor's own rows, drawn by the editor, all but the theme (the General page has its own) and the
// editor's menu bar switch: inside the studio the editor's bar is always hidden and the studio's own bar always
// shows, so the switch could only contradict what the window shows.
Element editor_page(const StudioApp& app, float s, float card_width) {
    // What the rail and the fixed gaps leave for the rows. At s = 1 a 720 card gives 720 - 140 -
    // 52 = 528; a 184 card would give -8, which is raised to 1 so the editor never receives a zero
    // or negative width.
    const float width = std::max(card_width - 140 * s - 52, 1.0f);
    auto column = gui::column<app::Message>().spacing(12 * s);
    for (const auto& row : editor::settings::schema(app.editor)) {
        if (row.key == "theme" || row.key == "menu_bar")
            continue;
        // The editor's rows emit editor messages. Wrapping them in msg::Editor gives them the
        // studio's message type, without which they could not join this column.
        column.push(editor::render::settings_row(row, app.theme, s, width).map([](editor::app::Message m) {
            return studio::app::Message(studio::app::msg::Editor{std::move(m)});
        }));
    }
    return column;
}

// The width of a dialog button (16 s, padded by round(10 s) either side) with this label.
float settings_button_width(std::string_view label_text, float s) {
    // An estimate from the character count, taking 0.602 of the font size per character, so it
    // holds for a monospaced font of that advance. Characters are counted rather than bytes, so
    // non-ASCII text is not overestimated. "Rename" at s = 1 gives 6 * 0.602 * 16 + 2 * 10 + 2,
    // about 79.8.
    return static_cast<float>(core::utf8::char_count(label_text)) * 0.602f * 16 * s + 2 * ui::round_padding(10 * s) + 2;
}

// Names are edited in the draft, while the list of targets comes from the project's manifest. The
// guard at the top must stay ahead of the dereferences of the draft and the project below it.
Element project_page(const StudioApp& app, float s, float card_width) {
    const auto& t = app.theme;
    if (!app.has_project() || !app.dialogs.settings) {
        return gui::column<app::Message>(
                   {label("No project is open.", 14 * s, colour(t.fg)),
                    label(fmt::format("{} opens one — a folder containing tamlore-project.json.", chord("⇧⌘O")), 12 * s,
                          colour(t.muted))})
            .spacing(8);
    }
    const auto& modal = *app.dialogs.settings;
    const auto& manifest = app.project->manifest;
    auto column = gui::column<app::Message>().spacing(16);
    column.push(
        gui::row<app::Message>({fixed_label("Name", 14 * s, colour(t.fg), 140 * s),
                                field(t, "my-game", modal.project_name, s,
                                      [](std::string text) { return wrap(ProjectNameChanged{std::move(text)}); })})
            .spacing(12));
    auto heading = gui::row<app::Message>({label("Targets", 14 * s, colour(t.accent)),
                                           ui::help<app::Message>(fmt::format("★ marks the **default target**: the one "
                                                                              "a fresh checkout opens with.\n\n{} "
                                                                              "switches targets for this session only.",
                                                                              chord("⇧⌘T")),
                                                                  t, s)})
                       .spacing(6 * s);
    column.push(
        gui::row<app::Message>({heading, button("Add Target", colour(t.accent), s, wrap(AddTarget{}))}).spacing(12));
    // The page's width beside the rail, less the card's padding, the gap, the page's own padding and its bar.
    const float room = card_width - 140 * s - 2 * 20 - 16 - 12 - 10;
    for (const auto& target : manifest.targets) {
        auto row = gui::row<app::Message>().spacing(12);
        // Stays empty for the target being renamed; its width is then taken from the 200 * s text
        // field instead.
        std::string name_text;
        if (modal.rename && modal.rename->old_name == target.name) {
            // Captured by value below, so the field's callback owns the name and still tells which
            // target the typed text belongs to after this loop has moved on.
            const std::string name = target.name;
            row.push(field(
                t, "target name", modal.rename->text, s,
                [name](std::string text) {
                    return wrap(TargetRenameInput{name, std::move(text)});
                },
                wrap(TargetRenameSubmitted{}), gui::Id("studio-target-rename"), false, 200 * s));
        } else {
            // Two separate marks: the star follows the default written in the manifest, the accent
            // colour follows the target active in this session. One target can have both, or
            // either alone.
            const bool is_default = target.name == manifest.default_target;
            const bool active = app.session->active == target.name;
            name_text = fmt::format("{} {}", is_default ? "★" : "  ", target.name);
            Element name = label(name_text, 14 * s, active ? colour(t.accent) : colour(t.fg));
            row.push(
                gui::mouse_area(name).on_press(wrap(EditTarget{target.name})).interaction(gui::CursorShape::Pointer));
        }
        auto buttons = gui::row<app::Message>().spacing(6);
        // Starts at minus one gap because add counts a gap before every button, while a row of n
        // buttons has n - 1 gaps. Two buttons of 80 give -6 + 86 + 86 = 166.
        float buttons_width = -6;
        const auto add = [&](std::string text, gui::Color tone, app::Message message) {
            buttons_width += 6 + settings_button_width(text, s);
            buttons.push(button(std::move(text), tone, s, std::move(message)));
        };
        // The current default gets no Default button, and below, a sole target gets no Remove
        // button, so this page never offers to delete the last target.
        if (target.name != manifest.default_target)
            add("Default", colour(t.accent), wrap(MakeDefaultTarget{target.name}));
        add("Rename", colour(t.accent), wrap(TargetRenameStarted{target.name}));
        add("Duplicate", colour(t.accent), wrap(DuplicateTarget{target.name}));
        if (manifest.targets.size() > 1)
            add("Remove", colour(t.danger), wrap(RemoveTarget{target.name}));
        // Where the name and its buttons do not fit side by side, the buttons go under the name.
        const float name_width = modal.rename && modal.rename->old_name == target.name
                                     ? 200 * s
                                     : static_cast<float>(core::utf8::char_count(name_text)) * 0.602f * 14 * s;
        // The 12 is the row's spacing. At s = 1 with 502 of room, a non-default target "debug"
        // takes about 67 for its name and 376 for four buttons: 67 + 12 + 376 = 455 fits on one
        // line. While it is being renamed the field takes 200, and 588 no longer fits, so the
        // buttons move below.
        if (name_width + 12 + buttons_width > room) {
            column.push(gui::column<app::Message>({Element(row), Element(buttons)}).spacing(6 * s));
            continue;
        }
        row.push(buttons);
        column.push(row);
    }
    return column;
}

// Entry point of the dialog's drawing. The page is settled first, because the body, title, footer
// and rail highlight all depend on it and must agree.
Element settings_view(const StudioApp& app) {
    const auto& t = app.theme;
    const float s = dialog_scale(app.font_size);
    Page page = selected_page(app);
    // A project page cannot be drawn without a project, so General stands in for this drawing; the
    // app's stored selection is not touched.
    if ((page == Page::Project || page == Page::Target) && !app.has_project())
        page = Page::General;
    // At s = 1 a window 1000 wide gives 720 and one 600 wide gives 584. A width of 16 or less,
    // such as zero, uses the full 720 * s, as subtracting the margin would leave nothing or less.
    const float card_width = app.window_width > 16 ? std::min(720 * s, app.window_width - 16) : 720 * s;
    Element body = [&]() -> Element {
        switch (page) {
        case Page::General:
            return general_page(app, s);
        case Page::Editor:
            return editor_page(app, s, card_width);
        case Page::Machine:
            return machine_page(app, s);
        case Page::Project:
            return project_page(app, s, card_width);
        case Page::Target:
            return target_page(app, s);
        }
        // Reached just for a value outside the cases above; every handled page has already
        // returned.
        return Element(gui::space());
    }();
    auto content = gui::column<app::Message>().spacing(16).width(gui::Length::fill());
    content.push(label(std::string(page_names[static_cast<std::size_t>(page)]), 18 * s, colour(t.accent)));
    // This 12 is the page padding that project_page subtracts when it works out its room, so the
    // two must change together.
    Element page_body = gui::container(std::move(body)).padding(gui::Padding{0, 12, 0, 0});
    // In a short window the card takes the window's height less its margins, and the page scrolls with its
    // footer in what the title and the buttons leave, so the title and the Save row always show whole.
    const float card_room = app.window_height - 2 * 8 - 2 * 20;
    // At s = 1 the limit is 580. A window 600 high leaves 600 - 16 - 40 = 544 and takes the
    // scrolling layout; one 700 high leaves 644 and takes the fixed one. A height with no room at
    // all also goes to the fixed layout, so content never gets a zero or negative height.
    if (card_room > 0 && card_room < (420 + 160) * s) {
        content.height(gui::Length::fixed(card_room));
        Element scrolled = gui::column<app::Message>({footer(app, page, s), std::move(page_body)})
                               .spacing(16)
                               .width(gui::Length::fill());
        content.push(gui::scrollable<app::Message>(std::move(scrolled))
                         .height(gui::Length::fill())
                         .width(gui::Length::fill())
                         .style([fg = colour(t.fg), accent = colour(t.accent)](gui::ScrollableStatus status) {
                             return ui::scrollbar(fg, accent, status);
                         }));
    } else {
        // With enough height the footer stays put above the page, and the page alone scrolls
        // within 420 * s.
        content.push(footer(app, page, s));
        content.push(scroll_area(t, std::move(page_body), 420 * s));
    }
    content.push(gui::row<app::Message>({button("Save", colour(t.accent), s, wrap(SaveSettings{})),
                                         button("Dismiss (Esc)", colour(t.fg), s, wrap(DismissSettings{}))})
                     .spacing(8));
    auto layout = gui::row<app::Message>({rail(app, page, s), content}).spacing(16);
    return card(t, layout, 720 * s, app.window_width, colour(t.accent));
}

} // namespace studio::app::dialogs::view
