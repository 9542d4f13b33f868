/*
 * Decides whether a file operation may go ahead while documents are open, and tells the editor,
 * sidebar and source control what changed afterwards. approve resolves the paths on a blocking
 * task, decide checks the answers against the documents open by then and records an approval, and
 * release ends that approval and applies the changes. Written destinations take a second trip
 * through a task before written_resolved tells the editor of them. Approvals and waiting
 * destinations live in app.file_gate, and sync_write_locks must follow each change to the
 * approvals so that the editor's locks agree with them.
 */
#include <studio/services/file_effects.hpp>

#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>

#include <studio/app/message.hpp>
#include <studio/app/studio_app.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <gui/task.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace studio::services::file_effects {

namespace fs = std::filesystem;

namespace {

// A copy of what the checks need from one document, taken at one moment; later edits or saves do
// not show in it.
struct OpenDocument {
    std::string path;
    bool unsaved = false;
};

// Documents without a path are left out, since no file operation can land on them. approve stores
// these path strings and decide looks them up again in a fresh list, so both must get them from
// here to match.
std::vector<OpenDocument> open_documents(const editor::app::EditorApp& editor) {
    std::vector<OpenDocument> out;
    for (const auto& [id, doc] : editor.documents)
        if (doc.path)
            out.push_back({doc.canonical_path.value_or(*doc.path), doc.is_modified()});
    return out;
}

std::string replace_refusal(const fs::path& document) {
    return fmt::format("Cannot replace {}: it has unsaved changes in Studio. Save or close its tab first.",
                       core::path_text(document));
}

std::string move_refusal(const fs::path& document) {
    return fmt::format("Cannot move onto {}: that destination is open in Studio. Close its tab first.",
                       core::path_text(document));
}

} // namespace

// Besides answering, this sets the notice that tells the user why, so a caller that gets true only
// has to stop. When both reasons hold, the file manager's own writing is the one reported.
bool busy(StudioApp& app) {
    if (app.file_gate.writing()) {
        app.set_notice(app::notice_attention(std::string(gate::kFileManagerBusy)));
        return true;
    }
    if (app.git.changing_worktree()) {
        app.set_notice(app::notice_attention(std::string(gate::kGitChanging)));
        return true;
    }
    return false;
}

namespace {

// What refuses a request before any file is looked at; asked again when the identities come back.
std::expected<void, gate::GateError> held_off(const StudioApp& app) {
    // A save still on its way could land on a file in the middle of the operation, so requests
    // wait until none is pending.
    if (!app.editor.pending_writes.empty())
        return std::unexpected(gate::GateError{gate::Fault::Busy, std::string(gate::kEditorSaving)});
    if (app.git.changing_worktree())
        return std::unexpected(gate::GateError{gate::Fault::Busy, std::string(gate::kGitChanging)});
    return {};
}

} // namespace

// Refuses at once when held off; otherwise the returned task only gathers identities. Nothing is
// approved or locked until decide has run on its answer.
std::expected<Task, gate::GateError> approve(StudioApp& app, std::uint64_t id, const gate::Operation& operation) {
    TAMLORE_TRY_VOID(held_off(app));
    ApprovalAsked asked{id, operation, {}, {}};
    std::vector<fs::path> paths;
    // The order of pushing is a contract with decide, which takes the answers by position:
    // destination, source, then documents. With both ends and two open documents, answers 0 and 1
    // are the ends and 2 and 3 the documents.
    if (operation.destination)
        paths.push_back(*operation.destination);
    if (operation.source)
        paths.push_back(*operation.source);
    // Documents are checked only against the destination, so an operation without one has no need
    // of their identities.
    if (operation.destination)
        for (const OpenDocument& doc : open_documents(app.editor)) {
            asked.documents.emplace_back(doc.path);
            paths.emplace_back(doc.path);
        }
    // Captured by value now, so the answer carries the instance that asked even if
    // app.file_manager has changed by the time it arrives.
    const std::uint64_t instance = app.file_manager.instance;
    return gui::blocking(
        [asked = std::move(asked), paths = std::move(paths)]() mutable {
            asked.identities = gate::identities_within(std::move(paths), gate::kIdentityLimit);
            return std::make_shared<const ApprovalAsked>(std::move(asked));
        },
        [instance](std::shared_ptr<const ApprovalAsked> asked) {
            return app::Message(app::msg::ApprovalResolved{instance, std::move(asked)});
        });
}

