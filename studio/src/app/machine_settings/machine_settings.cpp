/*
 * Carries out the actions of the machine settings page against the shared setup file, and keeps
 * the page's drafts and message in step with it. Edits and a cancelled removal change only the
 * page. Other actions read the file, run through act, which returns a result text and perhaps the
 * id of a draft to reset, and then read the file again to refresh the page. The remaining
 * functions record edited tool settings, lay them over a setup and build the list of machines to
 * choose from.
 */
#include <studio/app/dialogs/setting_store.hpp>
#include <studio/app/machine_settings/machine_settings.hpp>
#include <studio/shared_setup/shared_setup.hpp>

#include <run/credentials/credentials.hpp>

#include <core/debug_text.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

namespace studio::app::machine_settings {

namespace {

using ::run::setup::Setup;
using ::run::setup::SetupError;

struct Outcome {
    std::string text;
    build::Tone tone = build::Tone::Good;
};

Outcome good(std::string text) {
    return {std::move(text), build::Tone::Good};
}
Outcome failure(std::string text) {
    return {std::move(text), build::Tone::Failure};
}

std::optional<std::string> trimmed_or_none(std::string_view text) {
    auto t = core::utf8::trim(text);
    if (t.empty())
        return std::nullopt;
    return std::string(t);
}

// The page's name for a machine that went away: the draft's stored name, else the id.
std::string gone_name(MachineSettings& page, const std::string& id) {
    if (const Draft* d = page.draft(id))
        return d->machine.name;
    return id;
}

Outcome gone(MachineSettings& page, const std::string& id) {
    return failure(fmt::format("machine “{}” was removed from shared setup", gone_name(page, id)));
}

// What one action leaves for update to apply: a message, if there is one to show, and the id
// handed to the page's refresh.
struct Step {
    std::optional<Outcome> outcome;
    std::optional<std::string> reset_id;
};

// Runs one action that needs the file. The snapshot in fresh serves to check that a machine still
// exists and to name it in messages; writes go through file or the credentials functions, not
// through fresh.
Step act(dialogs::SettingsModal& modal, const Setup& fresh, const ::run::setup::SetupFile& file,
         ::run::credentials::Keychain& keychain, const Action& action) {
    MachineSettings& page = modal.machines;
    if (const auto* a = std::get_if<SaveRow>(&action)) {
        const Draft* d = page.draft(a->id);
        if (d == nullptr)
            return {failure(fmt::format("machine “{}” is no longer available", a->id)), {}};
        if (auto failed = save_row(file, *d))
            return {failure(*failed), {}};
        // The id goes back only on success, so a failed save does not ask refresh to reset that
        // row.
        return {good(fmt::format("machine “{}” saved in shared setup", core::utf8::trim(d->name))), a->id};
    }
    if (const auto* a = std::get_if<MakeDefault>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return {gone(page, a->id), {}};
        auto done = file.update([&](Setup& s) { return s.set_default(a->id); });
        if (!done)
            return {failure(fmt::format("could not make “{}” default: {}", machine->name, done.error().message())), {}};
        return {good(fmt::format("“{}” is the default {} machine", machine->name, ::run::setup::label(machine->kind))),
                {}};
    }
    if (const auto* a = std::get_if<SetPassword>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return {gone(page, a->id), {}};
        const Draft* d = page.draft(a->id);
        if (d == nullptr || d->new_password.empty())
            return {failure(fmt::format("no new password entered for “{}”", machine->name)), {}};
        auto done = ::run::credentials::set_password(file, keychain, a->id, d->new_password);
        if (!done)
            return {failure(fmt::format("could not set password for “{}”: {}", machine->name, done.error().message())),
                    {}};
        return {good(fmt::format("keychain password set for “{}”", machine->name)), {}};
    }
    if (const auto* a = std::get_if<ClearPassword>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return {gone(page, a->id), {}};
        auto done = ::run::credentials::set_password(file, keychain, a->id, std::nullopt);
        if (!done)
            return {
                failure(fmt::format("could not clear password for “{}”: {}", machine->name, done.error().message())),
                {}};
        return {good(fmt::format("keychain password cleared for “{}”", machine->name)), {}};
    }
    if (const auto* a = std::get_if<RequestRemove>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return {gone(page, a->id), {}};
        // Nothing is removed yet. The whole machine is kept, not just its id, so that
        // ConfirmRemove can compare it with what the file holds by then.
        page.pending_removal = *machine;
        return {};
    }
    if (std::holds_alternative<ConfirmRemove>(action)) {
        if (!page.pending_removal)
            return {};
        // A copy, because pending_removal is reset below before the name and has_password go into
        // the message.
        const auto pending = *page.pending_removal;
        auto now = fresh.machine(pending.id);
        // Another program may have changed the machine since the question was asked: ask again.
        if (!now || *now != pending)
            return {failure(fmt::format("machine “{}” changed in shared setup — review Remove again", pending.name)),
                    {}};
        auto removed = ::run::credentials::remove_machine(file, keychain, pending.id);
        if (!removed)
            return {failure(fmt::format("could not finish removing “{}”: {}", pending.name, removed.error().message())),
                    {}};
        page.pending_removal.reset();
        return {good(fmt::format("machine “{}”{} removed from shared setup", pending.name,
                                 pending.has_password ? " and its keychain password" : "")),
                {}};
    }
    if (std::holds_alternative<AddMachine>(action)) {
        // Copied before add_name is cleared, since the success text still needs it. After a
        // failure both fields keep what was typed.
        const std::string name(core::utf8::trim(page.add_name));
        auto added = file.update(
            [&](Setup& s) { return s.add_machine(page.add_kind, page.add_name, trimmed_or_none(page.add_address)); });
        if (!added)
            return {failure(fmt::format("could not add machine “{}”: {}", name, added.error().message())), {}};
        page.add_name.clear();
        page.add_address.clear();
        return {good(fmt::format("machine “{}” added to shared setup", name)), *added};
    }
    return {};
}

} // namespace

// Writes only the fields that differ from draft.machine, so a field left alone in the draft does
// not write over a change made elsewhere. The callback stops at the first refused field and passes
// that error on. Returns nullopt on success, else the message to show.
std::optional<std::string> save_row(const ::run::setup::SetupFile& file, const Draft& draft) {
    const auto& machine = draft.machine;
    auto done = file.update([&](Setup& s) -> std::expected<void, SetupError> {
        // Compared trimmed: "Lab " against a stored "Lab" is no rename. The rename itself gets the
        // text as typed.
        if (std::string(core::utf8::trim(draft.name)) != machine.name)
            if (auto r = s.rename_machine(machine.id, draft.name); !r)
                return r;
        if (trimmed_or_none(draft.address) != machine.address)
            if (auto r = s.set_address(machine.id, trimmed_or_none(draft.address)); !r)
                return r;
        if (trimmed_or_none(draft.drawer) != machine.drawer)
            if (auto r = s.set_drawer(machine.id, trimmed_or_none(draft.drawer)); !r)
                return r;
        return {};
    });
    if (!done)
        return fmt::format("could not save machine “{}”: {}", machine.name, done.error().message());
    return std::nullopt;
}

// Applies one action to the page. For actions that need the file the order is read, act, read
// again, refresh, so that the page ends up with the file as it stands after the action.
void update(dialogs::SettingsModal& modal, const ::run::setup::SetupFile& file, ::run::credentials::Keychain& keychain,
            const Action& action) {
    MachineSettings& page = modal.machines;
    // Edits of the page's own texts touch neither the file nor the message.
    if (const auto* a = std::get_if<FieldEdited>(&action)) {
        if (Draft* d = page.draft(a->id)) {
            std::string& text = a->field == Field::Name ? d->name : a->field == Field::Address ? d->address : d->drawer;
            text = a->text;
        }
        return;
    }
    if (const auto* a = std::get_if<PasswordEdited>(&action)) {
        if (Draft* d = page.draft(a->id))
            d->new_password = a->text;
        return;
    }
    if (const auto* a = std::get_if<AddKindChosen>(&action)) {
        for (auto kind : ::run::setup::all_kinds)
            if (::run::setup::label(kind) == a->label)
                page.add_kind = kind;
        return;
    }
    if (const auto* a = std::get_if<AddNameEdited>(&action)) {
        page.add_name = a->text;
        return;
    }
    if (const auto* a = std::get_if<AddAddressEdited>(&action)) {
        page.add_address = a->text;
        return;
    }
    if (std::holds_alternative<CancelRemove>(action)) {
        page.pending_removal.reset();
        return;
    }

    auto fresh = file.read();
    if (!fresh) {
        page.message = fresh.error().message();
        page.tone = build::Tone::Failure;
        return;
    }
    Step step = act(modal, *fresh, file, keychain, action);
    // An action without an outcome, such as RequestRemove, leaves the earlier message standing,
    // and so does a good outcome with empty text. A failure replaces it.
    if (step.outcome && (step.outcome->tone != build::Tone::Good || !step.outcome->text.empty())) {
        page.message = step.outcome->text;
        page.tone = step.outcome->tone;
    }
    // Read even after a failed action, since the file may have changed anyway. An error here
    // replaces the action's own message, and modal.setup keeps its earlier contents.
    auto after = file.read();
    if (!after) {
        page.message = after.error().message();
        page.tone = build::Tone::Failure;
    } else {
        // The refresh must come first, because the next line moves the contents out of after.
        page.refresh(*after, step.reset_id);
        modal.setup = std::move(*after);
    }
    // A password typed for Set or Clear never outlives the action.
    std::string id;
    if (const auto* a = std::get_if<SetPassword>(&action))
        id = a->id;
    if (const auto* a = std::get_if<ClearPassword>(&action))
        id = a->id;
    if (!id.empty())
        if (Draft* d = page.draft(id))
            d->new_password.clear();
}

// Stores the text as a draft and marks the tool and key as changed. Both steps are needed:
// patch_tool_changes copies only marked pairs, so an unmarked draft would be left out there.
void tool_changed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key, std::string_view text) {
    dialogs::set_pref(modal.tool_drafts, tool, key, dialogs::non_empty(text));
    modal.track_tool_change(tool, key);
}

