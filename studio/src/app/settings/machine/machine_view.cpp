/*
 * Builds the settings page for shared machines and tool locations. It only reads the application
 * state: each control carries a message, and the machine controls wrap theirs in a MachinePage
 * action. A button whose action does not apply at the moment is given no message. Both parts of
 * the page are narrowed in the same way, to the adapter the file manager asked for or else to
 * those the open project uses. The row for a single setting also serves a target's own settings,
 * with the scope deciding which messages it sends.
 */
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/dialogs/view_parts.hpp>

#include <ui/pick_list.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs::view {

namespace {

namespace ms = machine_settings;
using ::run::setup::Kind;

// Ties each kind to the adapter id used for filtering. The page shows kinds in this order, and a
// kind missing from the table would not appear at all.
constexpr std::array<std::pair<Kind, std::string_view>, 3> kind_adapters{
    std::pair{Kind::C64u, std::string_view("c64-ultimate")},
    std::pair{Kind::Mega65, std::string_view("mega65-etherload")}, std::pair{Kind::Apollo, std::string_view("apollo")}};

app::Message page(ms::Action action) {
    return wrap(MachinePage{std::move(action)});
}

// The file manager's focus wins over the project: with focus on "apollo" only Apollo is shown,
// whatever the project uses. With neither a focus nor a list of ids, every kind in the table is
// shown.
std::vector<Kind> visible_kinds(const StudioApp& app) {
    std::vector<Kind> kinds;
    const auto ids = project_adapter_ids(app.has_project() ? &*app.project : nullptr);
    for (const auto& [kind, adapter] : kind_adapters) {
        bool shown = true;
        if (app.dialogs.file_manager_focus)
            shown = *app.dialogs.file_manager_focus == adapter;
        else if (ids)
            shown = std::ranges::find(*ids, adapter) != ids->end();
        if (shown)
            kinds.push_back(kind);
    }
    return kinds;
}

Element machine_block(const StudioApp& app, const SettingsModal& modal, const ms::Draft& d, float s) {
    const auto& t = app.theme;
    const auto& m = d.machine;
    // The callbacks below hold their own copy of the id, since they run later, when a refresh may
    // have moved or removed the draft `d` refers to.
    const std::string id = m.id;
    auto block = gui::column<app::Message>().spacing(6 * s);
    auto first = gui::row<app::Message>().spacing(8);
    first.push(field(t, "Machine name", d.name, s, [id](std::string text) {
        return page(ms::FieldEdited{id, std::move(text), ms::Field::Name});
    }));
    first.push(field(
        t, "Address (MEGA65: optional)", d.address, s,
        [id](std::string text) {
            return page(ms::FieldEdited{id, std::move(text), ms::Field::Address});
        },
        std::nullopt, std::nullopt, false, placeholder_field_width("Address (MEGA65: optional)", s)));
    if (m.kind == Kind::Apollo)
        first.push(field(t, "Personal:Sources", d.drawer, s, [id](std::string text) {
            return page(ms::FieldEdited{id, std::move(text), ms::Field::Drawer});
        }));
    // Draft::edited ignores outer spaces, so adding only a space to a name does not make the row
    // savable.
    first.push(
        button("Save row", colour(t.accent), s, d.edited() ? std::optional(page(ms::SaveRow{id})) : std::nullopt));
    block.push(first);
    // A C64 Ultimate always gets the password row. Other kinds get it only while a password is
    // stored, so that it can still be cleared.
    if (m.kind == Kind::C64u || m.has_password) {
        auto second = gui::row<app::Message>().spacing(8);
        second.push(label(m.has_password ? "Password set" : "No password", 12 * s, colour(t.fg)));
        second.push(field(
            t, "New password", d.new_password, s,
            [id](std::string text) {
                return page(ms::PasswordEdited{id, std::move(text)});
            },
            std::nullopt, std::nullopt, true));
        // Set depends on the typed text and Clear on the stored password, so either, both or
        // neither may be available.
        second.push(button("Set", colour(t.accent), s,
                           d.new_password.empty() ? std::nullopt : std::optional(page(ms::SetPassword{id}))));
        second.push(button("Clear", colour(t.accent), s,
                           m.has_password ? std::optional(page(ms::ClearPassword{id})) : std::nullopt));
        block.push(second);
    }
    const auto fallback = modal.setup.default_machine(m.kind);
    // Compared by id, so a name being edited in the row has no effect on which machine is marked
    // as default.
    const bool is_default = fallback && fallback->id == m.id;
    block.push(gui::row<app::Message>({label(is_default ? "Default" : "", 12 * s, colour(t.fg)),
                                       button("Make default", colour(t.accent), s,
                                              is_default ? std::nullopt : std::optional(page(ms::MakeDefault{id}))),
                                       button("Remove…", colour(t.danger), s, page(ms::RequestRemove{id}))})
                   .spacing(8));
    const auto& pending = modal.machines.pending_removal;
    // The question appears under the machine it concerns. Its wording comes from the pending copy,
    // not from the draft, because that copy is what ConfirmRemove checks against the file.
    if (pending && pending->id == m.id) {
        const char* password = pending->has_password ? " and its keychain password" : "";
        block.push(label(fmt::format("Remove “{}”{} from shared setup? Studio and File Manager will both lose this "
                                     "machine. Targets naming it will refuse until another machine is chosen.",
                                     pending->name, password),
                         13 * s, colour(t.fg)));
        block.push(
            gui::row<app::Message>({button(pending->has_password ? "Remove machine and password" : "Remove machine",
                                           colour(t.danger), s, page(ms::ConfirmRemove{})),
                                    button("Cancel", colour(t.accent), s, page(ms::CancelRemove{}))})
                .spacing(8));
    }
    return block;
}

Element machines_section(const StudioApp& app, const SettingsModal& modal, float s) {
    const auto& t = app.theme;
    const auto& state = modal.machines;
    auto column = gui::column<app::Message>().spacing(10 * s);
    if (state.message) {
        const auto tone = state.tone == build::Tone::Failure ? colour(t.danger) : colour(t.fg);
        column.push(label(*state.message, 12 * s, tone));
    }
    const auto kinds = visible_kinds(app);
    for (Kind kind : kinds) {
        column.push(label(std::string(::run::setup::label(kind)), 16 * s, colour(t.fg)));
        bool any = false;
        // Machines are grouped by kind, and within a kind they keep the order of the drafts.
        for (const auto& d : state.drafts)
            if (d.machine.kind == kind) {
                column.push(machine_block(app, modal, d, s));
                any = true;
            }
        if (!any)
            column.push(label("No shared machines of this kind.", 12 * s, colour(t.muted)));
    }
    // With no kind to show there is none to add either, so the add form is left out.
    if (kinds.empty())
        return column;
    std::vector<std::string> labels;
    for (Kind kind : kinds)
        labels.emplace_back(::run::setup::label(kind));
    // The chosen kind can be one that the filter hides. Then the list shows no selection and the
    // button reads "Choose kind to add" and has no message, so a machine of a hidden kind cannot
    // be added from here.
    const bool add_visible = std::ranges::find(kinds, state.add_kind) != kinds.end();
    std::optional<std::string> shown;
    if (add_visible)
        shown = std::string(::run::setup::label(state.add_kind));
    column.push(gui::row<app::Message>(
                    {field_label(t, "Add machine", std::nullopt, s),
                     ui::dropdown<app::Message>(t, labels, shown, s,
                                                [](const std::string& l) { return page(ms::AddKindChosen{l}); })})
                    .spacing(12));
    auto add = gui::row<app::Message>().spacing(8);
    add.push(field(t, "Machine name", state.add_name, s,
                   [](std::string text) { return page(ms::AddNameEdited{std::move(text)}); }));
    add.push(field(
        t, "Address (MEGA65: optional)", state.add_address, s,
        [](std::string text) { return page(ms::AddAddressEdited{std::move(text)}); }, std::nullopt, std::nullopt, false,
        placeholder_field_width("Address (MEGA65: optional)", s)));
    const std::string add_label =
        add_visible ? fmt::format("Add {}", ::run::setup::label(state.add_kind)) : std::string("Choose kind to add");
    Element add_button = button(add_label, colour(t.accent), s,
                                add_visible ? std::optional<app::Message>(page(ms::AddMachine{})) : std::nullopt);
    // Where the two fields, each showing its placeholder, and the button do not fit on one line beside the
    // rail, the button goes under the fields.
    const float card_width = app.window_width > 16 ? std::min(720 * s, app.window_width - 16) : 720 * s;
    // What is left of the card for the add row. At scale 1 in a window 1000 wide the card is 720
    // and 502 remain; in one 600 wide the card is 584 and 366 remain. Only the 720 and the 140
    // grow with the scale. For a window width of 16 or less the full card width is assumed, which
    // keeps the result from being computed from a negative width.
    const float room = card_width - 140 * s - 2 * 20 - 16 - 12 - 10;
    // An estimate from the number of characters, not bytes, so a letter stored in several bytes
    // counts once. "Choose kind to add" has 18 characters, about 173 at scale 1 before the padding
    // is added.
    const float button_width =
        static_cast<float>(core::utf8::char_count(add_label)) * 0.602f * 16 * s + 2 * ui::round_padding(10 * s) + 2;
    const float line = placeholder_field_width("Machine name", s) + 8 +
                       placeholder_field_width("Address (MEGA65: optional)", s) + 8 + button_width;
    // The label is part of the sum, so choosing another kind can by itself move the button to the
    // other place.
    if (line > room) {
        column.push(add);
        column.push(add_button);
    } else {
        add.push(add_button);
        column.push(add);
    }
    return column;
}

} // namespace

