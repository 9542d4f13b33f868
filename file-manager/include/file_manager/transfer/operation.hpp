#pragma once

// The outcome of one top-level transfer, and the user's answer to a name conflict.

#include <file_manager/sources/provider.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_manager::operation {

struct Queued {};
struct Running {
    std::uint64_t completed_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
};
struct WaitingForConflict {
    EntryId source;
    std::string destination_name;
};
struct Cancelling {};
struct Completed {};
struct Cancelled {
    std::vector<EntryId> completed_items; // the entries created so far
    std::optional<EntryId> partial;       // a partly written file that remains
};
struct Failed {
    std::vector<EntryId> completed_items;
    std::optional<EntryId> partial;
    ProviderError error;
};
struct Refused {
    std::string reason;
};

using OperationState =
    std::variant<Queued, Running, WaitingForConflict, Cancelling, Completed, Cancelled, Failed, Refused>;

// The variant's name and, in braces, its fields by name ("Refused { reason: \"…\" }").
std::string debug_text(const OperationState& state);

struct Replace {};
struct Skip {};
struct Rename {
    std::string name; // exactly as typed
};
struct Cancel {};

using ConflictChoice = std::variant<Replace, Skip, Rename, Cancel>;

} // namespace file_manager::operation
