/*
 * Carries out one create, rename or delete and reports a summary or an error along with the local
 * paths that changed. Each operation first asks the gate for a lease, then acts through the
 * router, then completes the lease with the changed paths. `mutation_task` runs this as a blocking
 * job, which in turn hands the work to a detached thread, so that a cancelled job can return while
 * a source still hangs.
 */
#include <file_manager/app/mutations/mutations.hpp>
#include <file_manager/transfer/host_paths.hpp>

#include <core/channel.hpp>

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

namespace file_manager::app::mutations {
namespace {

using copying::check_local_name;
using copying::local_folder;
using copying::on_local_disk;

// `changes` holds what was already done before the failure, so that a half-finished operation can
// still report it.
MutationResult mutation_failed(ProviderError error, PathsChanged changes = {}) {
    return MutationResult{std::unexpected(std::move(error)), std::move(changes)};
}

MutationResult create_item(const ProviderRouter& router, const MutationGate& gate, const Create& action) {
    // Stays empty when the location is not a local folder; the gate is then asked without a path,
    // and the name check below does not apply.
    std::optional<std::filesystem::path> target;
    if (auto folder = local_folder(router, action.location)) {
        if (auto name = check_local_name(action.name); !name) {
            return mutation_failed(name.error());
        }
        target = on_local_disk(*folder / action.name);
    }
    // Approval comes before anything is touched. The lease stays open during the work and ends
    // without paths if the function returns early.
    auto lease = gate.approve(FilesystemOperation{std::nullopt, target, false, FilesystemAction::Create});
    if (!lease) {
        return mutation_failed(lease.error());
    }
    Result<Entry> made = [&]() -> Result<Entry> {
        switch (action.what) {
        case CreateWhat::DiskImage:
            // The image is made by the local provider itself and not through the router, so a
            // location of another provider has to be refused first.
            if (action.location.provider != router.local()->id()) {
                return fail(ProviderErrorKind::Unsupported, "New disk images can only be created in a local folder.");
            }
            return router.local()->create_image(action.location, action.name, action.format, action.disk_name,
                                                action.disk_id, action.ffs);
        case CreateWhat::Folder:
            return router.create_directory(action.location, action.name);
        case CreateWhat::File:
            break;
        }
        return router.create_file(action.location, action.name);
    }();
    if (!made) {
        return mutation_failed(made.error()); // the lease ends without paths
    }
    PathsChanged changes;
    if (auto path = local_path(router, made->id)) {
        changes.created.push_back(*path);
        // A new file or disk image counts as created and as written, a folder only as created.
        if (action.what != CreateWhat::Folder) {
            changes.written.push_back(*path);
        }
    }
    // The lease is used up by this call. It gets `changes` without a move because the result below
    // still needs them.
    std::move(*lease).complete(changes);
    return MutationResult{fmt::format("Created '{}'.", made->name), std::move(changes)};
}

MutationResult rename_item(const ProviderRouter& router, const MutationGate& gate, const Rename& action) {
    const auto old_path = local_path(router, action.entry);
    std::optional<std::filesystem::path> new_path;
    // Without a local path that has a parent there is no new path to work out, and the name goes
    // to the router without the local check.
    if (old_path && old_path->has_parent_path()) {
        if (auto name = check_local_name(action.new_name); !name) {
            return mutation_failed(name.error());
        }
        new_path = old_path->parent_path() / action.new_name;
    }
    auto lease = gate.approve(FilesystemOperation{old_path, new_path, false, FilesystemAction::Rename});
    if (!lease) {
        return mutation_failed(lease.error());
    }
    auto renamed = router.rename(action.entry, action.new_name);
    if (!renamed) {
        return mutation_failed(renamed.error());
    }
    PathsChanged changes;
    // The two lists are filled together or not at all, so an old path always has its new one.
    if (auto after = local_path(router, renamed->id); old_path && after) {
        changes.moved_from.push_back(*old_path);
        changes.moved_to.push_back(*after);
    }
    std::move(*lease).complete(changes);
    return MutationResult{fmt::format("Renamed to '{}'.", renamed->name), std::move(changes)};
}

// Entries go one at a time, each under its own lease, and the first failure stops the loop. If the
// second of three is refused, the first stays deleted and its path is returned with the error,
// while the third is not touched.
MutationResult delete_entries(const ProviderRouter& router, const MutationGate& gate, const Delete& action) {
    PathsChanged removed;
    for (const Entry& entry : action.entries) {
        const auto path = local_path(router, entry.id);
        auto lease = gate.approve(FilesystemOperation{path, std::nullopt, false, FilesystemAction::Delete});
        if (!lease) {
            return mutation_failed(lease.error(), std::move(removed));
        }
        auto deleted = router.delete_entry(entry.id, action.permanent, entry.kind == EntryKind::Folder);
        if (!deleted) {
            return mutation_failed(deleted.error(), std::move(removed));
        }
        // The lease is told only about its own entry, while `removed` gathers the paths of the
        // whole run for the result.
        PathsChanged this_one;
        if (path) {
            this_one.removed.push_back(*path);
            removed.removed.push_back(*path);
        }
        std::move(*lease).complete(std::move(this_one));
    }
    const bool one = action.entries.size() == 1;
    std::string summary;
    if (action.permanent) {
        summary = one ? fmt::format("Permanently deleted '{}'.", action.entries.front().name)
                      : fmt::format("Permanently deleted {} items.", action.entries.size());
    } else {
        summary = one ? fmt::format("Moved '{}' to the {}.", action.entries.front().name, "Trash")
                      : fmt::format("Moved {} items to the {}.", action.entries.size(), "Trash");
    }
    return MutationResult{std::move(summary), std::move(removed)};
}

// Runs the mutation on a thread of its own and waits for it until `stop` is cancelled: a source that
// hangs (a stopped network mount) then holds only that thread, never the toolkit's job pool or the
// program's exit. The abandoned mutation ends whenever its source answers; its result is dropped.
MutationResult run_detached(std::function<MutationResult()> work, const gui::CancelToken& stop) {
    auto [reply, answer] = core::reply<MutationResult>();
    // The pointer lets the thread's lambda move out of the sender, which it could not do with a
    // sender captured by value, as its captures are const.
    auto sender = std::make_shared<core::ReplySender<MutationResult>>(std::move(reply));
    try {
        std::thread([work, sender] { std::move(*sender).send(work()); }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so the work runs on the calling thread, where `stop` is not
        // looked at. This needs `work` to be captured by copy above; a move would have left it
        // empty.
        return work();
    }
    while (true) {
        // The short wait sets how soon a cancel is noticed, about 50 ms at worst. A result that
        // has arrived is returned before `stop` is checked.
        auto result = answer.recv_for(std::chrono::milliseconds(50));
        if (result) {
            return std::move(*result);
        }
        if (result.error() == core::RecvError::Disconnected) {
            return mutation_failed(
                ProviderError{ProviderErrorKind::Other, "Filesystem worker failed: it ended without a result"});
        }
        if (stop.cancelled()) {
            return mutation_failed(ProviderError{ProviderErrorKind::Interrupted, "The file operation was abandoned."});
        }
    }
}

} // namespace

std::uint8_t side_of(const MutationAction& action) {
    return std::visit([](const auto& variant) { return variant.side; }, action);
}

std::optional<std::filesystem::path> local_path(const ProviderRouter& router, const EntryId& entry) {
    return copying::local_disk_path(router, entry);
}

MutationResult perform_mutation_guarded(const ProviderRouter& router, const MutationGate& gate,
                                        const MutationAction& action) {
    if (const auto* made = std::get_if<Create>(&action)) {
        return create_item(router, gate, *made);
    }
    if (const auto* renamed = std::get_if<Rename>(&action)) {
        return rename_item(router, gate, *renamed);
    }
    // Whatever is neither a create nor a rename must be a delete; `std::get` throws for any other
    // kind, so a new action needs its own branch above.
    return delete_entries(router, gate, std::get<Delete>(action));
}

gui::Task<MutationDone> mutation_task(std::shared_ptr<const ProviderRouter> router, MutationGate gate,
                                      MutationAction action, gui::CancelToken token) {
    // Read before `action` is moved into the job, as both the result and the failure handler need
    // it.
    const std::uint8_t side = side_of(action);
    return gui::blocking(
        token,
        [router = std::move(router), gate = std::move(gate), action = std::move(action)](const gui::CancelToken& stop) {
            // The inner lambda copies the router pointer, the gate and the action, so an abandoned
            // thread still owns what it uses after this job has returned.
            return run_detached([router, gate, action] { return perform_mutation_guarded(*router, gate, action); },
                                stop);
        },
        [side](MutationResult result) {
            return MutationDone{side, std::move(result)};
        },
        [side](std::string failure) {
            return MutationDone{
                side, MutationResult{
                          fail(ProviderErrorKind::Other, fmt::format("Filesystem worker failed: {}", failure)), {}}};
        });
}

} // namespace file_manager::app::mutations
