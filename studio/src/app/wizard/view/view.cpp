#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/wizard/key_button.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>
#include <studio/samples/samples.hpp>
#include <studio/app/workbench/flow.hpp>

#include <ui/icons/tinted.hpp>

#include <core/fatal.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace studio::app::wizard_view {
namespace {

using dialogs::view::colour;
using dialogs::view::label;
using wizard::Stage;
namespace wm = wizard_flow::message;

gui::Color role(const core::theme::Theme& t, std::string_view name) {
    if (name == "ok")
        return colour(t.ok);
    if (name == "danger")
        return colour(t.danger);
    if (name == "attention")
        return colour(t.attention);
    if (name == "accent")
        return colour(t.accent);
    if (name == "fg")
        return colour(t.fg);
    return colour(t.muted);
}

// A card sized by its content passes `shrink`: it grows with the content up to the window, then scrolls.
Element scroll_column(const core::theme::Theme& t, Element content, gui::Length height = gui::Length::fill()) {
    return gui::scrollable<app::Message>(std::move(content))
        .height(height)
        .width(gui::Length::fill())
        .scrollbar_width(10)
        .style([fg = colour(t.fg), accent = colour(t.accent)](gui::ScrollableStatus status) {
            return ui::scrollbar(fg, accent, status);
        });
}

std::optional<std::string_view> network_kind(std::string_view machine) {
    if (machine == "c64")
        return "c64-ultimate";
    if (machine == "amiga")
        return "apollo";
    return std::nullopt;
}

// (icon, colour role) of a stage's rail entry.
std::pair<ui::icons::Icon, std::string_view> stage_icon(const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                                                        Stage stage) {
    using ui::icons::Icon;
    if (stage == Stage::FirstProgram) {
        if (!w.proof)
            return {Icon::Circle, "muted"};
        if (std::holds_alternative<wizard::proof::Failed>(w.proof->outcome))
            return {Icon::CircleAlert, "danger"};
        return {Icon::CircleCheck, "ok"};
    }
    if (stage == Stage::Hardware)
        if (auto kind = network_kind(w.machine))
            return w.tool_setting(*kind, "host") ? std::pair{Icon::CircleCheck, std::string_view("ok")}
                                                 : std::pair{Icon::Circle, std::string_view("muted")};
    auto status = plan.stage_status(stage);
    if (status.failing)
        return {Icon::CircleAlert, "danger"};
    if (w.machine == "amiga" && stage == Stage::Emulators) {
        bool configured = false;
        for (const auto* row : plan.stage_rows(stage))
            configured = configured || (discovery::usable(row->finding) && w.tool_setting(row->need.adapter, "config"));
        if (!configured)
            return {Icon::Circle, "muted"};
    }
    if (status.done)
        return {Icon::CircleCheck, "ok"};
    if (status.attention)
        return {Icon::CircleAlert, "attention"};
    return {Icon::Circle, "muted"};
}

gui::ContainerStyle rail_style(gui::Color accent, bool current) {
    gui::ContainerStyle style;
    style.border = gui::Border{gui::Color::transparent(), 0.0f, gui::Radius::all(4.0f)};
    if (current) {
        accent.a = 0.18f;
        style.background = accent;
    }
    return style;
}

Element modal_card(const StudioApp& app, Element content, float width, std::optional<float> height) {
    const auto& t = app.theme;
    const float w = app.window_width >= 16 ? std::min(width, app.window_width - 16) : width;
    auto body = gui::container(std::move(content))
                    .padding(20)
                    .width(gui::Length::fixed(w))
                    .style(ui::modal_card(colour(t.surface), colour(t.accent)));
    if (height)
        body.height(gui::Length::fixed(*height));
    else
        body.max_height(std::max(app.window_height - 16, 1.0f));
    return ui::modal<app::Message>(std::move(body), colour(t.scrim));
}

Element discovery_card(const StudioApp& app, const wizard_flow::Wizard& w, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(12);
    column.push(label(fmt::format("Setting up the {}", machine_label_for(w.machine)), 18 * s, colour(t.accent)));
    if (w.discovery_failed) {
        column.push(label("Studio couldn't finish looking for your tools.", 14 * s, colour(t.danger)));
        column.push(
            label("Nothing was changed. Try again, or set the paths in Settings ▸ Machine.", 12 * s, colour(t.muted)));
        column.push(studio::view::flow<app::Message>(
                        {button("wizard-try-again", "Try again", colour(t.accent), s, send(wm::Reprobe{})),
                         button("wizard-close", "Close (Esc)", colour(t.fg), s, send(wm::Finish{}))})
                        .spacing(12)
                        .line_spacing(8));
    } else {
        column.push(
            label("Looking for tools you already have, and checking that each one runs…", 14 * s, colour(t.muted)));
    }
    return modal_card(app, scroll_column(t, column, gui::Length::shrink()), 620 * s, std::nullopt);
}

} // namespace

