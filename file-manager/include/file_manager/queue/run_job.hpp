#pragma once

// What a transfer worker does with one job: walks its sources in order, asks about every name that
// already exists at the destination, replaces only what the user chose to replace (and only once the
// replacement is complete), copies or moves each source and gathers the local paths it changed.

#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>
#include <file_manager/transfer/operation.hpp>
#include <file_manager/transfer/transfer.hpp>

#include <core/channel.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace file_manager::queue {

// The Commodore file type (0 program, 1 sequential, 2 user) given to incoming names without one.
using ImportType = std::optional<std::uint8_t>;

struct ConflictPrompt {
    std::string source_name;      // the source's own name, also after a rename was tried
    std::string destination_name; // the destination location's name
    bool replace_offered = true;  // false on a network machine
    friend bool operator==(const ConflictPrompt&, const ConflictPrompt&) = default;
};

struct WorkerChanges {
    PathsChanged changes;
    std::optional<EntryId> partial; // a partly written file left at the destination
};

// A summary for the notice, or the error that stopped the job. A cancelled job is a summary.
using JobResult = std::expected<std::string, ProviderError>;

struct Finished {
    WorkerChanges changes;
    JobResult result;
    std::optional<std::string> note;
};

using WorkerEvent = std::variant<ConflictPrompt, Finished>;

struct WorkerContext {
    std::shared_ptr<std::atomic<std::uint64_t>> progress;
    copying::CancelFlag cancel_flag;
    core::Sender<WorkerEvent> events;
    core::Receiver<operation::ConflictChoice>& choices;
    MutationGate gate;
};

JobResult run_job(const ProviderRouter& router, bool is_move, std::span<const Entry> sources,
                  const Location& destination, ImportType import_type, WorkerContext& context, WorkerChanges& changes);

// Whether two raw names name the same item at a destination of this kind.
bool same_destination_name(LocationKind kind, std::string_view a, std::string_view b);

// The raw name an item gets at the destination (a Commodore type suffix added where the user chose one).
std::string incoming_name(LocationKind kind, const Entry& source, std::string_view name, ImportType import_type);

} // namespace file_manager::queue
