#include <studio/app/dialogs/view_parts.hpp>
#include <studio/app/wizard/flow.hpp>
#include <studio/app/wizard/view.hpp>
#include <studio/app/workbench/flow.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_view {
namespace {

using dialogs::view::colour;
using dialogs::view::label;
using wizard::NeedKind;
using wizard::Stage;
namespace wm = wizard_flow::message;

Element titled(const core::theme::Theme& t, std::string title, float size, std::string_view help, float s) {
    return gui::row<app::Message>({label(std::move(title), size * s, colour(t.fg)), ui::help<app::Message>(help, t, s)})
        .spacing(8);
}

Element text_field(const core::theme::Theme& t, std::string placeholder, std::string value, float s,
                   std::function<app::Message(std::string)> on_input, app::Message on_submit,
                   std::optional<gui::Length> width = {}) {
    return gui::text_input<app::Message>(std::move(placeholder), std::move(value))
        .size(13 * s)
        .on_input(std::move(on_input))
        .on_submit(std::move(on_submit))
        .width(width.value_or(gui::Length::fixed(320 * s)))
        .style([bg = colour(t.bg), border = colour(t.muted), fg = colour(t.fg)](gui::TextInputStatus status) {
            return ui::text_field(bg, border, fg, status);
        });
}

struct Line {
    std::string text;
    gui::Color colour;
};

Line reach_line(const core::theme::Theme& t, const wizard::Reach& reach, std::string_view host,
                std::string_view label_text, bool apollo) {
    return std::visit(
        [&](const auto& r) -> Line {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, wizard::reach::NoAddress>)
                return {
                    fmt::format("No host saved, so there is nothing to test yet. Type the {}'s name or address above.",
                                label_text),
                    colour(t.muted)};
            else if constexpr (std::is_same_v<R, wizard::reach::Answered>)
                return {
                    apollo ? fmt::format("{} answered ({}). The Apollo is on the network; only a deploy shows whether "
                                         "ApolloExplorer is running.",
                                         host, r.detail)
                           : fmt::format("Your C64 Ultimate answered ({}). Only a deploy shows whether a program runs.",
                                         r.detail),
                    colour(t.ok)};
            else if constexpr (std::is_same_v<R, wizard::reach::NoAnswer>)
                return {fmt::format("No answer from {} ({}). Is the {} on, on the same network as this computer, and "
                                    "does its firewall let Studio reach the local network?",
                                    host, r.detail, label_text),
                        colour(t.accent_3)};
            else if constexpr (std::is_same_v<R, wizard::reach::Rejected>)
                return {fmt::format("{} answered, but said no: {}.", host, r.detail), colour(t.danger)};
            else
                return {fmt::format("The test itself could not run: {}", r.sentence), colour(t.danger)};
        },
        reach);
}

Line drawer_line(const core::theme::Theme& t, const wizard::DrawerCheck& check, std::string_view drawer) {
    return std::visit(
        [&](const auto& c) -> Line {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, wizard::drawer::NoAddress>)
                return {"Save the Apollo's host above first: the check asks the machine.", colour(t.muted)};
            else if constexpr (std::is_same_v<C, wizard::drawer::Present>)
                return {fmt::format("{} is there.", drawer), colour(t.ok)};
            else if constexpr (std::is_same_v<C, wizard::drawer::NoVolume>)
                return {fmt::format("The Apollo has no volume called {}:. It has {}.", c.volume,
                                    fmt::join(c.volumes, ", ")),
                        colour(t.accent_3)};
            else if constexpr (std::is_same_v<C, wizard::drawer::NoDrawer>)
                return {
                    fmt::format("{} does not exist on the Apollo. Create it there, or type the drawer deployd watches.",
                                drawer),
                    colour(t.accent_3)};
            else if constexpr (std::is_same_v<C, wizard::drawer::NotListening>)
                return {
                    "The Apollo answered, but ApolloExplorer is not listening. Start it on the Amiga and check again.",
                    colour(t.accent_3)};
            else if constexpr (std::is_same_v<C, wizard::drawer::NoAnswer>)
                return {fmt::format("No answer from the Apollo ({}). Is it on and on this network?", c.detail),
                        colour(t.accent_3)};
            else
                return {fmt::format("The check itself could not run: {}", c.sentence), colour(t.danger)};
        },
        check);
}