app::Message send(wizard_flow::Message message) {
    return wizard_flow::wrap(std::move(message));
}

Element button(std::string id, std::string text, gui::Color color, float s, std::optional<app::Message> message) {
    return key_button(gui::Id(std::move(id)), dialogs::view::button(std::move(text), color, s, message), message,
                      color);
}

std::string machine_label_for(std::string_view machine) {
    return wizard::machine_name(machine);
}

std::string_view stage_name(Stage stage) {
    switch (stage) {
    case Stage::Languages:
        return "Languages";
    case Stage::Emulators:
        return "Emulators";
    case Stage::Hardware:
        return "Real hardware";
    case Stage::FirstProgram:
        return "Test your first program";
    }
    return "";
}

std::pair<std::string, std::string_view> summary_line(const wizard_flow::Wizard& w, const wizard::MachineSetup& plan) {
    auto failures = plan.failures();
    if (!failures.empty()) {
        std::vector<std::string> labels;
        for (const auto* row : failures)
            labels.emplace_back(row->need.label);
        return {fmt::format("Needs a look: {}", fmt::join(labels, ", ")), "danger"};
    }
    std::vector<std::string> items;
    std::vector<std::string> ready;
    for (const auto& language : wizard::languages(w.machine))
        for (const auto& row : plan.rows)
            if (row.need.kind == wizard::NeedKind::Language && row.need.label == language &&
                discovery::usable(row.finding)) {
                ready.push_back(language);
                break;
            }
    if (!ready.empty())
        items.push_back(fmt::format("ready to write {}", fmt::join(ready, " and ")));
    if (plan.stage_status(Stage::Emulators).done)
        items.emplace_back("emulator installed");
    if (plan.stage_status(Stage::Hardware).done)
        items.emplace_back("hardware transport installed");
    if (auto kind = network_kind(w.machine); kind && w.tool_setting(*kind, "host"))
        items.push_back(fmt::format("{} host saved", w.machine == "c64" ? "C64 Ultimate" : "Apollo"));
    if (items.empty())
        return {"Nothing set up yet — that is fine. One language is enough to start.", "muted"};
    return {fmt::format("{}: {}.", machine_label_for(w.machine), fmt::join(items, " · ")), "ok"};
}

