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

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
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

// The texts of the card that a refresh fills and the user may edit.
struct RefreshedTexts {
    std::string mega65_tool, mega65_address, etherload_input, drawer_input;
    friend bool operator==(const RefreshedTexts&, const RefreshedTexts&) = default;
};

// What the connections card waits for the set-up to answer before it goes on: the check before a connection
// that saves the machine, a saved machine to open, a machine whose removal to ask.
struct CardLook {
    enum class For : std::uint8_t { ConnectUltimate, ConnectApollo, ConnectMega65, OpenMachine, AskRemoval };
    For what = For::OpenMachine;
    std::string id; // the machine, for OpenMachine and AskRemoval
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
    // Reads of the set-up running off the interface thread: the newest refresh (and the texts as they were
    // when it began), and the one look the card waits for.
    std::optional<background::Wanted> refreshing;
    RefreshedTexts refresh_began_with;
    std::optional<background::Wanted> card_look;
    CardLook card_look_for;
    std::uint64_t look_tickets = 0;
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

// What the card lists of the set-up and the MEGA65 and Apollo texts it fills. Working it out reads the set-up
// and looks for the MEGA65 tools on PATH, either of which may wait on a slow mount: meant for a blocking job.
struct SetupSnapshot {
    std::vector<run::setup::Machine> machines; // file order
    std::vector<std::string> default_machines;
    std::optional<std::string> problem; // the set-up is unreadable: the lists are empty, the texts unused
    std::string etherload_saved, drawer_saved;
    RefreshedTexts texts;
};
SetupSnapshot snapshot_of(const std::expected<run::setup::Setup, run::setup::SetupError>& setup);
RefreshedTexts refreshed_texts(const MachinesState& state);
// Puts the snapshot on the card; an unreadable set-up empties the lists, says why in setup_problem and leaves
// the texts alone. A text the user changed since `began_with` keeps what the user typed.
void apply_snapshot(MachinesState& state, SetupSnapshot snapshot, const RefreshedTexts& began_with);
// Both at once, for work that is already off the interface thread.
void refresh_setup(MachinesState& state, const run::setup::SetupFile& file);

// Why this surface must not write the set-up, before the set-up itself is looked at: the file manager's own
// settings could not be read at start, or the one-time migration failed.
std::optional<std::string> guard_refusal(const SaveGuard& guard);
// Why the set-up itself must not be written: it cannot be read. Reads the set-up.
std::optional<std::string> setup_refusal(const run::setup::SetupFile& file);
// Puts a refusal to write on the card (setup_problem, retro_status).
void refuse_saving(MachinesState& state, std::string text);
// All of the above: whether this surface may write the set-up now.
bool may_save_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file);

// Why a write of the set-up stopped once its gate no longer wanted it; never shown, as its answer is dropped.
run::setup::SetupError no_longer_wanted(const run::setup::SetupFile& file);

// The arguments a successful connection with "save" passes to the save job.
struct MachineToSave {
    run::setup::Kind kind = run::setup::Kind::C64u;
    std::optional<std::string> address;
    std::string name;
    std::optional<std::string> tool_path;
    friend bool operator==(const MachineToSave&, const MachineToSave&) = default;
};
MachineToSave machine_to_save(const MachinesState& state, run::setup::Kind kind, const RetroTarget& target);

// Adopts one machine into the set-up (and the mega65_ftp path when given) under the set-up's lock; writes
// only when something changed, and only while `gate` still wants it. Meant for a blocking job: the lock may
// be held by another program.
std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file,
                                                             const MachineToSave& machine, background::Gate& gate);
// The same with a gate nobody abandons.
std::expected<void, run::setup::SetupError> save_machine_job(const run::setup::SetupFile& file, run::setup::Kind kind,
                                                             const std::optional<std::string>& address,
                                                             std::string_view name,
                                                             const std::optional<std::string>& tool_path);

struct SaveOutcome {
    // The set-up cannot be read, so it must not be written: nothing was tried.
    struct Refused {
        std::string text;
    };
    struct Attempted {
        std::expected<void, run::setup::SetupError> result;
    };
    // The set-up's lock or the set-up did not answer within the limit. Uncommitted, nothing was written;
    // committed, the write had begun and may still end.
    struct TimedOut {
        std::string name;
        bool committed = false;
    };
    std::variant<Refused, Attempted, TimedOut> value;
};

// The set-up's own check, then the save, giving up after `limit` unless the write has begun; a lock freed
// after that writes nothing.
SaveOutcome bounded_save(run::setup::SetupFile file, MachineToSave machine, std::chrono::milliseconds limit,
                         std::shared_ptr<background::Gate> gate = std::make_shared<background::Gate>());

// What the card and the notices show after the save job; true when the machine list is to be read again.
bool apply_save(MachinesState& state, const SaveOutcome& outcome, const Notify& notify);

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

// A saved machine as the set-up holds it, with the MEGA65 tool to connect it through (for a MEGA65); or why
// it cannot be opened. Reads the set-up: meant for a blocking job.
struct FoundMachine {
    run::setup::Machine machine;
    std::string mega65_tool;
};
using MachineLookup = std::expected<FoundMachine, std::string>;
MachineLookup lookup_machine(const run::setup::SetupFile& file, std::string_view id);
ConnectDecision connect_decision(MachinesState& state, MachineLookup lookup);
// Both at once, for work that is already off the interface thread.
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
