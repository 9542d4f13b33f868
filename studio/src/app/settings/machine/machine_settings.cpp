/*
 * Carries an action on the machine page from the user's input to the shared setup file and back.
 * edit() applies changes that concern only the page and turns the rest into a Request, a copy of
 * what the work needs; carry_out() does the work and reads the file again; take_result() merges
 * the Result into the dialog. The page may change between these steps, so take_result() compares
 * it with the Request before it clears or resets anything. The remaining functions track edits to
 * tool locations and build the list of machines a target can choose from.
 */
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>
#include <studio/app/settings/shared_setup/shared_setup.hpp>

#include <run/credentials/credentials.hpp>
#include <transfer/machine_address.hpp>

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

// Blank text means "no value", which lets a field be compared directly with the optional stored in
// the machine.
std::optional<std::string> trimmed_or_none(std::string_view text) {
    auto t = core::utf8::trim(text);
    if (t.empty())
        return std::nullopt;
    return std::string(t);
}

// The page's name for a machine that went away: the draft's stored name, else the id.
std::string gone_name(const Request& request, const std::string& id) {
    if (request.draft)
        return request.draft->machine.name;
    return id;
}

// Why the address cannot be stored for the kind: every client of a C64 Ultimate or an Apollo reads it as a
// host with an optional port, while a MEGA65's goes to etherload as typed.
std::optional<std::string> unusable_address(::run::setup::Kind kind, std::string_view typed) {
    // A blank address gives no reason here, whatever the kind.
    if (kind == ::run::setup::Kind::Mega65 || core::utf8::trim(typed).empty())
        return std::nullopt;
    if (auto address = transfer::parse_machine_address(typed); !address)
        return address.error();
    return std::nullopt;
}

Outcome gone(const Request& request, const std::string& id) {
    return failure(fmt::format("machine “{}” was removed from shared setup", gone_name(request, id)));
}

