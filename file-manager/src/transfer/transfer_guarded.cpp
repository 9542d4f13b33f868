/*
 * Runs one copy or move of a single entry and reports how it ended as an OperationState.
 * transfer_guarded first refuses what can be ruled out before any data moves, then hands over to
 * copy_across or move_entry. A move tries a rename at the provider and falls back to copying and
 * then removing the originals. Failures after the checks pass through transfer_ended, except for
 * originals left behind, which move_entry reports itself. The completed items and the partial
 * entry travel along, so the caller learns what is already at the destination.
 */
#include <file_manager/transfer/host_paths.hpp>
#include <file_manager/transfer/local_identity.hpp>
#include <file_manager/transfer/transfer.hpp>

#include <fmt/format.h>

namespace file_manager::copying {
namespace {

using namespace operation;

OperationState transfer_ended(ProviderError error, std::vector<EntryId> completed, std::optional<EntryId> partial) {
    // An interrupted transfer counts as cancelled and its message is dropped; any other kind is a
    // failure and keeps the error. Both carry what was done so far.
    if (error.kind == ProviderErrorKind::Interrupted) {
        return Cancelled{std::move(completed), std::move(partial)};
    }
    return Failed{std::move(completed), std::move(partial), std::move(error)};
}

// Whether the destination lies inside the source folder. The local case compares device and inode up the
// destination's real chain of folders, so a link to the folder is seen through; elsewhere the places are
// walked upwards by identity. Any doubt refuses.
std::optional<std::string> into_itself(const ProviderRouter& provider, const Entry& source, const Location& destination,
                                       std::string_view verb) {
    const std::string itself = fmt::format("Cannot {} '{}' into itself.", verb, source.name);
    // Used when the check itself fails: the answer is a refusal text, not nullopt, because nullopt
    // means the transfer may go on.
    const auto unsure = [&](const ProviderError& error) {
        return fmt::format("Cannot {} '{}': could not check that '{}' lies outside it: {}", verb, source.name,
                           destination.name, error.message);
    };
    if (source.id.provider() == provider.local()->id()) {
        const auto anchor = local_anchor(provider, destination.id);
        if (!anchor) {
            return std::nullopt; // a machine's places are never inside a local folder
        }
        auto inside = lies_within(*anchor, path_of(source.id));
        if (!inside) {
            return unsure(inside.error());
        }
        return *inside ? std::optional(itself) : std::nullopt;
    }
    // The walk compares locations, so the source entry is first turned into the location it opens
    // as.
    auto own = provider.child_location(source.id);
    if (!own) {
        return unsure(own.error());
    }
    auto inside = place_within(provider, destination.id, own->id);
    if (!inside) {
        return unsure(inside.error());
    }
    return *inside ? std::optional(itself) : std::nullopt;
}

OperationState copy_across(const ProviderRouter& provider, const Entry& source, const Location& destination,
                           const ProgressCallback& progress, const MutationGate& gate, const CancelFlag& cancel,
                           const std::optional<EntryId>& replaced_source) {
    // The copier holds a pointer to this and fills the list below by reference, so both are still
    // here to report when the copy fails. It must be declared before the copier and outlive it.
    std::optional<EntryId> partial;
    std::vector<EntryId> completed;
    Copier copier(provider, progress, &partial, gate, cancel, replaced_source, false);
    if (auto copied = copier.copy_entry(source, destination, completed); !copied) {
        return transfer_ended(copied.error(), std::move(completed), std::move(partial));
    }
    return Completed{};
}

// Renames in place when the provider can, otherwise copies, makes the copy durable and removes the
// originals, in that order. The first approval is held through the whole move; the removal needs a
// second one.
OperationState move_entry(const ProviderRouter& provider, const Entry& source, const Location& destination,
                          const ProgressCallback& progress, const MutationGate& gate, const CancelFlag& cancel,
                          const std::optional<EntryId>& replaced_source) {
    std::vector<EntryId> completed;
    std::optional<EntryId> partial;
    const auto source_path = local_source_path(provider, source.id);
    // Two layers: the outer result tells whether the path could be worked out, the inner optional
    // is empty when the destination has no local path. Hence the double dereference below.
    auto destination_path = local_destination_path(provider, destination, source.host_name);
    if (!destination_path) {
        return transfer_ended(destination_path.error(), {}, {});
    }
    // Describes the change in terms of local paths. Both ends local is a move, only the source
    // local is a removal, only the destination local is a new written file, and with neither the
    // record stays empty. It is built now but handed over only once the move has succeeded.
    PathsChanged prepared;
    if (source_path && *destination_path) {
        prepared.moved_from.push_back(*source_path);
        prepared.moved_to.push_back(**destination_path);
    } else if (source_path) {
        prepared.removed.push_back(*source_path);
    } else if (*destination_path) {
        prepared.created.push_back(**destination_path);
        prepared.written.push_back(**destination_path);
    }
    // Approval comes before the first change, so a refusal here leaves both places untouched and
    // reports no completed items.
    auto lease =
        gate.approve(FilesystemOperation{source_path, *destination_path, false, FilesystemAction::Move}, cancel);
    if (!lease) {
        return transfer_ended(lease.error(), {}, {});
    }
    auto moved = provider.move_within(source.id, destination.id, source.host_name);
    if (moved) {
        completed.push_back(moved->id);
        std::move(*lease).complete(std::move(prepared));
        return Completed{};
    }
    if (moved.error().kind == ProviderErrorKind::Conflict) {
        return transfer_ended(named_conflict(moved.error(), source), {}, {});
    }
    // Only CrossDevice leads on to the copy below. Any other error ends the move here, since
    // copying would not be an answer to, say, a denied permission.
    if (moved.error().kind != ProviderErrorKind::CrossDevice) {
        return transfer_ended(moved.error(), {}, {});
    }
    // The last argument is what differs from the copier in copy_across. The same copier must later
    // remove the originals, because it is the one that knows what it copied.
    Copier copier(provider, progress, &partial, gate, cancel, replaced_source, true);
    if (auto copied = copier.copy_entry(source, destination, completed); !copied) {
        return transfer_ended(copied.error(), std::move(completed), std::move(partial));
    }
    // The removal is approved separately, after the copy, with the source path worked out afresh.
    // If this is refused, the originals stay and the result still lists what was copied.
    auto removal = gate.approve(
        FilesystemOperation{local_source_path(provider, source.id), *destination_path, false, FilesystemAction::Move},
        cancel);
    if (!removal) {
        return transfer_ended(removal.error(), std::move(completed), std::move(partial));
    }
    // The copy must be on the disk before any original goes.
    Result<std::size_t> removed = 0;
    if (auto durable = make_durable(provider, destination.id); !durable) {
        // A failed flush takes the same way out as a failed removal, so the originals are not
        // touched and the message says that the copy exists.
        removed = std::unexpected(durable.error());
    } else {
        removed = copier.remove_copied_originals();
    }
    if (!removed) {
        return transfer_ended(
            ProviderError{removed.error().kind,
                          fmt::format("Copied '{}' to '{}', but the original could not be removed: {}", source.name,
                                      destination.name, removed.error().message)},
            std::move(completed), std::move(partial));
    }
    // The count is of items left at the source, not of items deleted: 0 means the source is gone,
    // while 2 gives "2 item(s)" in the message and a Failed state, although the copy itself
    // succeeded.
    if (*removed > 0) {
        // Items that appeared or changed while the copy ran were not copied, so they stay where they are.
        return Failed{std::move(completed), std::move(partial),
                      ProviderError{ProviderErrorKind::Other,
                                    fmt::format("Moved '{}' to '{}', but {} item(s) that changed or appeared during "
                                                "the move stay at the source.",
                                                source.name, destination.name, *removed)}};
    }
    // The second approval closes with an empty record and the first with the full one, so the
    // change is reported once. Returns before this point leave both uncompleted.
    std::move(*removal).complete({});
    std::move(*lease).complete(std::move(prepared));
    return Completed{};
}

} // namespace

OperationState transfer_guarded(const ProviderRouter& provider, bool is_move, const Entry& source,
                                const Location& destination, const ProgressCallback& progress, const MutationGate& gate,
                                const CancelFlag& cancel, const std::optional<EntryId>& replaced_source) {
    const std::string_view verb = is_move ? "move" : "copy";
    const Capability needed = is_move ? Capability::MoveInto : Capability::CopyInto;
    if (!destination.capabilities.supports(needed)) {
        return Refused{fmt::format("'{}' does not support {}.", destination.name, verb)};
    }
    const bool same_provider = source.id.provider() == destination.id.provider;
    // A move to another provider ends in deleting the originals, so the source must allow that.
    // Asking now avoids copying everything first and failing at the removal.
    if (is_move && !same_provider) {
        auto from = provider.describe_location(source.id.location);
        if (!from) {
            return Refused{from.error().message};
        }
        if (!from->capabilities.supports(Capability::DeletePermanently)) {
            return Refused{fmt::format("'{}' is read-only; copy it instead of moving it.", from->name)};
        }
    }
    // Holds for copies as well as moves: an entry is not transferred into the folder it already
    // lies in.
    if (same_provider && source.id.location == destination.id) {
        return Refused{fmt::format("'{}' is already in '{}'.", source.name, destination.name)};
    }
    // Only a folder can contain its own destination; without this check a recursive copy could
    // keep meeting its own output.
    if (source.kind == EntryKind::Folder) {
        if (auto refused = into_itself(provider, source, destination, verb)) {
            return Refused{std::move(*refused)};
        }
    }
    if (!is_move) {
        return copy_across(provider, source, destination, progress, gate, cancel, replaced_source);
    }
    return move_entry(provider, source, destination, progress, gate, cancel, replaced_source);
}

} // namespace file_manager::copying