// One adapter setting: label (marked when required and empty), its input, a Browse… for paths, and the value
// an empty field falls back to.
Element setting_field_row(const core::theme::Theme& t, std::string_view adapter, const build::SettingField& field_info,
                          const core::json::Value::Object& values, Scope scope,
                          const std::optional<Fallback>& fallback_value, float s) {
    const std::string value = pref_text(values, adapter, field_info.key);
    const bool blank = core::utf8::trim(value).empty();
    // A required field counts as missing only when nothing can stand in for it: a fallback with an
    // empty value does not help, while one with text removes the mark.
    const bool missing = field_info.required && blank && (!fallback_value || fallback_value->value.empty());
    auto cell = gui::row<app::Message>().spacing(6).width(gui::Length::fixed(140 * s));
    cell.push(label(std::string(field_info.label), 14 * s, missing ? colour(t.attention) : colour(t.fg)));
    if (missing)
        cell.push(label("required", 12 * s, colour(t.attention)));
    // The callbacks outlive this call, so they need strings of their own instead of the views
    // passed in.
    const std::string a(adapter);
    const std::string k(field_info.key);
    // The same row edits either a target's setting or a shared tool location; this flag picks the
    // matching message for typing and for Browse.
    const bool target = scope == Scope::Target;
    auto row = gui::row<app::Message>().spacing(8);
    row.push(cell);
    // The fallback value is passed as the placeholder, so an empty field already shows what will
    // be used.
    row.push(
        field(t, fallback_value ? fallback_value->value : std::string(), value, s, [a, k, target](std::string text) {
            return target ? wrap(TargetSettingChanged{a, k, std::move(text)})
                          : wrap(MachineToolChanged{a, k, std::move(text)});
        }));
    if (field_info.kind != build::SettingKind::Text)
        row.push(button("Browse…", colour(t.accent), s,
                        target ? wrap(TargetSettingBrowse{a, k}) : wrap(MachineToolBrowse{a, k})));
    // The extra line appears only when the field is blank and the fallback has text, that is, when
    // the fallback really takes effect.
    if (!blank || !fallback_value || fallback_value->value.empty())
        return row;
    // The spacer is as wide as the label cell above, 140 times the scale, so the fallback text
    // starts under the input.
    return gui::column<app::Message>(
               {row, gui::row<app::Message>({Element(gui::space().width(gui::Length::fixed(140 * s))),
                                             label(fmt::format("{}: {}", fallback_value->source, fallback_value->value),
                                                   12 * s, colour(t.muted))})})
        .spacing(2);
}