// `fresh` is the snapshot read just before and serves for lookups and message texts; changes go
// through `file`, so `fresh` is out of date after a write. Failures are reported as a message in
// the Result. An action that matches no branch returns a Result with nothing filled in.
Result act(const Setup& fresh, const ::run::setup::SetupFile& file, ::run::credentials::Keychain& keychain,
           const Request& request) {
    Result result;
    // Returns a copy of `result` as it stands, so flags such as reset_id, added and removed have
    // to be set before this is called.
    auto said = [&](Outcome outcome) {
        result.message = std::move(outcome.text);
        result.tone = outcome.tone;
        return result;
    };
    const Action& action = request.action;
    if (const auto* a = std::get_if<SaveRow>(&action)) {
        if (!request.draft)
            return said(failure(fmt::format("machine “{}” is no longer available", a->id)));
        // save_row returns the failure text, so a value here means that the save did not succeed.
        if (auto failed = save_row(file, *request.draft))
            return said(failure(*failed));
        // Tells take_result that this row may be replaced by what the file now holds.
        result.reset_id = a->id;
        return said(good(fmt::format("machine “{}” saved in shared setup", core::utf8::trim(request.draft->name))));
    }
    if (const auto* a = std::get_if<MakeDefault>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return said(gone(request, a->id));
        // The snapshot only supplied the name and kind for the messages; the change is made on the
        // Setup that update() passes in.
        auto done = file.update([&](Setup& s) { return s.set_default(a->id); });
        if (!done)
            return said(failure(fmt::format("could not make “{}” default: {}", machine->name, done.error().message())));
        return said(
            good(fmt::format("“{}” is the default {} machine", machine->name, ::run::setup::label(machine->kind))));
    }
    if (const auto* a = std::get_if<SetPassword>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return said(gone(request, a->id));
        // The password is tested and passed on exactly as typed, without trimming, so a single
        // space counts as a password.
        if (!request.draft || request.draft->new_password.empty())
            return said(failure(fmt::format("no new password entered for “{}”", machine->name)));
        auto done = ::run::credentials::set_password(file, keychain, a->id, request.draft->new_password);
        if (!done)
            return said(
                failure(fmt::format("could not set password for “{}”: {}", machine->name, done.error().message())));
        return said(good(fmt::format("keychain password set for “{}”", machine->name)));
    }
    if (const auto* a = std::get_if<ClearPassword>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return said(gone(request, a->id));
        // Same call as for setting a password; having no value is what asks for the stored one to
        // be cleared.
        auto done = ::run::credentials::set_password(file, keychain, a->id, std::nullopt);
        if (!done)
            return said(
                failure(fmt::format("could not clear password for “{}”: {}", machine->name, done.error().message())));
        return said(good(fmt::format("keychain password cleared for “{}”", machine->name)));
    }
    if (const auto* a = std::get_if<RequestRemove>(&action)) {
        auto machine = fresh.machine(a->id);
        if (!machine)
            return said(gone(request, a->id));
        // Nothing is removed yet. The machine as it is now goes back to the page as the pending
        // question, and ConfirmRemove later compares the file against this copy.
        result.removal_asked = *machine;
        return result;
    }
    if (std::holds_alternative<ConfirmRemove>(action)) {
        if (!request.pending)
            return result;
        const auto& pending = *request.pending;
        auto now = fresh.machine(pending.id);
        // Another program may have changed the machine since the question was asked: ask again.
        if (!now || *now != pending)
            return said(
                failure(fmt::format("machine “{}” changed in shared setup — review Remove again", pending.name)));
        auto removed = ::run::credentials::remove_machine(file, keychain, pending.id);
        if (!removed)
            return said(
                failure(fmt::format("could not finish removing “{}”: {}", pending.name, removed.error().message())));
        // Set only on success, because take_result closes the question on this flag; after a
        // failed removal the question stays open.
        result.removed = true;
        return said(good(fmt::format("machine “{}”{} removed from shared setup", pending.name,
                                     pending.has_password ? " and its keychain password" : "")));
    }
    if (std::holds_alternative<AddMachine>(action)) {
        const std::string name(core::utf8::trim(request.add_name));
        // Tested before the update, so an address that cannot be parsed is never handed to
        // add_machine.
        if (auto unusable = unusable_address(request.add_kind, request.add_address))
            return said(failure(fmt::format("could not add machine “{}”: {}", name, *unusable)));
        auto added = file.update([&](Setup& s) {
            return s.add_machine(request.add_kind, request.add_name, trimmed_or_none(request.add_address));
        });
        if (!added)
            return said(failure(fmt::format("could not add machine “{}”: {}", name, added.error().message())));
        result.added = true;
        result.reset_id = *added;
        return said(good(fmt::format("machine “{}” added to shared setup", name)));
    }
    return result;
}

// The id of the machine an action is for; empty for the ones without.
std::string action_id(const Action& action) {
    return std::visit(
        [](const auto& a) -> std::string {
            // Chosen by the shape of the action: a new action type with an `id` member is picked
            // up without a change here, and one without gives an empty id.
            if constexpr (requires { a.id; })
                return a.id;
            else
                return {};
        },
        action);
}

// Compares the texts exactly, without trimming, so even an added trailing space counts as a new
// edit. The typed password is left out.
bool same_texts(const Draft& a, const Draft& b) {
    return a.name == b.name && a.address == b.address && a.drawer == b.drawer;
}

} // namespace

