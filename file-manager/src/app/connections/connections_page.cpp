/*
 * Builds the Connections card: a rail of four sections on the left and the chosen section in a
 * scrolling panel on the right. It reads the app state through CardContext and changes nothing
 * itself; each button or input carries a message that the app acts on later. connections_card asks
 * section_content for the panel, which gives a pending removal or disconnect prompt precedence
 * over the machine forms. The machine sections share their lists, name field and connect buttons,
 * chosen by Kind. Widths are computed by hand so that rows of buttons can wrap.
 */
#include "app/chrome/window_parts.hpp"

#include <file_manager/app/machines/machines.hpp>

#include <ui/elided_text.hpp>
#include <ui/start_page.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_manager::chrome::window_parts {

namespace {

namespace msg = app::msg;
using run::setup::Kind;
using run::setup::Machine;

// The width asked for the card; section_width starts from the same constant, so the wrapping of
// buttons follows a change made here.
constexpr float connections_width = 640.0f;
constexpr std::string_view disconnect_current_label = "Disconnect current…";

// Tones other than Attention and Failure fall back to the normal text colour, so a new tone stays
// readable without a case of its own.
gui::Color tone_colour(const CardContext& card, NoticeTone tone) {
    switch (tone) {
    case NoticeTone::Attention:
        return ui::to_gui(card.theme.attention);
    case NoticeTone::Failure:
        return ui::to_gui(card.theme.danger);
    default:
        return ui::to_gui(card.theme.fg);
    }
}

AppElement muted(const CardContext& card, std::string text, float size) {
    return paragraph(std::move(text), size, ui::to_gui(card.theme.muted));
}

AppElement heading(const CardContext&, std::string text, float size, gui::Color colour) {
    return paragraph(std::move(text), size, colour);
}

// Adds nothing when there is no status, so callers can call it unconditionally; where they call it
// decides where the notice appears in the column.
void push_status(const CardContext& card, gui::Column<AppMessage>& column, const std::optional<Notice>& status) {
    if (status)
        column.push(paragraph(status->text, card.t - 1, tone_colour(card, status->tone)));
}

// A text field of size t; without `on_input` it is read-only.
AppElement field(const CardContext& card, std::string placeholder, std::string value, std::string id,
                 std::function<AppMessage(std::string)> on_input, std::optional<AppMessage> on_submit = std::nullopt) {
    const gui::Color surface_2 = ui::to_gui(card.theme.surface_2);
    const gui::Color accent = ui::to_gui(card.theme.accent);
    const gui::Color fg = ui::to_gui(card.theme.fg);
    auto input = gui::text_input<AppMessage>(std::move(placeholder), std::move(value));
    input.id(gui::Id(std::move(id))).size(card.t).style([=](gui::TextInputStatus status) {
        return ui::text_field(surface_2, accent, fg, status);
    });
    // A read-only field submits nothing either.
    if (on_input && on_submit)
        input.on_submit(std::move(*on_submit));
    // This comes after the submit check because it moves from on_input, which that check still has
    // to test.
    if (on_input)
        input.on_input(std::move(on_input));
    return AppElement(std::move(input));
}

// Makes the input handler for a message type M that is built from the new text alone. Inputs whose
// message needs more, such as a machine kind, write their own lambda.
template <class M> std::function<AppMessage(std::string)> sends() {
    return [](std::string text) { return AppMessage(M{std::move(text)}); };
}

// A row of one thing that fills the width, then its buttons, centred. A name or a detail longer than the room
// beside the buttons (a machine's capability line runs to a thousand pixels) ends in "…" and reads whole on hover.
AppElement item_row(const CardContext& card, std::string title, std::string detail, std::vector<AppElement> buttons) {
    // Only the text column fills the width, so the buttons keep their own size and line up at the
    // right edge from row to row.
    auto text =
        gui::column<AppMessage>(
            {ui::elided_text<AppMessage>(std::move(title), card.t, ui::to_gui(card.theme.fg), card.theme),
             ui::elided_text<AppMessage>(std::move(detail), card.t - 2, ui::to_gui(card.theme.muted), card.theme)})
            .spacing(2)
            .width(gui::Length::fill());
    auto row = gui::row<AppMessage>({AppElement(std::move(text))}).spacing(8).align_items(gui::Align::Center);
    for (AppElement& b : buttons)
        row.push(std::move(b));
    return AppElement(std::move(row));
}

// How wide an accent button with this label is drawn: its characters in the embedded monospace face at 16 × s,
// its padding and its border.
float button_width(const CardContext& card, std::string_view label) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so "Connecting…"
    // counts as 11 characters although it takes 13 bytes. Counting bytes would make such a label
    // look too wide and wrap its row early.
    const auto characters = static_cast<float>(std::count_if(
        label.begin(), label.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // These numbers repeat the text size, padding and border of the drawn button. If the button's
    // style changes they have to change with it, or rows will wrap too early or run past the card.
    return characters * 16 * card.s * advance_per_size() + 2 * ui::round_padding(10 * card.s) + 2;
}

// The width the chosen section is laid out in: the card's, less its padding, the rail and the gap beside it.
float section_width(const CardContext& card) {
    // With a card width of 640 and a chrome scale of 1 this gives 640 - 48 - 140 - 16 = 436. The
    // 16 has to match the spacing between rail and panel in connections_card.
    return card_width(connections_width, card.window_width) - 2 * 24 - connections_rail_width(card.t) - 16;
}

// A button with its label, for laying out rows of buttons before they are built into one.
struct LabelledButton {
    // Only a view, so the text has to outlive the layout; the callers here pass string literals or
    // a constant.
    std::string_view label;
    AppElement button;
};

// Buttons in rows of spacing 8, as many to a row as the section's width holds, so that none runs past the card:
// one row where there is the room (the usual case), the later buttons on rows of their own below where not.
AppElement button_rows(const CardContext& card, std::vector<LabelledButton> buttons) {
    // Fills rows greedily in the given order. In a section 436 wide, buttons of 200, 150 and 120
    // give 200, then 200 + 8 + 150 = 358, which fits; adding 8 + 120 would make 486, so the third
    // starts a second row.
    auto rows = gui::column<AppMessage>().spacing(8);
    auto row = gui::row<AppMessage>().spacing(8).align_items(gui::Align::Center);
    float used = 0;
    bool empty = true;
    for (LabelledButton& b : buttons) {
        const float width = button_width(card, b.label);
        // The test for an empty row lets a button wider than the whole section still be placed,
        // alone on its row, and avoids pushing an empty row before it.
        if (!empty && used + 8 + width > section_width(card)) {
            rows.push(AppElement(std::move(row)));
            // The old row has just been moved into the column, so a new one is assigned before
            // anything else is pushed to it.
            row = gui::row<AppMessage>().spacing(8).align_items(gui::Align::Center);
            used = 0;
            empty = true;
        }
        used += (empty ? 0 : 8) + width;
        empty = false;
        row.push(std::move(b.button));
    }
    // The last row is still open when the loop ends and has to be added here.
    rows.push(AppElement(std::move(row)));
    return AppElement(std::move(rows));
}

AppElement prompt_row(std::vector<AppElement> buttons) {
    return AppElement(gui::row<AppMessage>(std::move(buttons)).spacing(8).align_items(gui::Align::Center));
}

bool active_pane_is(const app::App& app, LocationKind kind) {
    return app.pane(app.active).location.kind == kind;
}

// --- SSHFS -----------------------------------------------------------------------------------------------

AppElement sshfs_disconnect_prompt(const CardContext& card, const app::disconnect::Mount& prompt) {
    auto column =
        gui::column<AppMessage>({body_text(card, fmt::format("Disconnect '{}'?", prompt.root.string())),
                                 muted(card, "Panes inside this mount will return to its parent folder.", card.t - 1)})
            .spacing(10);
    push_status(card, column, prompt.status);
    // While the unmount runs both buttons lose their message, so the request can be neither
    // repeated nor cancelled halfway; the label changes to show the wait.
    auto confirm = prompt.busy ? std::nullopt : std::optional<AppMessage>(msg::ConfirmDisconnectMount{});
    auto cancel = prompt.busy ? std::nullopt : std::optional<AppMessage>(msg::CancelDisconnect{});
    column.push(
        prompt_row({button(card, prompt.busy ? "Disconnecting…" : "Disconnect", ui::to_gui(card.theme.danger), confirm),
                    button(card, "Cancel (Esc)", ui::to_gui(card.theme.muted), cancel)}));
    return AppElement(std::move(column));
}

AppElement sshfs_section(const CardContext& card) {
    const app::App& app = card.app;
    // A pending unmount question takes the place of the whole section, list and form included. The
    // variant is looked into only after app.disconnect is known to hold a value, and a question
    // about a machine is left to retro_disconnect_prompt.
    if (const auto* prompt = app.disconnect ? std::get_if<app::disconnect::Mount>(&*app.disconnect) : nullptr)
        return sshfs_disconnect_prompt(card, *prompt);
    const auto& saved = app.config.sshfs_connections;
    auto list = gui::column<AppMessage>().spacing(6);
    if (saved.empty())
        list.push(muted(card, "No saved SSHFS connections yet.", card.t - 1));
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // sshfs_mounted runs parallel to the saved list but may be shorter; an entry without a
        // flag counts as not mounted and offers Connect.
        const bool mounted = i < app.sshfs_mounted.size() && app.sshfs_mounted[i];
        list.push(item_row(
            card, visible_text(saved[i].remote), visible_text(saved[i].mount_point),
            {mounted ? button(card, "Open", ui::to_gui(card.theme.accent), AppMessage(msg::OpenSshfsMount{i}))
                     : button(card, "Connect", ui::to_gui(card.theme.accent), AppMessage(msg::UseSshfsConnection{i})),
             button(card, "Forget", ui::to_gui(card.theme.danger), AppMessage(msg::ForgetSshfsConnection{i}))}));
    }
    // One flag locks the form: the fields get no input handler, which makes them read-only and
    // also drops their submit message, and the two connect buttons carry no message.
    const bool busy = app.sshfs_connecting;
    auto column =
        gui::column<AppMessage>(
            {muted(card, "Saved locations contain paths only; SSH handles authentication.", card.t - 1),
             AppElement(std::move(list)), heading(card, "New connection", card.t, ui::to_gui(card.theme.accent)),
             muted(card, "Uses your SSH config and agent. Passwords and keys are never stored.", card.t - 2),
             field(card, "host:/remote/path", app.sshfs_remote, "fm-sshfs-remote",
                   busy ? nullptr : sends<msg::SshfsRemote>(), AppMessage(msg::ConnectSshfs{true})),
             field(card, "/absolute/empty/mount-point", app.sshfs_mount_point, "fm-sshfs-mount-point",
                   busy ? nullptr : sends<msg::SshfsMountPoint>(), AppMessage(msg::ConnectSshfs{true}))})
            .spacing(8);
    push_status(card, column, app.sshfs_status);
    const std::string_view first = busy ? "Connecting…" : "Save & Connect";
    std::vector<LabelledButton> buttons;
    buttons.push_back({first, button(card, std::string(first), ui::to_gui(card.theme.accent),
                                     busy ? std::nullopt : std::optional<AppMessage>(msg::ConnectSshfs{true}))});
    buttons.push_back(
        {"Connect once", button(card, "Connect once", ui::to_gui(card.theme.accent_2),
                                busy ? std::nullopt : std::optional<AppMessage>(msg::ConnectSshfs{false}))});
    // Offered only when the active pane is itself inside a remote mount, since the message carries
    // no mount and refers to the current one.
    if (active_pane_is(app, LocationKind::RemoteMount))
        buttons.push_back(
            {disconnect_current_label, button(card, std::string(disconnect_current_label),
                                              ui::to_gui(card.theme.danger), AppMessage(msg::DisconnectMount{}))});
    column.push(button_rows(card, std::move(buttons)));
    return AppElement(std::move(column));
}

// --- Machines --------------------------------------------------------------------------------------------

bool same_ascii(std::string_view a, std::string_view b) {
    // Folds only A to Z, without regard to the locale, so "C64-Ultimate.local" matches
    // "c64-ultimate.local" while other bytes must be equal. The size check comes first because
    // std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool is_default(const app::App& app, const Machine& machine) {
    const auto& ids = app.retro.default_machines;
    return std::find(ids.begin(), ids.end(), machine.id) != ids.end();
}

// The MEGA65's address from its target id; none for one the tool found by itself.
std::optional<std::string> mega65_address_of(const machines::RetroTarget& target) {
    constexpr std::string_view prefix = "mega65:";
    if (!target.id.starts_with(prefix))
        return std::nullopt;
    // Only the first prefix is cut off, so the colons of an IPv6 address survive: "mega65:fe80::1"
    // gives "fe80::1".
    std::string rest = target.id.substr(prefix.size());
    if (rest == "discovered")
        return std::nullopt;
    return rest;
}

// Tells whether a connected target is already among the saved machines, which decides if its row
// offers Remember.
bool remembered(const app::App& app, Kind kind, const machines::RetroTarget& target) {
    const auto mega65 = mega65_address_of(target);
    return std::any_of(app.retro.machines.begin(), app.retro.machines.end(), [&](const Machine& m) {
        if (m.kind != kind)
            return false;
        // Two missing addresses compare equal, so a MEGA65 found by discovery matches a saved one
        // that has no address. Addresses here must match exactly, while the host names of the
        // other kinds ignore ASCII case.
        if (kind == Kind::Mega65)
            return m.address == mega65;
        return m.address && same_ascii(*m.address, target.host);
    });
}

std::string_view connected_prefix(Kind kind) {
    return kind == Kind::Mega65 ? "mega65" : machines::target_prefix(kind);
}

// Makes a row for each connected target whose id starts with the prefix of this kind. Targets
// carry no Kind that is consulted here, so the id prefix alone sorts them into sections.
std::vector<AppElement> connected_rows(const CardContext& card, Kind kind) {
    std::vector<AppElement> rows;
    for (const machines::RetroTarget& target : card.app.retro.retro_targets) {
        if (!target.id.starts_with(connected_prefix(kind)))
            continue;
        std::vector<AppElement> buttons{
            button(card, "Open", ui::to_gui(card.theme.accent), AppMessage(msg::OpenRetroTarget{target.id}))};
        if (!remembered(card.app, kind, target)) {
            // The message has to store what remembered compares: the optional address for a
            // MEGA65, the host for the others. Otherwise the Remember button would stay after
            // saving.
            AppMessage remember = kind == Kind::Mega65   ? AppMessage(msg::SaveMega65Machine{mega65_address_of(target)})
                                  : kind == Kind::Apollo ? AppMessage(msg::SaveApolloMachine{target.host})
                                                         : AppMessage(msg::SaveUltimateMachine{target.host});
            buttons.push_back(button(card, "Remember", ui::to_gui(card.theme.accent_2), std::move(remember)));
        }
        rows.push_back(item_row(card, visible_text(target.label),
                                fmt::format("{} · {}", visible_text(target.root.display_path),
                                            capability_summary(target.root.capabilities)),
                                std::move(buttons)));
    }
    return rows;
}

std::vector<AppElement> saved_rows(const CardContext& card, Kind kind) {
    const app::App& app = card.app;
    // When the saved setup has a problem, its text replaces the saved rows, so no machine can be
    // connected or removed from here until it is gone.
    if (app.retro.setup_problem)
        return {paragraph(*app.retro.setup_problem, card.t - 1, ui::to_gui(card.theme.danger))};
    std::vector<AppElement> rows;
    for (const Machine& machine : app.retro.machines) {
        if (machine.kind != kind)
            continue;
        // The button sends ConnectMachine in both cases and only its label differs; choosing
        // between opening and connecting is left to whoever handles the message.
        const bool connected = machines::machine_target(app.retro, machine).has_value();
        rows.push_back(item_row(
            card, visible_text(machine.name) + (is_default(app, machine) ? " · default" : ""),
            machine.address ? visible_text(*machine.address) : std::string("automatic discovery"),
            {button(card, connected ? "Open" : "Connect", ui::to_gui(card.theme.accent),
                    AppMessage(msg::ConnectMachine{machine.id})),
             button(card, "Remove…", ui::to_gui(card.theme.danger), AppMessage(msg::RemoveMachine{machine.id}))}));
    }
    return rows;
}

bool has_saved(const app::App& app, Kind kind) {
    return std::any_of(app.retro.machines.begin(), app.retro.machines.end(),
                       [kind](const Machine& m) { return m.kind == kind; });
}

// Connected targets come first and saved machines after them. A machine that is both has a row in
// each group, the first opening its target by id and the second acting on the saved entry.
AppElement machine_list(const CardContext& card, Kind kind, std::string empty_text) {
    auto list = gui::column<AppMessage>().spacing(6);
    std::vector<AppElement> connected = connected_rows(card, kind);
    // A setup problem also counts as content, because saved_rows shows it as a row; the text for
    // an empty list beside it would claim that nothing is saved.
    const bool none = connected.empty() && !has_saved(card.app, kind) && !card.app.retro.setup_problem;
    for (AppElement& row : connected)
        list.push(std::move(row));
    for (AppElement& row : saved_rows(card, kind))
        list.push(std::move(row));
    if (none)
        list.push(muted(card, std::move(empty_text), card.t - 1));
    return AppElement(std::move(list));
}

// Counts space and the control characters from tab to carriage return as blank. Empty text is
// blank too, since all_of holds for an empty range.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

AppElement name_input(const CardContext& card, Kind kind) {
    const machines::MachinesState& retro = card.app.retro;
    const std::string& value = kind == Kind::Mega65   ? retro.mega65_name
                               : kind == Kind::Apollo ? retro.apollo_name
                                                      : retro.ultimate_name;
    // The placeholder shows the host or address typed in the form. For a MEGA65 with a blank
    // address it is "MEGA65", because there is no text to show.
    const std::string placeholder = kind == Kind::Mega65
                                        ? (blank(retro.mega65_address) ? "MEGA65" : retro.mega65_address)
                                    : kind == Kind::Apollo ? retro.apollo_host
                                                           : retro.ultimate_host;
    // The kind travels as a number, both in the message, so one message type serves all machine
    // kinds, and in the field's id, so the name fields stay distinct.
    const auto code = static_cast<std::uint8_t>(kind);
    std::function<AppMessage(std::string)> on_input;
    // Left empty while a connection is being made, which makes the field read-only.
    if (!retro.retro_connecting)
        on_input = [code](std::string text) { return AppMessage(msg::MachineNameInput{code, std::move(text)}); };
    return field(card, placeholder, value, fmt::format("fm-machine-name-{}", code), std::move(on_input));
}

// Any kind other than Mega65 and Apollo is treated as an Ultimate, as in name_input and
// connected_rows; a new kind needs a branch in each of them.
AppMessage connect_message(Kind kind, bool save) {
    if (kind == Kind::Mega65)
        return msg::ConnectMega65{save};
    if (kind == Kind::Apollo)
        return msg::ConnectApollo{save};
    return msg::ConnectUltimate{save};
}

AppElement form_buttons(const CardContext& card, Kind kind) {
    // The busy flag is shared by all machine kinds, so a connection started in one section also
    // locks the forms of the others.
    const bool busy = card.app.retro.retro_connecting;
    const std::string_view first = busy ? "Connecting…" : "Save & Connect";
    std::vector<LabelledButton> buttons;
    buttons.push_back({first, button(card, std::string(first), ui::to_gui(card.theme.accent),
                                     busy ? std::nullopt : std::optional<AppMessage>(connect_message(kind, true)))});
    buttons.push_back(
        {"Connect once", button(card, "Connect once", ui::to_gui(card.theme.accent_2),
                                busy ? std::nullopt : std::optional<AppMessage>(connect_message(kind, false)))});
    // The check is for any machine, not for this section's kind, so the button can appear in the
    // Apollo section while the active pane shows an Ultimate.
    if (active_pane_is(card.app, LocationKind::Machine))
        buttons.push_back(
            {disconnect_current_label, button(card, std::string(disconnect_current_label),
                                              ui::to_gui(card.theme.danger), AppMessage(msg::DisconnectRetro{}))});
    return button_rows(card, std::move(buttons));
}

// A form input that locks while a machine connection is being made.
template <class M>
AppElement machine_input(const CardContext& card, std::string placeholder, const std::string& value, std::string id,
                         std::optional<AppMessage> on_submit) {
    const bool busy = card.app.retro.retro_connecting;
    return field(card, std::move(placeholder), value, std::move(id), busy ? nullptr : sends<M>(), std::move(on_submit));
}

// Without a message the Save button has nothing to send; callers pass one only while the text
// differs from the saved value.
AppElement save_row(const CardContext& card, AppElement input, std::optional<AppMessage> save) {
    return AppElement(
        gui::row<AppMessage>({std::move(input), button(card, "Save", ui::to_gui(card.theme.accent), std::move(save))})
            .spacing(8)
            .align_items(gui::Align::Center));
}

AppElement ultimate_section(const CardContext& card) {
    const auto& retro = card.app.retro;
    const gui::Color accent = ui::to_gui(card.theme.accent);
    auto column =
        gui::column<AppMessage>(
            {muted(card,
                   "A C64 Ultimate on the network, over its anonymous FTP. Saved machines are the ones Settings ▸ "
                   "Machine lists; nothing on the device is touched until you act.",
                   card.t - 1),
             machine_list(card, Kind::C64u, "No saved C64 Ultimate machines yet."),
             heading(card, "Connect host", card.t, accent),
             muted(card, "Connects to the Ultimate's FTP and asks it what it is. Browsing starts at the device root.",
                   card.t - 2),
             machine_input<msg::RetroHost>(card, "c64-ultimate.local or 192.168.…", retro.ultimate_host,
                                           "fm-retro-host", connect_message(Kind::C64u, true)),
             heading(card, "Name (optional)", card.t - 1, accent), name_input(card, Kind::C64u)})
            .spacing(8);
    push_status(card, column, retro.retro_status);
    column.push(form_buttons(card, Kind::C64u));
    return AppElement(std::move(column));
}

AppElement apollo_section(const CardContext& card) {
    const auto& retro = card.app.retro;
    const gui::Color accent = ui::to_gui(card.theme.accent);
    // Built with field rather than machine_input, so the drawer can still be edited while a
    // connection is being made.
    auto drawer =
        field(card, fmt::format("{} (default)", "Personal:Sources"), retro.drawer_input, "fm-apollo-drawer",
              [](std::string text) { return AppMessage(msg::Run{app::run_msg::DrawerInput{std::move(text)}}); });
    // Compares the text as typed, with no trimming, so an added space already counts as a change
    // worth saving.
    auto save = retro.drawer_input != retro.drawer_saved
                    ? std::optional<AppMessage>(msg::Run{app::run_msg::SaveDrawer{}})
                    : std::nullopt;
    auto column =
        gui::column<AppMessage>(
            {heading(card, "Apollo / Vampire", card.t + 2, ui::to_gui(card.theme.accent_3)),
             muted(
                 card,
                 "An Amiga running ApolloExplorer's server. Browse its volumes, copy both ways, make drawers, delete. "
                 "No rename, no empty files, no dates — the wire has none. Saved machines are the ones Settings ▸ "
                 "Machine lists; this transport has no password.",
                 card.t - 1),
             machine_list(card, Kind::Apollo, "No saved Apollo machines yet."),
             heading(card, "Connect host", card.t, accent),
             machine_input<msg::ApolloHostInput>(card, "apollo.local or 192.168.…", retro.apollo_host, "fm-apollo-host",
                                                 connect_message(Kind::Apollo, true)),
             heading(card, "Name (optional)", card.t - 1, accent), name_input(card, Kind::Apollo),
             form_buttons(card, Kind::Apollo),
             heading(card,
                     "Deploy drawer — where deployd runs what " + key_label("⌥") +
                         "double-click sends (first saved Apollo)",
                     card.t - 1, accent),
             save_row(card, std::move(drawer), std::move(save))})
            .spacing(8);
    push_status(card, column, retro.retro_status);
    return AppElement(std::move(column));
}

// Both connect buttons send the same message, and its flag alone tells whether the question should
// be asked again.
AppElement mega65_warning(const CardContext& card) {
    return AppElement(
        gui::column<AppMessage>(
            {heading(card, "Connecting takes the machine over", card.t + 2, ui::to_gui(card.theme.danger)),
             paragraph("Talking to the SD card loads a helper into the MEGA65's memory, so a BASIC program you have "
                       "loaded is lost, "
                       "and the machine resets when the transfer is done. Nothing on the card is touched until you ask "
                       "for it.",
                       card.t - 1, ui::to_gui(card.theme.fg)),
             button_rows(card,
                         {{"Connect", button(card, "Connect", ui::to_gui(card.theme.accent),
                                             AppMessage(msg::Mega65WarningAccept{false}))},
                          {"Connect, stop asking", button(card, "Connect, stop asking", ui::to_gui(card.theme.accent_2),
                                                          AppMessage(msg::Mega65WarningAccept{true}))},
                          {"Cancel", button(card, "Cancel", ui::to_gui(card.theme.danger),
                                            AppMessage(msg::Mega65WarningCancel{}))}})})
            .spacing(12));
}

AppElement mega65_section(const CardContext& card) {
    // The warning replaces the whole section, so the lists and the form come into view only once
    // it has been dealt with.
    if (card.app.mega65_warning <= 1)
        return mega65_warning(card);
    const auto& retro = card.app.retro;
    const gui::Color accent = ui::to_gui(card.theme.accent);
    auto list = gui::column<AppMessage>().spacing(6);
    // Saved machines come before connected ones here, the reverse of machine_list, and no text is
    // shown when both groups are empty.
    for (AppElement& row : saved_rows(card, Kind::Mega65))
        list.push(std::move(row));
    for (AppElement& row : connected_rows(card, Kind::Mega65))
        list.push(std::move(row));
    auto etherload =
        field(card, "/usr/local/bin/etherload", retro.etherload_input, "fm-mega65-etherload",
              [](std::string text) { return AppMessage(msg::Run{app::run_msg::EtherloadInput{std::move(text)}}); });
    auto save = retro.etherload_input != retro.etherload_saved
                    ? std::optional<AppMessage>(msg::Run{app::run_msg::SaveEtherload{}})
                    : std::nullopt;
    auto column =
        gui::column<AppMessage>(
            {heading(card, "MEGA65", card.t + 2, ui::to_gui(card.theme.accent_3)),
             muted(card,
                   "The SD card in your MEGA65, over Ethernet. Browse it, copy both ways, make folders, rename and "
                   "delete. The card needs ETHLOAD.M65 in its root; the machine itself needs no key pressed.",
                   card.t - 1),
             AppElement(std::move(list)),
             heading(card, "mega65_ftp — the vendor tool that comes with M65Connect", card.t - 1, accent),
             machine_input<msg::Mega65Tool>(card, "/usr/local/bin/mega65_ftp", retro.mega65_tool, "fm-mega65-tool",
                                            std::nullopt),
             heading(card, "Address — empty lets the tool find the machine itself", card.t - 1, accent),
             machine_input<msg::Mega65Address>(card, "optional: fe80::…%eth0", retro.mega65_address,
                                               "fm-mega65-address", connect_message(Kind::Mega65, true)),
             heading(card, "Name (optional)", card.t - 1, accent), name_input(card, Kind::Mega65),
             form_buttons(card, Kind::Mega65),
             heading(card,
                     "etherload — runs a program on the MEGA65 (" + key_label("⌥") +
                         "double-click); it resets the machine",
                     card.t - 1, accent),
             save_row(card, std::move(etherload), std::move(save))})
            .spacing(8);
    push_status(card, column, retro.retro_status);
    return AppElement(std::move(column));
}

std::optional<AppElement> remove_machine_prompt(const CardContext& card) {
    const auto& pending = card.app.retro.removing_machine;
    // No value means no removal is pending, which tells section_content to go on to the next
    // candidate.
    if (!pending)
        return std::nullopt;
    const std::string name = visible_text(pending->name);
    return AppElement(
        gui::column<AppMessage>(
            {heading(card, fmt::format("Remove “{}”?", name), card.t + 2, ui::to_gui(card.theme.danger)),
             body_text(card, fmt::format("Removes “{}” from the saved machines, here and in Settings ▸ Machine.{}",
                                         name, pending->has_password ? " Its keychain password is removed too." : "")),
             prompt_row(
                 {button(card, "Remove", ui::to_gui(card.theme.danger), AppMessage(msg::ConfirmRemoveMachine{})),
                  button(card, "Cancel (Esc)", ui::to_gui(card.theme.muted), AppMessage(msg::CancelRemoveMachine{}))})})
            .spacing(12));
}

std::optional<AppElement> retro_disconnect_prompt(const CardContext& card) {
    // The same app.disconnect also holds SSHFS questions; for those get_if gives null and the
    // machine section is drawn as usual.
    const auto* prompt = card.app.disconnect ? std::get_if<app::disconnect::Retro>(&*card.app.disconnect) : nullptr;
    if (!prompt)
        return std::nullopt;
    const auto target = card.app.retro_target(prompt->id);
    // The target may be gone from the app by the time the prompt is drawn. Its id then stands in
    // for the label and the host is left empty, so the question can still be answered.
    const std::string question =
        target ? fmt::format("Disconnect {} ('{}')?", visible_text(target->label), visible_text(target->host))
               : fmt::format("Disconnect {} ('')?", visible_text(prompt->id));
    auto column =
        gui::column<AppMessage>(
            {body_text(card, question),
             muted(card, "Panes inside it return to your home folder. Nothing on the device changes.", card.t - 1)})
            .spacing(10);
    push_status(card, column, prompt->status);
    column.push(prompt_row(
        {button(card, "Disconnect", ui::to_gui(card.theme.danger), AppMessage(msg::ConfirmDisconnectRetro{})),
         button(card, "Cancel (Esc)", ui::to_gui(card.theme.muted), AppMessage(msg::CancelDisconnect{}))}));
    return AppElement(std::move(column));
}

AppElement section_content(const CardContext& card) {
    const auto section = card.app.connections_section;
    // SSHFS is handled before the machine prompts because it draws its own question; a pending
    // machine prompt therefore does not cover it. In the other three sections such a prompt
    // appears whichever machine kind it concerns.
    if (section == app::ConnectionsSection::Sshfs)
        return sshfs_section(card);
    // Removal is checked first, so if both questions are pending the disconnect prompt shows up
    // once the removal is settled.
    if (auto prompt = remove_machine_prompt(card))
        return std::move(*prompt);
    if (auto prompt = retro_disconnect_prompt(card))
        return std::move(*prompt);
    switch (section) {
    case app::ConnectionsSection::Apollo:
        return apollo_section(card);
    case app::ConnectionsSection::Mega65:
        return mega65_section(card);
    default:
        return ultimate_section(card);
    }
}

} // namespace