Element network_panel(const StudioApp& app, const wizard_flow::Wizard& w, float s) {
    const auto& t = app.theme;
    const bool apollo = w.machine == "amiga";
    const std::string kind = apollo ? "apollo" : "c64-ultimate";
    const std::string name = apollo ? "Apollo" : "C64 Ultimate";
    auto column = gui::column<app::Message>().spacing(18);
    column.push(label("Turn the machine on and connect it to the same Wi-Fi or network as this computer.", 13 * s,
                      colour(t.fg)));
    if (apollo)
        column.push(
            label("ApolloExplorer must be running on the Amiga: Studio sends your program through it when you deploy.",
                  13 * s, colour(t.fg)));
    auto host = gui::column<app::Message>().spacing(6);
    host.push(
        titled(t, fmt::format("Your {}", name), 15,
               apollo ? "The Apollo's network name or address.\n\n**Test connection** pings it. A reply shows the "
                        "machine is on the network, not that ApolloExplorer is running."
                      : "The Ultimate's network name, which survives the router handing out a new address.\n\n**Test "
                        "connection** asks it for its API version. That changes nothing on the machine.",
               s));
    host.push(gui::row<app::Message>(
                  {text_field(
                       t, apollo ? "e.g. 192.168.1.50" : "e.g. ultimate-64.local", w.host, s,
                       [](std::string text) { return send(wm::HostChanged{std::move(text)}); }, send(wm::SaveHost{})),
                   button("wizard-save-host", "Save", colour(t.fg), s, send(wm::SaveHost{}))})
                  .spacing(8));
    auto saved = w.tool_setting(kind, "host");
    host.push(label(saved ? fmt::format("Saved: {}. Settings ▸ Machine shows the same setting.", *saved)
                          : std::string("No host saved yet."),
                    11 * s, colour(t.muted)));
    host.push(button("wizard-test-connection", w.reaching ? "Testing…" : "Test connection", colour(t.accent), s,
                     w.reaching ? std::nullopt : std::optional(send(wm::TestConnection{}))));
    if (w.reach) {
        auto line = reach_line(t, *w.reach, w.host, name, apollo);
        host.push(label(line.text, 12 * s, line.colour));
    }
    column.push(host);
    if (apollo) {
        auto drawer = gui::column<app::Message>().spacing(6);
        drawer.push(
            titled(t, "Deploy drawer", 15,
                   "Where Studio puts your program and deploy.txt on the Apollo. deployd must watch this "
                   "drawer.\n\nLeave it empty for Personal:Sources, the A6000's own drawer. Change it only if your "
                   "Apollo is set up differently. A project can still choose its own in Settings ▸ Target.\n\n**Check "
                   "drawer** asks ApolloExplorer whether it exists, so ApolloExplorer must be running. It changes "
                   "nothing on the machine.",
                   s));
        // Where the card is narrower than the field and both buttons, the field gives way to the buttons.
        Element drawer_field =
            gui::container(Element(text_field(
                               t, std::string(wizard::default_drawer), w.drawer, s,
                               [](std::string text) { return send(wm::DrawerChanged{std::move(text)}); },
                               send(wm::SaveDrawer{}), gui::Length::fill())))
                .width(gui::Length::fill())
                .max_width(320 * s);
        drawer.push(
            gui::row<app::Message>(
                {std::move(drawer_field), button("wizard-save-drawer", "Save", colour(t.fg), s, send(wm::SaveDrawer{})),
                 button("wizard-check-drawer", w.drawer_checking ? "Checking…" : "Check drawer", colour(t.accent), s,
                        w.drawer_checking ? std::nullopt : std::optional(send(wm::CheckDrawer{})))})
                .spacing(8));
        auto saved_drawer = w.tool_setting("apollo", "drawer");
        drawer.push(label(saved_drawer
                              ? fmt::format("Saved: {}. Settings ▸ Machine shows the same setting.", *saved_drawer)
                              : fmt::format("Studio's default: {}.", wizard::default_drawer),
                          11 * s, colour(t.muted)));
        if (w.drawer_check) {
            auto line = drawer_line(t, *w.drawer_check, saved_drawer.value_or(std::string(wizard::default_drawer)));
            drawer.push(label(line.text, 12 * s, line.colour));
        }
        column.push(drawer);
    }
    return column;
}