Element wizard_view(const StudioApp& app) {
    if (!app.setup_wizard.wizard)
        core::fatal("wizard_view is only reached while the wizard is open");
    const auto& w = *app.setup_wizard.wizard;
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    if (!w.plan)
        return discovery_card(app, w, s);
    const auto& plan = *w.plan;
    const auto stages = plan.stages();

    auto body = gui::column<app::Message>().spacing(14);
    body.push(stage_body(app, w, plan, w.stage));
    if (w.install_note) {
        auto c = w.install_note->tone == build::Tone::Good        ? colour(t.fg)
                 : w.install_note->tone == build::Tone::Attention ? colour(t.attention)
                                                                  : colour(t.danger);
        body.push(label(w.install_note->text, 12 * s, c));
    }
    if (w.refresh_note)
        body.push(label(*w.refresh_note, 11 * s, colour(t.muted)));

    auto main = gui::column<app::Message>().spacing(14).width(gui::Length::fill());
    main.push(
        label(fmt::format("{} · {}", machine_label_for(w.machine), stage_name(w.stage)), 18 * s, colour(t.accent)));
    main.push(label(wizard::purpose(w.stage, machine_label_for(w.machine)), 13 * s, colour(t.fg)));
    main.push(scroll_column(t, body));

    auto [summary, summary_role] = summary_line(w, plan);
    auto nav = studio::view::flow<app::Message>().spacing(12).line_spacing(8);
    auto at = std::ranges::find(stages, w.stage);
    if (at != stages.end()) {
        if (at != stages.begin())
            nav.push(button("wizard-back", "Back", colour(t.fg), s, send(wm::Stage{*std::prev(at)})));
        if (std::next(at) != stages.end())
            nav.push(button("wizard-continue", fmt::format("Continue to {}", stage_name(*std::next(at))),
                            colour(t.accent), s, send(wm::Stage{*std::next(at)})));
    }
    if (w.stage != Stage::FirstProgram)
        nav.push(button("wizard-search-again", "Search again", colour(t.fg), s,
                        w.install ? std::nullopt : std::optional(send(wm::Reprobe{}))));
    nav.push(button("wizard-close",
                    w.queue.empty() ? std::string("Close (Esc)")
                                    : fmt::format("Next: {} (Esc)", machine_label_for(w.queue.front())),
                    colour(t.fg), s, send(wm::Finish{})));
    main.push(gui::column<app::Message>({label(summary, 13 * s, role(t, summary_role)), nav}).spacing(10));

    const bool narrow = app.window_width < 900 * s;
    std::vector<Element> entries;
    for (Stage stage : stages) {
        auto [icon, icon_role] = stage_icon(w, plan, stage);
        const bool current = stage == w.stage;
        Element entry = gui::row<app::Message>(
                            {Element(ui::icons::tinted(icon, role(t, icon_role), 14 * s)),
                             label(std::string(stage_name(stage)), 14 * s, current ? colour(t.accent) : colour(t.fg))})
                            .spacing(8);
        auto box = gui::container(entry)
                       .padding(gui::Padding::symmetric(6 * s, 8 * s))
                       .style(rail_style(colour(t.accent), current));
        if (!narrow)
            box.width(gui::Length::fill());
        entries.push_back(
            gui::mouse_area(Element(box)).on_press(send(wm::Stage{stage})).interaction(gui::CursorShape::Pointer));
    }
    Element layout =
        narrow
            ? Element(gui::column<app::Message>(
                          {studio::view::flow<app::Message>(std::move(entries)).spacing(8).line_spacing(4), main})
                          .spacing(12))
            : Element(
                  gui::row<app::Message>(
                      {gui::column<app::Message>(std::move(entries)).spacing(4 * s).width(gui::Length::fixed(160 * s)),
                       main})
                      .spacing(16));
    const float height = app.window_height >= 16 ? std::min(620 * s, app.window_height - 16) : 620 * s;
    return modal_card(app, layout, 720 * s, height);
}