float connections_panel_height(float window_height) {
    // Keeps 240 for what surrounds the panel and holds the rest between 160 and 400: a window 500
    // high gives 260, one of 350 gives 160 and one of 800 gives 400.
    return std::clamp(window_height - 240.0f, 160.0f, 400.0f);
}
// Shared by section_width and connections_card, so the space reckoned for buttons and the rail as
// drawn cannot drift apart.
float connections_rail_width(float text_size) {
    return 140 * chrome_scale(text_size);
}

AppElement connections_card(const CardContext& card) {
    const auto chosen = static_cast<std::uint8_t>(card.app.connections_section);
    std::vector<ui::RailEntry<AppMessage>> entries;
    std::uint8_t index = 0;
    // The position of a label is its section number, compared with the numeric value of
    // connections_section and sent back in the message. The order must therefore follow the
    // ConnectionsSection enum.
    for (const char* label : {"SSHFS", "C64 Ultimate", "Apollo", "MEGA65"}) {
        entries.push_back({label, chosen == index, AppMessage(msg::ConnectionsSection{index})});
        ++index;
    }
    // Rail and scroller get the same fixed height, so the card keeps its size when the section
    // changes and longer content scrolls.
    const float panel = connections_panel_height(card.window_height);
    const float rail_width = connections_rail_width(card.t);
    AppElement rail = gui::container(ui::settings_rail<AppMessage>(std::move(entries), ui::to_gui(card.theme.muted),
                                                                   ui::to_gui(card.theme.accent), rail_width, card.s))
                          .width(gui::Length::fixed(rail_width))
                          .height(gui::Length::fixed(panel));
    const gui::Color fg = ui::to_gui(card.theme.fg);
    AppElement scroller =
        gui::scrollable(section_content(card))
            .id(gui::Id("fm-connections-scroll"))
            .direction(gui::ScrollDirection::Vertical)
            .width(gui::Length::fill())
            .height(gui::Length::fixed(panel))
            .style([fg](gui::ScrollableStatus status) { return ui::scrollbar_at(fg, fg, 1.0f, status); });
    auto body = gui::row<AppMessage>({std::move(rail), std::move(scroller)}).spacing(16);
    auto buttons = gui::row<AppMessage>(
        {button(card, "Close (Esc)", ui::to_gui(card.theme.accent), AppMessage(msg::CloseCards{}))});
    return card_sized<AppMessage>(card.frame(), "Connections", AppElement(std::move(body)), std::move(buttons),
                                  connections_width);
}

} // namespace file_manager::chrome::window_parts
