/*
 * Keeps the connections state in step with the setup file and decides how a saved machine is
 * reached. refresh_setup copies the file into the state, and the save path checks
 * may_save_machine, writes through save_machine_job and ends in apply_saved_machine, which
 * refreshes again. connect_machine either finds a target that is already connected or fills the
 * form fields for a new connection. Connected targets live in a list keyed by id, where the id is
 * a kind prefix followed by an address.
 */
#include <file_manager/app/machines.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <run/text.hpp>

#include <algorithm>
#include <fmt/format.h>
#include <sys/stat.h>

namespace file_manager::machines {

namespace {

using run::setup::Kind;
using run::setup::Setup;

std::optional<std::filesystem::path> default_tool(std::string_view name) {
    if (auto found = emulators::find_on_path(name, emulators::current_search_path()))
        return found;
    const std::filesystem::path fallback = std::filesystem::path("/usr/local/bin") / std::string(name);
    struct stat metadata {};
    // stat follows links, so a symlink to a regular file is accepted, while a directory of that
    // name is not.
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

} // namespace

std::optional<std::filesystem::path> default_mega65_ftp() {
    return default_tool("mega65_ftp");
}
std::optional<std::filesystem::path> default_etherload() {
    return default_tool("etherload");
}

// machine_target relies on these prefixes to match target ids, so they must agree with the ids
// that connections produce.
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

// Overwrites the tool, address and drawer inputs with stored or default values, so unsaved typing
// in them is lost. If the file can't be read, the machine lists are emptied but the input fields
// keep their text.
void refresh_setup(MachinesState& state, const run::setup::SetupFile& file) {
    auto setup = file.read();
    if (!setup) {
        state.machines.clear();
        state.default_machines.clear();
        state.setup_problem = setup.error().message();
        return;
    }
    state.machines = setup->machines();
    state.default_machines.clear();
    // Holds at most one id per kind, in the order of all_kinds; a kind without a default adds
    // nothing.
    for (const Kind kind : run::setup::all_kinds)
        if (auto machine = setup->default_machine(kind))
            state.default_machines.push_back(machine->id);
    state.setup_problem.reset();

    if (auto ftp = tool_value(*setup, "ftp"))
        state.mega65_tool = *ftp;
    else
        state.mega65_tool = default_text(default_mega65_ftp());
    const auto mega65 = setup->default_machine(Kind::Mega65);
    state.mega65_address = mega65 && mega65->address ? *mega65->address : std::string();
    // The saved value stays empty when nothing is stored, while the input below may show a program
    // found on disk. Keeping them apart stops a suggestion from passing as a saved setting.
    state.etherload_saved = tool_value(*setup, "program").value_or(std::string());
    state.etherload_input = state.etherload_saved.empty() ? default_text(default_etherload()) : state.etherload_saved;
    const auto apollo = setup->default_machine(Kind::Apollo);
    state.drawer_saved = apollo && apollo->drawer ? *apollo->drawer : std::string();
    state.drawer_input = state.drawer_saved;
}

// The first reason found wins, and the setup file is read only if the configuration and migration
// checks pass. A refusal is written to both setup_problem and retro_status; success changes
// neither.
bool may_save_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file) {
    std::optional<std::string> refusal;
    if (guard.config_warning)
        refusal = fmt::format("Could not read '{}': {}. Legacy connections were left in place.",
                              guard.config_path.string(), *guard.config_warning);
    else if (guard.migration_error)
        refusal = *guard.migration_error;
    else if (auto setup = file.read(); !setup)
        refusal = setup.error().message();
    if (!refusal)
        return true;
    state.setup_problem = *refusal;
    state.retro_status = failure(*refusal);
    return false;
}

std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file, Kind kind,
                                                             const std::optional<std::string>& address,
                                                             std::string_view name,
                                                             const std::optional<std::string>& tool_path) {
    return file.update([&](Setup& setup) -> std::expected<void, run::setup::SetupError> {
        auto adopted = setup.adopt_machine(kind, address, name);
        // Adoption goes first, so a failure returns its error before the tool path is touched. A
        // null tool_path leaves the stored path alone.
        if (!adopted)
            return std::unexpected(adopted.error());
        if (tool_path)
            setup.set_tool(mega65_tools_id, "ftp", *tool_path);
        return {};
    });
}

