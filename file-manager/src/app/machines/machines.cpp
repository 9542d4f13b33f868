/*
 * Reads the shared set-up into MachinesState, saves machines back to it, and decides whether a
 * saved machine can be browsed at once or must be connected first. Reading is split in two:
 * snapshot_of turns a read into plain values, and apply_snapshot puts those values into the state,
 * so the slow half needs no access to the state. Saving follows the same pattern, from
 * machine_to_save through bounded_save to apply_save. The gate passed to a save job is asked
 * inside the locked update, so that a save given up on by its caller can still be stopped before
 * it changes anything.
 */
#include <file_manager/app/machines/machines.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <run/text.hpp>

#include <core/try.hpp>

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>

namespace file_manager::machines {

namespace {

using run::setup::Kind;
using run::setup::Setup;

// The search path is tried first, so a tool found there wins over one of the same name in
// /usr/local/bin.
std::optional<std::filesystem::path> default_tool(std::string_view name) {
    if (auto found = emulators::find_on_path(name, emulators::current_search_path()))
        return found;
    const std::filesystem::path fallback = std::filesystem::path("/usr/local/bin") / std::string(name);
    struct stat metadata {};
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory with
    // the tool's name is not.
    if (::stat(fallback.c_str(), &metadata) == 0 && S_ISREG(metadata.st_mode))
        return fallback;
    return std::nullopt;
}

// The user's value, else the value a managed installation recorded.
std::optional<std::string> tool_value(const Setup& setup, std::string_view key) {
    if (auto value = setup.tool(mega65_tools_id, key))
        return value;
    return setup.managed(mega65_tools_id, key);
}

std::string default_text(const std::optional<std::filesystem::path>& path) {
    return path ? path->string() : std::string();
}

Notice failure(std::string text) {
    return Notice{std::move(text), NoticeTone::Failure};
}

// Only an uncommitted save can be reported as not saved. Once the gate has been committed the
// write may have happened, so the text sends the user to the list instead.
std::string late_save_text(const SaveOutcome::TimedOut& late) {
    if (late.committed)
        return fmt::format("Saving '{}' did not finish in time; check the machine list again.", late.name);
    return fmt::format("The shared set-up did not answer in time, so '{}' was not saved.", late.name);
}

} // namespace

std::optional<std::filesystem::path> default_mega65_ftp() {
    return default_tool("mega65_ftp");
}
std::optional<std::filesystem::path> default_etherload() {
    return default_tool("etherload");
}

// These prefixes must match the start of the ids in retro_targets, because machine_target finds an
// open connection by comparing them.
std::string_view target_prefix(Kind kind) {
    switch (kind) {
    case Kind::C64u:
        return "ultimate:";
    case Kind::Mega65:
        return "mega65:";
    case Kind::Apollo:
        return "apollo:";
    }
    return "ultimate:";
}

// On a failed read only the problem is set. The empty lists and texts beside it mean nothing then,
// and apply_snapshot does not copy them.
SetupSnapshot snapshot_of(const std::expected<Setup, run::setup::SetupError>& setup) {
    SetupSnapshot snapshot;
    if (!setup) {
        snapshot.problem = setup.error().message();
        return snapshot;
    }
    snapshot.machines = setup->machines();
    // Holds at most one id per kind; a kind without a default machine adds nothing.
    for (const Kind kind : run::setup::all_kinds)
        if (auto machine = setup->default_machine(kind))
            snapshot.default_machines.push_back(machine->id);

    RefreshedTexts& texts = snapshot.texts;
    if (auto ftp = tool_value(*setup, "ftp"))
        texts.mega65_tool = *ftp;
    else
        texts.mega65_tool = default_text(default_mega65_ftp());
    const auto mega65 = setup->default_machine(Kind::Mega65);
    // A missing default machine and one saved without an address both show as an empty field,
    // which mega65_address_setting later reads as no address.
    texts.mega65_address = mega65 && mega65->address ? *mega65->address : std::string();
    // The stored value is kept apart from the text shown. With nothing stored and a tool found at
    // /usr/local/bin/etherload, etherload_saved is empty while etherload_input shows that path, so
    // tool_to_save sees a difference and can store it.
    snapshot.etherload_saved = tool_value(*setup, "program").value_or(std::string());
    texts.etherload_input =
        snapshot.etherload_saved.empty() ? default_text(default_etherload()) : snapshot.etherload_saved;
    const auto apollo = setup->default_machine(Kind::Apollo);
    snapshot.drawer_saved = apollo && apollo->drawer ? *apollo->drawer : std::string();
    texts.drawer_input = snapshot.drawer_saved;
    return snapshot;
}

// Taken when a read begins, so that apply_snapshot can later tell which fields were edited in the
// meantime.
RefreshedTexts refreshed_texts(const MachinesState& state) {
    return RefreshedTexts{state.mega65_tool, state.mega65_address, state.etherload_input, state.drawer_input};
}

void apply_snapshot(MachinesState& state, SetupSnapshot snapshot, const RefreshedTexts& began_with) {
    // The lists are emptied because they can no longer be vouched for, but the text fields stay,
    // so a failed read does not cost the user what was typed.
    if (snapshot.problem) {
        state.machines.clear();
        state.default_machines.clear();
        state.setup_problem = std::move(snapshot.problem);
        return;
    }
    state.machines = std::move(snapshot.machines);
    state.default_machines = std::move(snapshot.default_machines);
    state.setup_problem.reset();
    // The saved values are replaced even where a typed text is kept, since tool_to_save has to
    // compare that text with what the set-up holds now.
    state.etherload_saved = std::move(snapshot.etherload_saved);
    state.drawer_saved = std::move(snapshot.drawer_saved);
    // What the user typed while the set-up was being read is newer than what the set-up says.
    const auto fill = [](std::string& field, std::string value, const std::string& before) {
        // If the field was "A" when the read began and is "AB" now, a set-up value of "C" is
        // dropped; if it is still "A", it becomes "C".
        if (field == before)
            field = std::move(value);
    };
    fill(state.mega65_tool, std::move(snapshot.texts.mega65_tool), began_with.mega65_tool);
    fill(state.mega65_address, std::move(snapshot.texts.mega65_address), began_with.mega65_address);
    fill(state.etherload_input, std::move(snapshot.texts.etherload_input), began_with.etherload_input);
    fill(state.drawer_input, std::move(snapshot.texts.drawer_input), began_with.drawer_input);
}

// Reads and applies in one blocking call. Nothing can be typed in between, so after a good read
// all four text fields take the set-up's values.
void refresh_setup(MachinesState& state, const run::setup::SetupFile& file) {
    apply_snapshot(state, snapshot_of(file.read()), refreshed_texts(state));
}

// No value means that saving may go on. A configuration warning is reported ahead of a migration
// error when both are present.
std::optional<std::string> guard_refusal(const SaveGuard& guard) {
    if (guard.config_warning)
        return fmt::format("Could not read '{}': {}. Legacy connections were left in place.",
                           guard.config_path.string(), *guard.config_warning);
    return guard.migration_error;
}

// Reads the whole set-up just for its error and throws the contents away, so a later update still
// has to read for itself.
std::optional<std::string> setup_refusal(const run::setup::SetupFile& file) {
    if (auto setup = file.read(); !setup)
        return setup.error().message();
    return std::nullopt;
}

void refuse_saving(MachinesState& state, std::string text) {
    // The text is copied here because the next line moves it away. setup_problem then stays until
    // apply_snapshot receives a good read.
    state.setup_problem = text;
    state.retro_status = failure(std::move(text));
}

bool may_save_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file) {
    auto refusal = guard_refusal(guard);
    // The file is read only when the guard has no objection, so the guard's reason is the one
    // shown if both would refuse.
    if (!refusal)
        refusal = setup_refusal(file);
    if (!refusal)
        return true;
    refuse_saving(state, std::move(*refusal));
    return false;
}

