/*
 * Works through the sources of one copy or move job in order, on the calling thread. For each
 * source it settles a destination name, checks that name against a fresh listing, and asks for a
 * choice over the context's channels while the name clashes. The transfer itself goes to
 * replace_existing or transfer_guarded, and a completed one adds its local paths to the caller's
 * WorkerChanges. That object is filled as the job goes, so it still holds the finished items when
 * a later one fails or is cancelled. The result is a sentence for the user or an error.
 */
#include <file_manager/queue/run_job.hpp>
#include <core/try.hpp>

#include "replace_existing.hpp"

#include <file_manager/disk_image/disk_image_provider.hpp>
#include <file_manager/transfer/host_paths.hpp>

#include <core/utf8.hpp>

#include <fmt/format.h>

namespace file_manager::queue {
namespace {

using namespace operation;

// Folds only A to Z, so 'Readme' equals 'README' while bytes outside ASCII must match exactly.
bool ascii_case_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// What one source's outcome adds to the job's changed paths.
void record_completed(const ProviderRouter& router, bool is_move, const Entry& source,
                      const std::optional<std::filesystem::path>& dest_dir, std::string_view incoming,
                      PathsChanged& changes) {
    // Stays empty when the destination is not a local folder; the lists below take local disk
    // paths only.
    std::optional<std::filesystem::path> destination_path;
    if (dest_dir) {
        destination_path = copying::on_local_disk(*dest_dir / std::string(incoming));
    }
    const auto source_path = copying::local_disk_path(router, source.id);
    // A move is reported as a pair only when both ends are on the local disk. Moving a local file
    // into a disk image gives just a removed path, and copying from an image to a local folder
    // just a created one.
    if (is_move && source_path && destination_path) {
        changes.moved_from.push_back(*source_path);
        changes.moved_to.push_back(*destination_path);
    } else {
        if (destination_path) {
            changes.created.push_back(*destination_path);
        }
        if (is_move && source_path) {
            changes.removed.push_back(*source_path);
        }
    }
    if (destination_path) {
        changes.written.push_back(*destination_path);
    }
}

// Called only after every source was completed or skipped, so done plus skipped equals total. With
// 3 sources and 1 skipped, the last format gives "Moved 2 item(s) to 'X'; skipped 1 conflict(s)."
std::string summary(bool is_move, std::size_t done, std::size_t total, std::size_t skipped,
                    std::span<const Entry> sources, const Location& destination) {
    if (skipped == total) {
        return fmt::format("Skipped {} conflicting item(s).", skipped);
    }
    const std::string_view verb = is_move ? "Moved" : "Copied";
    if (skipped == 0 && total == 1) {
        return fmt::format("{} '{}' to '{}'.", verb, sources.front().name, destination.name);
    }
    if (skipped == 0) {
        return fmt::format("{} {} items to '{}'.", verb, total, destination.name);
    }
    return fmt::format("{} {} item(s) to '{}'; skipped {} conflict(s).", verb, done, destination.name, skipped);
}

} // namespace

// Decides what counts as a clash by the rules of the destination: CBM name comparison on disk
// images, ASCII case ignored on a machine, exact bytes elsewhere.
bool same_destination_name(LocationKind kind, std::string_view a, std::string_view b) {
    switch (kind) {
    case LocationKind::DiskImage:
        return disk_image::same_cbm_name(a, b);
    case LocationKind::Machine:
        return ascii_case_equal(a, b);
    case LocationKind::Local:
    case LocationKind::RemoteMount:
        break;
    }
    return a == b;
}

std::string incoming_name(LocationKind kind, const Entry& source, std::string_view name, ImportType import_type) {
    if (kind != LocationKind::DiskImage || source.kind == EntryKind::Folder) {
        return std::string(name);
    }
    // A file type already present in the name wins over import_type. The UTF-8 check comes first,
    // so split_import sees only valid text.
    if (core::utf8::is_valid(name) && disk_image::split_import(name).file_type) {
        return std::string(name);
    }
    // Only values up to 2 are cast to a file type; a larger or absent one leaves the name as it
    // came.
    if (import_type && *import_type <= 2) {
        return disk_image::named_with_type(name, static_cast<disk::cbm::FileType>(*import_type));
    }
    return std::string(name);
}

JobResult run_job(const ProviderRouter& router, bool is_move, std::span<const Entry> sources,
                  const Location& destination, ImportType import_type, WorkerContext& context, WorkerChanges& changes) {
    const std::optional<std::filesystem::path> dest_dir = copying::local_folder(router, destination.id);
    const std::size_t total = sources.size();
    std::size_t done = 0;
    std::size_t skipped = 0;
    // TransferQueue::end_active recognises a cancelled job by the first word of this text, so the
    // two must change together.
    const auto cancelled = [&] { return fmt::format("Cancelled after {} of {} items.", done, total); };

    for (const Entry& source : sources) {
        if (context.cancel_flag->load(std::memory_order_relaxed)) {
            return cancelled();
        }
        // Ends the whole job, not just this item; items completed before it stay done and
        // recorded.
        if (source.id.location == destination.id) {
            return std::unexpected(
                ProviderError{ProviderErrorKind::Unsupported,
                              fmt::format("'{}' is already in '{}'.", source.name, destination.name)});
        }
        // incoming holds the name used at the destination and compared for clashes, shown the one
        // for display. A rename must set both.
        std::string incoming = incoming_name(destination.kind, source, source.host_name, import_type);
        std::string shown = source.name;
        std::optional<Entry> replacing;
        bool skip = false;
        // Each rename goes round again with a new listing, because the new name may clash too: if
        // 'a' is taken and the user types 'b', 'b' is checked like the first name. The loop ends
        // when nothing clashes or the user picks something other than a rename.
        while (true) {
            auto listing = TAMLORE_TRY(router.list(destination.id));
            const Entry* clash = nullptr;
            for (const Entry& item : listing) {
                if (same_destination_name(destination.kind, item.host_name, incoming)) {
                    clash = &item;
                    break;
                }
            }
            if (clash == nullptr) {
                break;
            }
            const ConflictPrompt prompt{source.name, destination.name, destination.kind != LocationKind::Machine};
            // A failed send means the queue has dropped its receiver, so no answer could come.
            if (!context.events.send(prompt)) {
                return std::unexpected(
                    ProviderError{ProviderErrorKind::Interrupted, "Queue closed while waiting for a conflict choice."});
            }
            // Blocks the worker until the queue answers. The cancel flag is not looked at here, so
            // a cancelling queue has to send a Cancel choice as well.
            auto choice = context.choices.recv();
            if (!choice) {
                return std::unexpected(ProviderError{ProviderErrorKind::Interrupted, "Conflict choice was dismissed."});
            }
            if (auto* renamed = std::get_if<Rename>(&*choice)) {
                // The typed name passes through incoming_name again, so it gets a file type by the
                // same rules as the original.
                incoming = incoming_name(destination.kind, source, renamed->name, import_type);
                shown = renamed->name;
                continue;
            }
            if (std::holds_alternative<Skip>(*choice)) {
                ++skipped;
                skip = true;
                break;
            }
            if (std::holds_alternative<Cancel>(*choice)) {
                return cancelled();
            }
            // Any choice other than Rename, Skip or Cancel means replace. The entry is copied
            // because clash points into listing, which is gone after this turn of the loop.
            replacing = *clash;
            break;
        }
        if (skip) {
            continue;
        }
        // A name from a device or typed by the user is joined to a local folder only as one component.
        if (dest_dir) {
            TAMLORE_TRY_VOID(copying::check_local_name(incoming));
        }
        // The copy keeps the source's id, so the data is still read from the original while the
        // new names apply at the destination.
        Entry moving = source;
        moving.host_name = incoming;
        moving.name = shown;
        // The callback's count starts at zero for each item, while the shared counter covers the
        // job. If earlier items brought it to 300, a report of 50 stores 350.
        const std::uint64_t base = context.progress->load(std::memory_order_relaxed);
        const copying::ProgressCallback progress = [&context, base](std::uint64_t bytes) {
            context.progress->store(base + bytes, std::memory_order_relaxed);
            // Returning false tells the transfer to stop.
            return !context.cancel_flag->load(std::memory_order_relaxed);
        };
        OperationState state;
        if (replacing) {
            std::optional<std::filesystem::path> target;
            if (dest_dir) {
                target = *dest_dir / incoming;
            }
            auto replaced =
                TAMLORE_TRY(replace_existing(router,
                                             Replacement{moving, *replacing, destination,
                                                         copying::local_disk_path(router, source.id), target, is_move},
                                             progress, context.gate, context.cancel_flag));
            state = std::move(replaced);
        } else {
            state = copying::transfer_guarded(router, is_move, moving, destination, progress, context.gate,
                                              context.cancel_flag);
        }
        if (std::holds_alternative<Completed>(state)) {
            ++done;
            record_completed(router, is_move, source, dest_dir, incoming, changes.changes);
        } else if (auto* stopped = std::get_if<Cancelled>(&state)) {
            // The job ends here, so at most one partial entry is ever reported. The queue decides
            // whether to delete it or mention it to the user.
            changes.partial = stopped->partial;
            return cancelled();
        } else if (auto* failed = std::get_if<Failed>(&state)) {
            changes.partial = failed->partial;
            return std::unexpected(failed->error);
        } else if (auto* refused = std::get_if<Refused>(&state)) {
            return std::unexpected(ProviderError{ProviderErrorKind::Unsupported, refused->reason});
        } else {
            return std::unexpected(ProviderError{
                ProviderErrorKind::Other, fmt::format("Transfer ended in an unexpected state: {}", debug_text(state))});
        }
    }
    return summary(is_move, done, total, skipped, sources, destination);
}

} // namespace file_manager::queue