// Returns nothing on success and the message to show on failure. Only fields that differ from the
// draft's stored machine are written, all within one update, so a field the user left alone keeps
// whatever another program has put there since.
std::optional<std::string> save_row(const ::run::setup::SetupFile& file, const Draft& draft) {
    const auto& machine = draft.machine;
    // Only a changed address is tested, so a machine whose stored address would not parse can
    // still be renamed.
    if (trimmed_or_none(draft.address) != machine.address)
        if (auto unusable = unusable_address(machine.kind, draft.address))
            return fmt::format("could not save machine “{}”: {}", machine.name, *unusable);
    // The first step that fails ends the lambda with its error, and the later fields are not
    // tried.
    auto done = file.update([&](Setup& s) -> std::expected<void, SetupError> {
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

// Returns nothing when the page alone has dealt with the action. Otherwise the Request holds
// copies of the draft, the pending question and the add form, so typing that goes on meanwhile
// cannot alter what carry_out works with.
std::optional<Request> edit(MachineSettings& page, const Action& action) {
    // Edits of the page's own texts touch neither the file nor the message.
    if (const auto* a = std::get_if<FieldEdited>(&action)) {
        // Text for a machine whose draft has gone is dropped.
        if (Draft* d = page.draft(a->id)) {
            std::string& text = a->field == Field::Name ? d->name : a->field == Field::Address ? d->address : d->drawer;
            text = a->text;
        }
        return std::nullopt;
    }
    if (const auto* a = std::get_if<PasswordEdited>(&action)) {
        if (Draft* d = page.draft(a->id))
            d->new_password = a->text;
        return std::nullopt;
    }
    if (const auto* a = std::get_if<AddKindChosen>(&action)) {
        // The list hands back only the label shown, so the kind is found by comparing labels; a
        // label that matches none leaves the choice as it was.
        for (auto kind : ::run::setup::all_kinds)
            if (::run::setup::label(kind) == a->label)
                page.add_kind = kind;
        return std::nullopt;
    }
    if (const auto* a = std::get_if<AddNameEdited>(&action)) {
        page.add_name = a->text;
        return std::nullopt;
    }
    if (const auto* a = std::get_if<AddAddressEdited>(&action)) {
        page.add_address = a->text;
        return std::nullopt;
    }
    if (std::holds_alternative<CancelRemove>(action)) {
        page.pending_removal.reset();
        return std::nullopt;
    }
    // With no question open there is nothing to confirm, for example on a second press after the
    // first has already removed the machine.
    if (std::holds_alternative<ConfirmRemove>(action) && !page.pending_removal)
        return std::nullopt;
    Request request{.action = action,
                    .draft = std::nullopt,
                    .pending = page.pending_removal,
                    .add_kind = page.add_kind,
                    .add_name = page.add_name,
                    .add_address = page.add_address};
    // The draft is copied as it reads at this moment. If none matches the id it stays empty, and
    // act() answers SaveRow and SetPassword with a failure message.
    if (const Draft* d = page.draft(action_id(action)))
        request.draft = *d;
    return request;
}

Result carry_out(const ::run::setup::SetupFile& file, ::run::credentials::Keychain& keychain, const Request& request) {
    auto fresh = file.read();
    // When the first read fails nothing is attempted. Neither `after` nor `after_error` is set, so
    // take_result shows the message and leaves the drafts alone.
    if (!fresh) {
        Result result;
        result.message = fresh.error().message();
        result.tone = build::Tone::Failure;
        return result;
    }
    Result result = act(*fresh, file, keychain, request);
    // Read again whether or not the action succeeded, so that the page shows what the file really
    // holds, including changes by other programs.
    if (auto after = file.read())
        result.after = std::move(*after);
    else
        result.after_error = after.error().message();
    return result;
}

void take_result(dialogs::SettingsModal& modal, const Request& request, const Result& result) {
    MachineSettings& page = modal.machines;
    // A result without a message keeps the one already shown, and so does an empty good one; a
    // failure replaces it even when its text is empty.
    if (result.message && (result.tone != build::Tone::Good || !result.message->empty())) {
        page.message = *result.message;
        page.tone = result.tone;
    }
    if (result.removal_asked)
        page.pending_removal = *result.removal_asked;
    // If the user has meanwhile asked about another machine, that newer question stays open.
    if (result.removed && page.pending_removal == request.pending)
        page.pending_removal.reset();
    // The add form and a typed password empty only when they still hold what was sent.
    if (result.added && page.add_name == request.add_name && page.add_address == request.add_address) {
        page.add_name.clear();
        page.add_address.clear();
    }
    const std::string id = action_id(request.action);
    // Needed because refresh leaves new_password alone in a row it does not reset. The outcome is
    // not looked at, so the text is cleared after a failed attempt as well.
    if ((std::holds_alternative<SetPassword>(request.action) || std::holds_alternative<ClearPassword>(request.action)))
        if (Draft* d = page.draft(id); d && request.draft && d->new_password == request.draft->new_password)
            d->new_password.clear();
    // Replaces even a success message. The drafts and the setup keep the last state that could be
    // read.
    if (result.after_error) {
        page.message = *result.after_error;
        page.tone = build::Tone::Failure;
        return;
    }
    if (!result.after)
        return;
    // A saved row starts afresh from the file, unless the user edited it again while it was being written.
    std::optional<std::string> reset = result.reset_id;
    // Say "Lab" was sent and the field now reads "Lab 2": the reset is dropped, refresh takes
    // "Lab" as the stored name, and "Lab 2" remains as an unsaved edit.
    if (reset && std::holds_alternative<SaveRow>(request.action))
        if (const Draft* d = page.draft(*reset); d && request.draft && !same_texts(*d, *request.draft))
            reset.reset();
    // Drafts and setup are taken from the same read, so the rows and the default shown beside them
    // agree.
    page.refresh(*result.after, reset);
    modal.setup = *result.after;
}

// The draft and the tracking belong together: patch_tool_changes copies only tracked keys, so a
// draft changed without track_tool_change would never reach the setup.
void tool_changed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key, std::string_view text) {
    dialogs::set_pref(modal.tool_drafts, tool, key, dialogs::non_empty(text));
    modal.track_tool_change(tool, key);
}

void tool_browsed(dialogs::SettingsModal& modal, std::string_view tool, std::string_view key,
                  const std::filesystem::path& picked) {
    dialogs::set_pref(modal.tool_drafts, tool, key, core::json::Value(core::path_text(picked)));
    modal.track_tool_change(tool, key);
}

// Copies only the settings changed in this dialog, so all others in `setup` keep their values,
// even where they differ from the drafts.
void patch_tool_changes(const dialogs::SettingsModal& modal, Setup& setup) {
    for (const auto& [tool, key] : modal.changed_tools)
        setup.set_tool(tool, key, dialogs::pref_string(modal.tool_drafts, tool, key));
}

Setup preview_setup(const dialogs::SettingsModal& modal) {
    // Works on a copy, so modal.setup stays as it was last read.
    Setup setup = modal.setup;
    patch_tool_changes(modal, setup);
    return setup;
}

// Choice 0 stands for the kind's default machine and is always present. With machines "Lab" and
// "Desk", a current value of "desk" selects index 2; "Attic" is added at index 3 and selected
// there.
Picker target_picker(const Setup& setup, ::run::setup::Kind kind, const std::optional<std::string>& current) {
    Picker picker;
    auto fallback = setup.default_machine(kind);
    picker.choices.push_back(Choice{true, fallback ? fallback->name : std::string("not set")});
    for (const auto& machine : setup.machines_of(kind))
        picker.choices.push_back(Choice{false, machine.name});
    if (!current)
        return picker;
    // Folds only A to Z, so names that differ in the case of other letters count as different.
    auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // Starts after the default entry, which may show the same machine name; matching it would turn
    // a machine chosen by name into "use the default".
    for (std::size_t i = 1; i < picker.choices.size(); ++i)
        if (lower(picker.choices[i].text) == lower(*current)) {
            picker.selected = i;
            return picker;
        }
    // A name that no machine carries any longer is still listed, so the picker shows what the
    // target really holds instead of falling back to the default.
    picker.choices.push_back(Choice{false, *current});
    picker.selected = picker.choices.size() - 1;
    return picker;
}

} // namespace studio::app::machine_settings