// Gives an empty column when the settings dialog is not open, so it can be called at any time.
Element machine_page(const StudioApp& app, float s) {
    if (!app.dialogs.settings)
        return gui::column<app::Message>();
    const auto& modal = *app.dialogs.settings;
    const auto& t = app.theme;
    auto column = gui::column<app::Message>().spacing(16);
    column.push(machines_section(app, modal, s));
    if (app.dialogs.file_manager_focus)
        column.push(
            label(fmt::format("File Manager setup: {}", *app.dialogs.file_manager_focus), 12 * s, colour(t.muted)));
    else if (app.has_project())
        column.push(label(fmt::format("Showing only the machines and tools {} uses. Close the project to see them all.",
                                      app.project->manifest.name),
                          12 * s, colour(t.muted)));
    column.push(label("Tool locations — Save keeps these drafts; Dismiss discards them.", 12 * s, colour(t.muted)));
    // With a file manager focus the project is left out on purpose: its list of adapters could
    // otherwise hide the very one that was asked for. The loop then filters by the focus alone.
    const auto ids =
        project_adapter_ids(app.has_project() && !app.dialogs.file_manager_focus ? &*app.project : nullptr);
    // Fields come in the order adapter_fields gives them, and a skipped adapter still keeps its
    // drafts in tool_drafts.
    for (const auto& [adapter, info] : adapter_fields(Scope::Shared)) {
        if (app.dialogs.file_manager_focus && adapter != *app.dialogs.file_manager_focus)
            continue;
        if (ids && std::ranges::find(*ids, adapter) == ids->end())
            continue;
        // Only the Apollo drawer has a built-in default to offer; for the other settings this
        // stays empty.
        std::optional<std::string> fallback_default;
        if (adapter == "apollo" && info.key == "drawer")
            fallback_default = std::string(apollo_default_drawer);
        auto fb = fallback(false, std::nullopt, modal.setup.managed(adapter, info.key), fallback_default,
                           modal.missing_installs);
        column.push(setting_field_row(t, adapter, info, modal.tool_drafts, Scope::Shared, fb, s));
    }
    return column;
}

} // namespace studio::app::dialogs::view
