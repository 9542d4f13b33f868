#pragma once

// The file manager's side of the machines it shares with the studio through the shared set-up: the snapshot
// the connections card lists, the one guard on writing the set-up, remembering a machine after a connection,
// connecting to a saved machine and the list of machines connected right now.

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/config/notice.hpp>
#include <file_manager/sources/provider.hpp>

#include <run/setup/kind.hpp>
#include <run/setup/machine.hpp>
#include <run/setup/setup_error.hpp>
#include <run/setup/setup_file.hpp>

#include <expected>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_manager::machines {

// One connected machine whose provider the router serves.
struct RetroTarget {
    std::string id;    // the provider id: "ultimate:{host}", "apollo:{host}", "mega65:{address}", "mega65:discovered"
    std::string host;  // as typed, trimmed; for the MEGA65 the provider's title
    std::string label; // what the machine says it is
    Location root;     // where browsing starts
    friend bool operator==(const RetroTarget&, const RetroTarget&) = default;
};

// A confirmed removal whose job has not answered yet; leaving the confirmation abandons it.
struct RemovalInFlight {
    std::uint64_t ticket = 0;
    std::string id;
    std::shared_ptr<background::Gate> gate;
};

// The part of the file manager's state this module reads and writes.
struct MachinesState {
    std::vector<run::setup::Machine> machines; // file order
    std::vector<std::string> default_machines; // C64 Ultimate, MEGA65, Apollo; kinds without one left out
    std::vector<RetroTarget> retro_targets;    // connection order, one per id
    std::optional<Notice> retro_status;
    std::optional<std::string> setup_problem;
    std::optional<run::setup::Machine> removing_machine;
    std::optional<RemovalInFlight> removal;
    std::uint64_t removal_tickets = 0;
    bool retro_connecting = false;
    std::string ultimate_host, ultimate_name, apollo_host, apollo_name;
    std::string mega65_tool, mega65_address, mega65_name;
    // Fields of the machine-tool settings that the set-up fills.
    std::string etherload_saved, etherload_input, drawer_saved, drawer_input;
};

// Why this surface must not write the set-up, besides the set-up itself: the file manager's own settings
// could not be read at start, or the one-time migration failed.
struct SaveGuard {
    std::filesystem::path config_path;
    std::optional<std::string> config_warning;
    std::optional<std::string> migration_error;
};

using Notify = std::function<void(Notice)>;

// The tool id the MEGA65 tools are filed under, and its two keys.
inline constexpr std::string_view mega65_tools_id = "mega65-etherload";

// Where the MEGA65 tools are found when the set-up names none: on PATH, then in /usr/local/bin.
std::optional<std::filesystem::path> default_mega65_ftp();
std::optional<std::filesystem::path> default_etherload();

// "ultimate:", "mega65:", "apollo:".
std::string_view target_prefix(run::setup::Kind kind);

// Re-reads the set-up into the snapshot and the MEGA65 and Apollo fields; an unreadable set-up empties the
// lists and says why in setup_problem.
void refresh_setup(MachinesState& state, const run::setup::SetupFile& file);

// Whether this surface may write the set-up now; a refusal is put on the card (setup_problem, retro_status).
bool may_save_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file);

// Adopts one machine into the set-up (and the mega65_ftp path when given) under the set-up's lock; writes
// only when something changed. Meant for a blocking job: the lock may be held by another program.
std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file, run::setup::Kind kind,
                                                             const std::optional<std::string>& address,
                                                             std::string_view name,
                                                             const std::optional<std::string>& tool_path);
// What the card shows after the save job, whatever it did.
void apply_saved_machine(MachinesState& state, const run::setup::SetupFile& file,
                         const std::expected<void, run::setup::SetupError>& saved, const Notify& notify);

// The arguments a successful connection with "save" passes to the save job.
struct MachineToSave {
    run::setup::Kind kind = run::setup::Kind::C64u;
    std::optional<std::string> address;
    std::string name;
    std::optional<std::string> tool_path;
    friend bool operator==(const MachineToSave&, const MachineToSave&) = default;
};
MachineToSave machine_to_save(const MachinesState& state, run::setup::Kind kind, const RetroTarget& target);

// The connected target that belongs to the saved machine.
std::optional<RetroTarget> machine_target(const MachinesState& state, const run::setup::Machine& machine);

// What opening a saved machine comes to: nothing (the reason is on the card), browsing its connected
// target, or connecting first with the form filled in.
struct BrowseTarget {
    Location root;
};
struct ConnectFirst {
    run::setup::Kind kind;
};
using ConnectDecision = std::variant<std::monostate, BrowseTarget, ConnectFirst>;
ConnectDecision connect_machine(MachinesState& state, const run::setup::SetupFile& file, std::string_view id);

// The MEGA65 connection's inputs; marks a connection as running.
struct Mega65Start {
    std::string tool_path;
    std::optional<std::string> address;
};
Mega65Start start_mega65(MachinesState& state);

// The text trimmed; none when nothing is left.
std::optional<std::string> mega65_address_setting(std::string_view text);

// A new connection replaces any target of the same id and goes to the end; a disconnection removes it.
void add_retro_target(MachinesState& state, RetroTarget target);
std::optional<RetroTarget> remove_retro_target(MachinesState& state, std::string_view id);

} // namespace file_manager::machines