// Returned from inside an update when the gate refuses, so that the update ends with an error
// instead of a changed set-up.
run::setup::SetupError no_longer_wanted(const run::setup::SetupFile& file) {
    return run::setup::SetupError{run::setup::SetupError::WriteFailed{file.path().string(), "no longer wanted"}};
}

std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file,
                                                             const MachineToSave& machine, background::Gate& gate) {
    return file.update([&](Setup& setup) -> std::expected<void, run::setup::SetupError> {
        // Only now, holding the lock, is it known whether the save is still wanted.
        if (!gate.commit())
            return std::unexpected(no_longer_wanted(file));
        // A machine that cannot be adopted ends the job here, before the tool path is touched.
        TAMLORE_TRY_VOID(setup.adopt_machine(machine.kind, machine.address, machine.name));
        // No path means that the stored one is left as it is, not that it is cleared.
        if (machine.tool_path)
            setup.set_tool(mega65_tools_id, "ftp", *machine.tool_path);
        return {};
    });
}

std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file, Kind kind,
                                                             const std::optional<std::string>& address,
                                                             std::string_view name,
                                                             const std::optional<std::string>& tool_path) {
    // Nobody else holds this gate, so no time limit can withdraw the save.
    background::Gate open;
    return save_machine_job(file, MachineToSave{kind, address, std::string(name), tool_path}, open);
}