Element chooser_view(const StudioApp& app) {
    const auto& chooser = *app.setup_wizard.chooser;
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    auto column = gui::column<app::Message>().spacing(12);
    column.push(
        gui::row<app::Message>(
            {label(chooser.reopened ? "Set Up Machines" : "Welcome to Tamlore Corvana", 18 * s, colour(t.accent)),
             // This build carries no download addresses: it finds the tools the user installed.
             ui::help<app::Message>("Use tools you already have: this build downloads nothing, so install "
                                    "each tool by hand, then let Studio find it or choose it here.\n\nThis "
                                    "list comes back with **File ▸ Set Up Machines…**, and each "
                                    "machine has its own row there too.",
                                    t, s)})
            .spacing(8)
            .align_items(gui::Align::Center));

    std::optional<std::string> setting;
    if (app.projects_dir)
        setting = app.projects_dir->string();
    const std::string folder = fmt::format("Your projects folder: {}", samples::projects_dir(setting).string());
    column.push(gui::column<app::Message>(
                    {gui::row<app::Message>(
                         {Element(gui::container(label(folder, 13 * s, colour(t.fg))).width(gui::Length::fill())),
                          button("wizard-projects-folder", "Change…", colour(t.accent), s,
                                 dialogs::wrap(dialogs::ProjectsDirBrowse{}))})
                         .spacing(8)
                         .align_items(gui::Align::Center),
                     label("New projects and sample copies go here. You can change it later in Settings ▸ General.",
                           12 * s, colour(t.muted))})
                    .spacing(2));
    column.push(label(chooser.reopened ? "Tick the machines to set up. One you already set up can be walked again, to "
                                         "add an emulator or real hardware."
                                       : "Write your first program, then run it on an emulator or a real machine. "
                                         "Which machines would you like to set up?",
                      13 * s, colour(t.fg)));
    for (const auto& [id, ticked] : chooser.options) {
        auto head = gui::row<app::Message>(
                        {Element(ui::icons::tinted(ticked ? ui::icons::Icon::CircleCheck : ui::icons::Icon::Circle,
                                                   ticked ? colour(t.accent) : colour(t.muted), 15 * s)),
                         label(machine_label_for(id), 15 * s, colour(t.fg))})
                        .spacing(8)
                        .align_items(gui::Align::Center);
        if (std::ranges::find(chooser.set_up, id) != chooser.set_up.end())
            head.push(label("already set up", 12 * s, colour(t.ok)));
        auto lines =
            gui::column<app::Message>({head, label(wizard::invitation(id), 12 * s, colour(t.muted))}).spacing(2);
        // Tab reaches each machine, and Enter or Space ticks it, as a click does.
        column.push(key_button<app::Message>(
            gui::Id("wizard-machine-" + id),
            gui::mouse_area(Element(gui::container(Element(lines)).padding(gui::Padding::symmetric(6 * s, 8 * s))))
                .on_press(send(wm::ChooserToggle{id}))
                .interaction(gui::CursorShape::Pointer),
            send(wm::ChooserToggle{id}), colour(t.accent)));
    }
    const bool any = std::ranges::any_of(chooser.options, [](const auto& o) { return o.second; });
    column.push(studio::view::flow<app::Message>(
                    {button("wizard-start", "Set up", colour(t.accent), s,
                            any ? std::optional(send(wm::ChooserStart{})) : std::nullopt),
                     button("wizard-chooser-close", chooser.reopened ? "Close (Esc)" : "Later (Esc)", colour(t.fg), s,
                            send(wm::ChooserClose{}))})
                    .spacing(12)
                    .line_spacing(8));
    return modal_card(app, scroll_column(t, column, gui::Length::shrink()), 560 * s, std::nullopt);
}

} // namespace studio::app::wizard_view

namespace studio::app::wizard_flow {

std::vector<gui::Element<app::Message>> layers(const StudioApp& app) {
    std::vector<gui::Element<app::Message>> out;
    // The wizard stands in the chooser's place while it runs.
    std::optional<gui::Element<app::Message>> layer;
    if (app.setup_wizard.wizard)
        layer = wizard_view::wizard_view(app);
    else if (app.setup_wizard.chooser)
        layer = wizard_view::chooser_view(app);
    // Tab walks the buttons and fields of the page shown.
    if (layer)
        out.push_back(gui::container(std::move(*layer))
                          .id(gui::Id(std::string(focus_scope)))
                          .width(gui::Length::fill())
                          .height(gui::Length::fill()));
    return out;
}

std::optional<Task> focus_key(const StudioApp& app, const gui::keyboard::KeyPressed& press) {
    if (!press.key.is_named(gui::NamedKey::Tab) || press.modifiers.control || !any_open(app))
        return std::nullopt;
    const gui::Id scope{std::string(focus_scope)};
    return Task(press.modifiers.shift ? gui::focus_previous(scope) : gui::focus_next(scope));
}

} // namespace studio::app::wizard_flow
