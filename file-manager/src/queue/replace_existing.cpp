/*
 * Replaces an item by bringing the new one in beside it and swapping names at the end. Checks and
 * the approval come first, then the transfer under a staging name, then a flush, two renames and
 * the deletion of the old item. Until the first rename the old item is untouched, and if the
 * second rename fails the first is undone. A copy's staged item can be deleted on failure because
 * the source still exists; after a move it is the only one left, so it is kept and named in the
 * error.
 */
#include "replace_existing.hpp"

#include <file_manager/disk_image/disk_image_provider.hpp>
#include <file_manager/queue/run_job.hpp>
#include <file_manager/transfer/host_paths.hpp>
#include <file_manager/transfer/local_identity.hpp>

#include <core/atomic_file.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <atomic>
#include <unistd.h>

namespace file_manager::queue {
namespace {

using namespace operation;

// Shared by all jobs in the process, so two replacements running at once draw different numbers.
std::atomic<std::uint32_t> next_staging{0};

// A name nothing else uses: Commodore directories hold 16 characters of a portable set, so there it is
// short, plain letters and digits, and keeps the incoming name's file type; elsewhere it is the incoming
// name with a temporary suffix.
std::string staging_name(LocationKind kind, std::string_view incoming, std::string_view role) {
    const std::uint32_t serial = next_staging.fetch_add(1) & 0xffffu;
    if (kind != LocationKind::DiskImage) {
        return core::unique_temp_path_for(std::filesystem::path(std::string(incoming))).filename().native();
    }
    // Three letters and two groups of four hex digits make 11 characters, within the 16 allowed:
    // process id 0x1A2F and serial 3 give NEW1A2F0003. The process id keeps two running programs
    // apart.
    const std::string base = fmt::format("{}{:04X}{:04X}", role, static_cast<unsigned>(::getpid()) & 0xffffu, serial);
    // Only the incoming item needs its type in the name, because the transfer creates it from that
    // name; the old item is merely renamed and keeps its type.
    if (role == "NEW" && core::utf8::is_valid(incoming)) {
        if (auto type = disk_image::split_import(incoming).file_type) {
            return disk_image::named_with_type(base, *type);
        }
    }
    return base;
}

// The name a rename inside a Commodore image takes: without the type, which the file keeps.
std::string rename_target(LocationKind kind, std::string_view incoming) {
    if (kind == LocationKind::DiskImage && core::utf8::is_valid(incoming)) {
        return disk_image::split_import(incoming).name;
    }
    return std::string(incoming);
}

// Whether deleting `existing` would delete the source too (it is the source or holds it). Local items
// are compared by device and inode, other places by walking up from the source; doubt refuses.
std::optional<std::string> holds_source(const ProviderRouter& router, const Entry& source, const Entry& existing) {
    const auto refused = [&] {
        return fmt::format("Cannot replace '{}' with '{}', which lies inside it.", existing.name, source.name);
    };
    const auto unsure = [&](const ProviderError& error) {
        return fmt::format("Cannot replace '{}': could not check that '{}' lies outside it: {}", existing.name,
                           source.name, error.message);
    };
    // The same entry counts as holding itself: deleting the old item would delete the source.
    if (existing.id == source.id) {
        return refused();
    }
    if (existing.id.provider() == router.local()->id()) {
        const auto anchor = copying::local_anchor(router, source.id);
        if (!anchor) {
            return std::nullopt;
        }
        auto inside = copying::lies_within(*anchor, path_of(existing.id));
        if (!inside) {
            return unsure(inside.error());
        }
        return *inside ? std::optional(refused()) : std::nullopt;
    }
    // Only a folder of the same provider can contain the source, so everything else passes without
    // asking the router.
    if (existing.kind != EntryKind::Folder || existing.id.provider() != source.id.provider()) {
        return std::nullopt;
    }
    auto own = router.child_location(existing.id);
    if (!own) {
        return unsure(own.error());
    }
    // Compares the location that holds the source with the inside of the existing folder, so a
    // source several levels down is found as well.
    auto inside = copying::place_within(router, source.id.location, own->id);
    if (!inside) {
        return unsure(inside.error());
    }
    return *inside ? std::optional(refused()) : std::nullopt;
}

// The transfer reports only a state, not the entry it made, so the staged item has to be looked up
// by name. Names are compared by the rules of the destination's kind.
Result<Entry> find_by_name(const ProviderRouter& router, const Location& destination, std::string_view name) {
    auto listing = TAMLORE_TRY(router.list(destination.id));
    for (Entry& entry : listing) {
        if (same_destination_name(destination.kind, entry.host_name, name)) {
            return std::move(entry);
        }
    }
    return fail(ProviderErrorKind::NotFound,
                fmt::format("'{}' is not at the destination.", core::utf8::to_lossy(name)));
}

// Keeps the kind of the cause. When the new item was kept, the message gives its staging name,
// since the user would otherwise not know where the moved item went.
ProviderError not_replaced(const Replacement& r, std::string_view staged, bool kept_new, const ProviderError& cause) {
    if (!kept_new) {
        return ProviderError{cause.kind, fmt::format("Could not replace '{}': {}", r.existing.name, cause.message)};
    }
    return ProviderError{cause.kind, fmt::format("Could not replace '{}'; the moved item was kept as '{}': {}",
                                                 r.existing.name, core::utf8::to_lossy(staged), cause.message)};
}

} // namespace

std::expected<OperationState, ProviderError> replace_existing(const ProviderRouter& router, const Replacement& r,
                                                              const copying::ProgressCallback& progress,
                                                              const MutationGate& gate,
                                                              const copying::CancelFlag& cancel) {
    if (r.destination.kind == LocationKind::Machine) {
        return fail(ProviderErrorKind::Unsupported,
                    fmt::format("Replace is not offered on '{}'. Delete '{}' there first, then copy again.",
                                r.destination.name, r.existing.name));
    }
    // Checked before the approval and the transfer, so a refusal leaves everything as it was.
    if (auto refused = holds_source(router, r.source, r.existing)) {
        return fail(ProviderErrorKind::Unsupported, std::move(*refused));
    }
    auto lease =
        TAMLORE_TRY(gate.approve(FilesystemOperation{r.source_path, r.destination_path, true,
                                                     r.is_move ? FilesystemAction::Move : FilesystemAction::Copy},
                                 cancel));
    const std::string staged = staging_name(r.destination.kind, r.source.host_name, "NEW");
    // A changed copy of the entry makes the transfer write under the staging name, while its id
    // still points at the real source.
    Entry staged_source = r.source;
    staged_source.host_name = staged;
    OperationState state =
        copying::transfer_guarded(router, r.is_move, staged_source, r.destination, progress, gate, cancel, r.source.id);
    // The transfer was cancelled or failed, so the old item is still in place under its name.
    // Whatever part was written is reported to the lease if it has a local path, and the state
    // goes back unchanged.
    if (!std::holds_alternative<Completed>(state)) {
        const std::optional<EntryId>* partial = nullptr;
        if (auto* cancelled = std::get_if<Cancelled>(&state)) {
            partial = &cancelled->partial;
        } else if (auto* failed = std::get_if<Failed>(&state)) {
            partial = &failed->partial;
        }
        PathsChanged written;
        if (partial && *partial) {
            if (auto path = router.local_path(**partial)) {
                written.written.push_back(*path);
            }
        }
        std::move(lease).complete(std::move(written));
        return state;
    }
    // The replacement is complete under its staging name; now swap it in.
    auto fresh = find_by_name(router, r.destination, staged);
    if (!fresh) {
        return std::unexpected(not_replaced(r, staged, r.is_move, fresh.error()));
    }
    // Used for failures while the old item has its own name. A copy is removed again, and the
    // outcome of that deletion is ignored so that the first error is the one reported.
    const auto give_up = [&](const ProviderError& cause) -> ProviderError {
        if (!r.is_move) {
            (void)router.delete_entry(fresh->id, true, fresh->kind == EntryKind::Folder); // a spare copy
        }
        return not_replaced(r, staged, r.is_move, cause);
    };
    // The new data must be durable before the old item is touched; otherwise a crash after the
    // swap could lose both.
    if (auto durable = copying::make_durable(router, r.destination.id); !durable) {
        return std::unexpected(give_up(durable.error()));
    }
    // Moving the old item aside frees its name, which the next rename needs because it refuses to
    // replace anything. From here on the old item is reached through the entry that this rename
    // returns.
    auto aside = router.rename(r.existing.id, staging_name(r.destination.kind, r.existing.host_name, "OLD"));
    if (!aside) {
        return std::unexpected(give_up(aside.error()));
    }
    auto placed = router.rename(fresh->id, rename_target(r.destination.kind, r.source.host_name));
    if (!placed) {
        // The new item could not take the name, so the old one gets it back. Only when that worked
        // does give_up run; if it did not, nothing is deleted and the error says what the original
        // is now called.
        auto back = router.rename(aside->id, rename_target(r.destination.kind, r.existing.host_name));
        if (!back) {
            return fail(ProviderErrorKind::Other,
                        fmt::format("Could not replace '{}', and the original is now named '{}': {}", r.existing.name,
                                    aside->name, placed.error().message));
        }
        return std::unexpected(give_up(placed.error()));
    }
    // The new item already has its final name here, so a failed deletion does not undo the swap;
    // the message says where the old item remains.
    if (auto removed = router.delete_entry(aside->id, true, aside->kind == EntryKind::Folder); !removed) {
        return fail(removed.error().kind, fmt::format("Replaced '{}', but the old item remains as '{}': {}",
                                                      r.existing.name, aside->name, removed.error().message));
    }
    PathsChanged written;
    // The path is set only for a destination on a local disk; elsewhere the lease is completed
    // with no paths.
    if (r.destination_path) {
        written.written.push_back(*r.destination_path);
    }
    std::move(lease).complete(std::move(written));
    return state;
}

} // namespace file_manager::queue