void apply_saved_machine(MachinesState& state, const run::setup::SetupFile& file,
                         const std::expected<void, run::setup::SetupError>& saved, const Notify& notify) {
    // Refreshes after a failed save as well, so the state shows what the file really holds. The
    // failure is then put in retro_status, which the refresh does not touch.
    refresh_setup(state, file);
    if (saved)
        return;
    const std::string text = saved.error().message();
    state.retro_status = failure(text);
    notify(failure(text));
}

// A blank name falls back to the target's host, or to MEGA65 for that kind: host "attic" with a
// blank name is saved as "attic". The MEGA65 address comes from the form rather than from the
// target.
MachineToSave machine_to_save(const MachinesState& state, Kind kind, const RetroTarget& target) {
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

// Finds the connected target for a saved machine. A MEGA65 without an address looks for
// "mega65:discovered"; other kinds without one can't match. The prefix must match exactly, but the
// address is compared without regard to ASCII case.
std::optional<RetroTarget> machine_target(const MachinesState& state, const run::setup::Machine& machine) {
    std::string wanted;
    if (machine.address)
        wanted = *machine.address;
    else if (machine.kind == Kind::Mega65)
        wanted = "discovered";
    else
        return std::nullopt;
    const std::string_view prefix = target_prefix(machine.kind);
    for (const auto& target : state.retro_targets)
        if (std::string_view(target.id).starts_with(prefix) &&
            run::text::ascii_iequal(std::string_view(target.id).substr(prefix.size()), wanted))
            return target;
    return std::nullopt;
}

// Has three outcomes: monostate with a failure in retro_status, BrowseTarget when the machine is
// already connected, or ConnectFirst once the form fields hold its address. The fields are left
// alone in the first two.
ConnectDecision connect_machine(MachinesState& state, const run::setup::SetupFile& file, std::string_view id) {
    auto setup = file.read();
    if (!setup) {
        state.retro_status = failure(setup.error().message());
        return std::monostate{};
    }
    auto machine = setup->machine(id);
    if (!machine) {
        state.retro_status = failure(fmt::format("the setup file has no machine with id {}", id));
        return std::monostate{};
    }
    const auto tool = tool_value(*setup, "ftp");
    if (auto target = machine_target(state, *machine))
        return BrowseTarget{target->root};
    const std::string address = machine->address.value_or(std::string());
    switch (machine->kind) {
    case Kind::C64u:
        state.ultimate_host = address;
        break;
    case Kind::Apollo:
        state.apollo_host = address;
        break;
    case Kind::Mega65:
        state.mega65_address = address;
        state.mega65_tool = tool ? *tool : default_text(default_mega65_ftp());
        break;
    }
    return ConnectFirst{machine->kind};
}

Mega65Start start_mega65(MachinesState& state) {
    state.retro_connecting = true;
    state.retro_status.reset();
    // Returns trimmed copies, so later edits to the form don't affect the connection being
    // started. A blank address becomes nullopt.
    return Mega65Start{std::string(run::text::trim(state.mega65_tool)), mega65_address_setting(state.mega65_address)};
}

std::optional<std::string> mega65_address_setting(std::string_view text) {
    const auto trimmed = run::text::trim(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

void add_retro_target(MachinesState& state, RetroTarget target) {
    // Removing the same id first keeps ids unique; a reconnected target moves to the end of the
    // list with its new data.
    std::erase_if(state.retro_targets, [&](const RetroTarget& known) { return known.id == target.id; });
    state.retro_targets.push_back(std::move(target));
}

std::optional<RetroTarget> remove_retro_target(MachinesState& state, std::string_view id) {
    const auto found = std::ranges::find_if(state.retro_targets, [&](const RetroTarget& t) { return t.id == id; });
    if (found == state.retro_targets.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates the iterator. An unknown id returns nullopt
    // and leaves the list unchanged.
    RetroTarget removed = std::move(*found);
    state.retro_targets.erase(found);
    return removed;
}

} // namespace file_manager::machines
