#pragma once

// Replacing an existing item at the destination without ever losing it: the source goes in under a
// staging name first; only once it is complete is the old item renamed aside, the new one renamed into
// its place (both renames refuse to replace anything) and the old one deleted.

#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/router.hpp>
#include <file_manager/transfer/operation.hpp>
#include <file_manager/transfer/transfer.hpp>

#include <expected>
#include <filesystem>
#include <optional>

namespace file_manager::queue {

struct Replacement {
    const Entry& source;   // carries the name it gets at the destination (`host_name`) and in messages
    const Entry& existing; // the item it replaces
    const Location& destination;
    std::optional<std::filesystem::path> source_path;      // for the approval, when on a local disk
    std::optional<std::filesystem::path> destination_path; // likewise
    bool is_move = false;
};

// The transfer's state, or an error that ends the job before anything changed at the destination.
std::expected<operation::OperationState, ProviderError> replace_existing(const ProviderRouter& router,
                                                                         const Replacement& replacement,
                                                                         const copying::ProgressCallback& progress,
                                                                         const MutationGate& gate,
                                                                         const copying::CancelFlag& cancel);

} // namespace file_manager::queue