SaveOutcome bounded_save(run::setup::SetupFile file, MachineToSave machine, std::chrono::milliseconds limit,
                         std::shared_ptr<background::Gate> gate) {
    // Copied before the machine is moved into the job, because the timeout answer below still
    // needs the name.
    std::string name = machine.name;
    return background::answer_within<SaveOutcome>(
        std::move(gate), limit,
        [file = std::move(file), machine = std::move(machine)](background::Gate& g) -> SaveOutcome {
            // Checked ahead of the update so that an unreadable set-up comes back as Refused,
            // which apply_save records as a set-up problem, and not as a failed attempt.
            if (auto refusal = setup_refusal(file))
                return {SaveOutcome::Refused{std::move(*refusal)}};
            return {SaveOutcome::Attempted{save_machine_job(file, machine, g)}};
        },
        [&name](bool committed) {
            return SaveOutcome{SaveOutcome::TimedOut{std::move(name), committed}};
        });
}

// The result tells the caller whether to read the set-up again. That includes a failed attempt, so
// the list shows what the set-up really holds afterwards.
bool apply_save(MachinesState& state, const SaveOutcome& outcome, const Notify& notify) {
    if (const auto* refused = std::get_if<SaveOutcome::Refused>(&outcome.value)) {
        refuse_saving(state, refused->text);
        return false;
    }
    if (const auto* late = std::get_if<SaveOutcome::TimedOut>(&outcome.value)) {
        notify(failure(late_save_text(*late)));
        return late->committed; // a write that had begun may have ended since
    }
    const auto& saved = std::get<SaveOutcome::Attempted>(outcome.value).result;
    if (!saved) {
        const std::string text = saved.error().message();
        state.retro_status = failure(text);
        notify(failure(text));
    }
    return true;
}

MachineToSave machine_to_save(const MachinesState& state, Kind kind, const RetroTarget& target) {
    // A blank name falls back to something recognisable: a name of two spaces with the host "c64"
    // is saved as "c64", and an unnamed MEGA65 as "MEGA65".
    const auto named_or = [](const std::string& name, std::string_view fallback) {
        return run::text::is_blank(name) ? std::string(fallback) : name;
    };
    switch (kind) {
    case Kind::C64u:
        return {kind, target.host, named_or(state.ultimate_name, target.host), std::nullopt};
    case Kind::Apollo:
        return {kind, target.host, named_or(state.apollo_name, target.host), std::nullopt};
    case Kind::Mega65:
        break;
    }
    // A blank tool path would remove the stored one; the connection never starts without one anyway.
    auto tool = std::string(run::text::trim(state.mega65_tool));
    return {Kind::Mega65, mega65_address_setting(state.mega65_address), named_or(state.mega65_name, "MEGA65"),
            tool.empty() ? std::nullopt : std::optional<std::string>(std::move(tool))};
}