Element mega65_panel(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan,
                     const std::vector<const wizard::Row*>& rows, float s) {
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(18);
    column.push(
        titled(t, "Finding your machine", 15,
               "When you deploy, Studio finds a MEGA65 on the same network by itself.\n\n**Look for my MEGA65** "
               "only listens for it. It sends nothing to the machine.",
               s));
    column.push(
        label("Turn the MEGA65 on and connect it to the same network as this computer. Then press SHIFT + £ on the "
              "MEGA65 to switch on its network access; without it, Studio can't reach the machine.",
              12 * s, colour(t.accent_3)));
    column.push(button("wizard-listen", w.listening ? "Listening for a MEGA65…" : "Look for my MEGA65",
                       colour(t.accent), s, w.listening ? std::nullopt : std::optional(send(wm::ListenMega65{}))));
    if (w.listen) {
        if (const auto* found = std::get_if<std::vector<std::string>>(&*w.listen)) {
            if (found->empty()) {
                column.push(
                    label("Nothing answered in three seconds. That's not an error: the MEGA65 may be off, on another "
                          "network, or quiet. Deploying still tries.",
                          12 * s, colour(t.muted)));
            } else {
                column.push(label("Found a MEGA65 on the network. Only a deploy shows whether a transfer works.",
                                  12 * s, colour(t.ok)));
                for (const auto& address : *found)
                    column.push(gui::row<app::Message>({button("wizard-use-" + address, "Use this address",
                                                               colour(t.fg), s, send(wm::UseAddress{address})),
                                                        label(address, 12 * s, colour(t.fg))})
                                    .spacing(8));
            }
        } else {
            column.push(label(fmt::format("The check itself could not run: {}", std::get<std::string>(*w.listen)),
                              12 * s, colour(t.danger)));
        }
    }
    auto saved = w.tool_setting("mega65-etherload", "address");
    if (w.manual_address) {
        column.push(
            titled(t, "Manual address", 13,
                   "Only needed when automatic discovery can't reach the machine, for example across a managed "
                   "switch.\n\netherload takes one form: a **link-local IPv6 address with its interface**, like "
                   "`fe80::1234:56ff:fe78:9abc%eth0`. No host names, no IPv4.",
                   s));
        column.push(gui::row<app::Message>(
                        {text_field(
                             t, "fe80::1234:56ff:fe78:9abc%eth0", w.address, s,
                             [](std::string text) { return send(wm::AddressChanged{std::move(text)}); },
                             send(wm::SaveAddress{})),
                         button("wizard-save-address", "Save", colour(t.accent), s, send(wm::SaveAddress{}))})
                        .spacing(8));
        column.push(label(saved ? fmt::format("Saved: {}. Clear it and press Save to go back to automatic.", *saved)
                                : std::string("Empty: Studio finds the machine by itself (recommended)."),
                          11 * s, colour(t.muted)));
        column.push(button("wizard-manual-address", "Hide the manual address", colour(t.fg), s,
                           send(wm::ToggleManualAddress{})));
    } else {
        if (saved)
            column.push(label(fmt::format("A manual address is set: {}. Automatic discovery is not used.", *saved),
                              12 * s, colour(t.accent_3)));
        column.push(button("wizard-manual-address", "Set the address by hand…", colour(t.fg), s,
                           send(wm::ToggleManualAddress{})));
    }
    column.push(
        titled(t, "Transport tools", 15,
               "Two small programs do the talking. Both come with **M65Connect**, and Studio runs them for you.", s));
    Seen seen;
    for (const auto* row : rows)
        column.push(tool_block(app, w, plan, *row, seen));
    return column;
}

} // namespace

Element stage_body(const StudioApp& app, const wizard_flow::Wizard& w, const wizard::MachineSetup& plan, Stage stage) {
    const auto& t = app.theme;
    const float s = dialogs::dialog_scale(app.font_size);
    if (stage == Stage::FirstProgram)
        return first_program(app, w, plan);
    auto rows = plan.stage_rows(stage);
    if (stage == Stage::Hardware)
        return w.machine == "c64" || w.machine == "amiga" ? network_panel(app, w, s)
                                                          : mega65_panel(app, w, plan, rows, s);
    Seen seen;
    std::vector<const wizard::Row*> choices;
    for (const auto* row : rows)
        if (row->need.kind != NeedKind::Companion)
            choices.push_back(row);
    if (stage == Stage::Emulators && choices.size() > 1) {
        const auto* selected = w.chosen_emulator();
        auto column = gui::column<app::Message>().spacing(18);
        if (selected == nullptr)
            return column;
        auto buttons = studio::view::flow<app::Message>().spacing(8).line_spacing(6);
        for (const auto* row : choices)
            buttons.push(button("wizard-emulator-" + std::string(row->need.adapter), std::string(row->probe->label),
                                row == selected ? colour(t.accent) : colour(t.fg), s,
                                send(wm::ChooseEmulator{std::string(row->need.adapter)})));
        column.push(buttons);
        column.push(tool_block(app, w, plan, *selected, seen));
        return column;
    }
    auto column = gui::column<app::Message>().spacing(18);
    for (const auto* row : rows)
        if (row->need.kind == NeedKind::Language || row->need.kind == NeedKind::Emulator ||
            row->need.kind == NeedKind::Hardware)
            column.push(tool_block(app, w, plan, *row, seen));
    return column;
}

} // namespace studio::app::wizard_view