void tool_browsed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key,
                  const std::filesystem::path& picked) {
    dialogs::set_pref(modal.tool_drafts, tool, key, core::json::Value(core::path_text(picked)));
    modal.track_tool_change(tool, key);
}

void patch_tool_changes(const dialogs::SettingsModal& modal, Setup& setup) {
    for (const auto& [tool, key] : modal.changed_tools)
        setup.set_tool(tool, key, dialogs::pref_string(modal.tool_drafts, tool, key));
}

// Gives the setup as it would be with the dialog's tool changes, without writing the file: the
// patch goes into the copy just read. A null modal gives the file's contents unpatched.
std::expected<Setup, std::string> preview_setup(const ::run::setup::SetupFile& file,
                                                const dialogs::SettingsModal* modal) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(setup.error().message());
    if (modal != nullptr)
        patch_tool_changes(*modal, *setup);
    return std::move(*setup);
}

// Entry 0 stands for the default and shows that machine's name or "not set"; the machines of the
// kind follow from 1. Without a current name, selected stays as Picker starts it.
Picker target_picker(const Setup& setup, ::run::setup::Kind kind, const std::optional<std::string>& current) {
    Picker picker;
    auto fallback = setup.default_machine(kind);
    picker.choices.push_back(Choice{true, fallback ? fallback->name : std::string("not set")});
    for (const auto& machine : setup.machines_of(kind))
        picker.choices.push_back(Choice{false, machine.name});
    if (!current)
        return picker;
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Starts at 1 so that a named machine is not taken for the default entry: with the choices
    // default Amiga, Amiga, C64 and current "amiga", index 1 is selected, not 0.
    for (std::size_t i = 1; i < picker.choices.size(); ++i)
        if (lower(picker.choices[i].text) == lower(*current)) {
            picker.selected = i;
            return picker;
        }
    // A name that matches no machine is kept as an extra last entry and selected, so the picker
    // still shows it. With two machines the choices are 0 to 2, and the unmatched name gets index
    // 3.
    picker.choices.push_back(Choice{false, *current});
    picker.selected = picker.choices.size() - 1;
    return picker;
}

} // namespace studio::app::machine_settings