// Finds the open connection that belongs to a saved machine. An address of "MyBox" on a C64u
// matches the target "ultimate:mybox", as ASCII case is ignored. A MEGA65 without an address
// matches "mega65:discovered"; other kinds without one have no target.
std::optional<RetroTarget> machine_target(const MachinesState& state, const run::setup::Machine& machine) {
    std::string wanted;
    if (machine.address)
        wanted = *machine.address;
    else if (machine.kind == Kind::Mega65)
        wanted = "discovered";
    else
        return std::nullopt;
    const std::string_view prefix = target_prefix(machine.kind);
    // The prefix test must come first: it guarantees that the id is long enough, and substr would
    // throw on a shorter one.
    for (const auto& target : state.retro_targets)
        if (std::string_view(target.id).starts_with(prefix) &&
            run::text::ascii_iequal(std::string_view(target.id).substr(prefix.size()), wanted))
            return target;
    return std::nullopt;
}

// Works out the tool path along with the machine, from the same read, so connect_decision needs no
// file access of its own.
MachineLookup lookup_machine(const run::setup::SetupFile& file, std::string_view id) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(setup.error().message());
    auto machine = setup->machine(id);
    if (!machine)
        return std::unexpected(fmt::format("the setup file has no machine with id {}", id));
    FoundMachine found{std::move(*machine), {}};
    if (found.machine.kind == Kind::Mega65) {
        const auto tool = tool_value(*setup, "ftp");
        found.mega65_tool = tool ? *tool : default_text(default_mega65_ftp());
    }
    return found;
}

// Has three results: an empty decision after a failed lookup, a root to browse when the machine is
// already connected, or a request to connect. Only the last one overwrites the connection fields,
// with the machine's saved values.
ConnectDecision connect_decision(MachinesState& state, MachineLookup lookup) {
    if (!lookup) {
        state.retro_status = failure(std::move(lookup.error()));
        return std::monostate{};
    }
    const run::setup::Machine& machine = lookup->machine;
    if (auto target = machine_target(state, machine))
        return BrowseTarget{target->root};
    const std::string address = machine.address.value_or(std::string());
    switch (machine.kind) {
    case Kind::C64u:
        state.ultimate_host = address;
        break;
    case Kind::Apollo:
        state.apollo_host = address;
        break;
    case Kind::Mega65:
        state.mega65_address = address;
        state.mega65_tool = std::move(lookup->mega65_tool);
        break;
    }
    return ConnectFirst{machine.kind};
}

// Does the lookup and the decision in one blocking call; answer_card_look does the lookup alone,
// for callers that must not wait.
ConnectDecision connect_machine(MachinesState& state, const run::setup::SetupFile& file, std::string_view id) {
    return connect_decision(state, lookup_machine(file, id));
}

// Marks the connection as running and clears the previous message before returning. The returned
// values are trimmed copies, so edits made to the fields afterwards do not reach the attempt.
Mega65Start start_mega65(MachinesState& state) {
    state.retro_connecting = true;
    state.retro_status.reset();
    return Mega65Start{std::string(run::text::trim(state.mega65_tool)), mega65_address_setting(state.mega65_address)};
}

std::optional<std::string> mega65_address_setting(std::string_view text) {
    const auto trimmed = run::text::trim(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

void add_retro_target(MachinesState& state, RetroTarget target) {
    // Keeps ids unique: a target with a known id replaces the old one and moves to the end, so
    // adding a new "a" to "a, b" gives "b, a".
    std::erase_if(state.retro_targets, [&](const RetroTarget& known) { return known.id == target.id; });
    state.retro_targets.push_back(std::move(target));
}

std::optional<RetroTarget> remove_retro_target(MachinesState& state, std::string_view id) {
    const auto found = std::ranges::find_if(state.retro_targets, [&](const RetroTarget& t) { return t.id == id; });
    if (found == state.retro_targets.end())
        return std::nullopt;
    // Moved out before the erase, which destroys the element and invalidates the iterator.
    RetroTarget removed = std::move(*found);
    state.retro_targets.erase(found);
    return removed;
}

} // namespace file_manager::machines