std::expected<void, gate::GateError> decide(StudioApp& app, const ApprovalAsked& asked) {
    // Asked a second time because a save or a git change may have started while the identities
    // were being resolved.
    TAMLORE_TRY_VOID(held_off(app));
    const gate::Operation& operation = asked.operation;
    std::size_t next = 0;
    // Hands out the answers in the order approve pushed the paths. Running out of answers counts
    // as a refusal, not as permission, and a failed identity ends decide at the call.
    auto take = [&]() -> std::expected<fs::path, gate::GateError> {
        if (next >= asked.identities.size())
            return std::unexpected(gate::GateError{gate::Fault::Unresolved, "the file system gave no answer"});
        return asked.identities[next++];
    };

    std::optional<fs::path> destination, source;
    if (operation.destination)
        destination = TAMLORE_TRY(take());
    if (operation.source)
        source = TAMLORE_TRY(take());
    if (destination) {
        const std::vector<OpenDocument> open_now = open_documents(app.editor);
        const bool moves = operation.kind == gate::OperationKind::Move || operation.kind == gate::OperationKind::Rename;
        for (const fs::path& path : asked.documents) {
            // Taken before any continue, so that the position stays in step with asked.documents;
            // skipping it for a closed document would pair the later ones with the wrong
            // identities.
            const auto identity = TAMLORE_TRY(take());
            // A document closed meanwhile is no longer in the way; one still open counts with its edits now.
            const auto doc = std::ranges::find(open_now, path.string(), &OpenDocument::path);
            if (doc == open_now.end())
                continue;
            // A delete is not held up by open documents, and a document that is neither the
            // destination nor below it is not in the way.
            if (operation.kind == gate::OperationKind::Delete || !gate::at_or_under(identity, *destination))
                continue;
            // A move or rename is refused by an open document at the destination even without
            // edits, unless that document also lies at or under the source. Other operations are
            // refused only by unsaved edits.
            if (moves) {
                // A rename that only changes letter case has one identity for both ends.
                if (!source || !gate::at_or_under(identity, *source))
                    return std::unexpected(gate::GateError{gate::Fault::InTheWay, move_refusal(identity)});
                if (doc->unsaved)
                    return std::unexpected(gate::GateError{gate::Fault::InTheWay, replace_refusal(identity)});
            } else if (doc->unsaved) {
                return std::unexpected(gate::GateError{gate::Fault::InTheWay, replace_refusal(identity)});
            }
        }
    }
    std::vector<fs::path> paths;
    if (source)
        paths.push_back(*source);
    if (destination)
        paths.push_back(*destination);
    // The resolved identities are stored, not the paths as given, because covered compares them
    // with other identities. An id that is already present gets its paths replaced.
    app.file_gate.approvals.insert_or_assign(asked.id, std::move(paths));
    sync_write_locks(app);
    return {};
}

Task release(StudioApp& app, std::uint64_t id, gate::Changes changes) {
    std::vector<fs::path> written = std::move(changes.written);
    // A moved-from vector has no guaranteed content, so it is cleared; apply must not report these
    // destinations yet, as another approval may still cover them.
    changes.written.clear();
    Task applied = apply(app, changes);
    // This approval has to go before the destinations are looked at again, or written_resolved
    // would find them covered by it and leave them waiting.
    app.file_gate.approvals.erase(id);
    sync_write_locks(app);
    // Destinations from earlier releases may still be waiting here, so the task below resolves the
    // whole collection and not just this release's share.
    app.file_gate.deferred.insert(written.begin(), written.end());
    if (app.file_gate.deferred.empty())
        return applied;

    // The destinations keep waiting in the gate's state until their identities come back.
    std::vector<fs::path> waiting(app.file_gate.deferred.begin(), app.file_gate.deferred.end());
    const std::uint64_t instance = app.file_manager.instance;
    Task resolving = gui::blocking(
        [waiting = std::move(waiting)] {
            auto identities = gate::identities_within(waiting, gate::kIdentityLimit);
            auto resolved = std::make_shared<WrittenResolved>();
            // A missing or failed identity falls back to the path as given, which keeps both lists
            // the same length for written_resolved to index together.
            for (std::size_t i = 0; i < waiting.size(); ++i)
                resolved->identities.push_back(i < identities.size() && identities[i] ? *identities[i] : waiting[i]);
            resolved->waiting = waiting;
            return std::shared_ptr<const WrittenResolved>(std::move(resolved));
        },
        [instance](std::shared_ptr<const WrittenResolved> resolved) {
            return app::Message(app::msg::WrittenResolved{instance, std::move(resolved)});
        });
    return Task::batch({std::move(applied), std::move(resolving)});
}

void written_resolved(StudioApp& app, const WrittenResolved& resolved) {
    for (std::size_t i = 0; i < resolved.waiting.size(); ++i) {
        const fs::path& path = resolved.waiting[i];
        // Already read again by an earlier answer.
        if (!app.file_gate.deferred.contains(path))
            continue;
        // Another approval still covers this destination, so it stays deferred and the next
        // release asks about it again.
        if (app.file_gate.covered(resolved.identities[i]))
            continue;
        app.file_gate.deferred.erase(path);
        app.editor.notify_destination_written(path.string());
    }
}

Task apply(StudioApp& app, const gate::Changes& changes) {
    apply_metadata(app, changes);
    close_removed(app, changes.removed);
    for (const fs::path& path : changes.written)
        app.editor.notify_destination_written(path.string());
    return Task::none();
}

// Covers moves and removals but neither closes tabs nor reports written files; a caller that needs
// those steps takes them itself. An empty set of changes causes no refresh.
void apply_metadata(StudioApp& app, const gate::Changes& changes) {
    if (changes.empty())
        return;
    for (const auto& [from, to] : changes.moved)
        app.editor.relocate_documents(from.string(), to.string());
    for (const fs::path& path : changes.removed)
        app.editor.note_deleted_files({path.string()});
    app::sidebar::files_changed(app, changes);
    app::source_control::refresh(app);
}

void close_removed(StudioApp& app, const std::vector<fs::path>& removed) {
    for (const fs::path& path : removed)
        app.editor.close_unedited_files_under(path.string());
}

// Builds the whole list anew and replaces the editor's, so it can be called at any time and must
// be called once approvals change. While git changes the worktree, its root is locked as well, or
// its folder when no root is known.
void sync_write_locks(StudioApp& app) {
    std::vector<std::string> locks;
    for (const fs::path& path : app.file_gate.locked_paths())
        locks.push_back(path.string());
    if (app.git.changing_worktree()) {
        if (app.git.root())
            locks.push_back(app.git.root()->string());
        else if (app.git.folder())
            locks.push_back(app.git.folder()->string());
    }
    app.editor.set_external_write_locks(std::move(locks));
}

} // namespace studio::services::file_effects
