#include <studio/services/file_effects.hpp>

#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/source_control/ops.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

namespace studio::services::file_effects {

namespace fs = std::filesystem;

namespace {

struct OpenDocument {
    std::string path;
    bool unsaved = false;
};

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

std::expected<void, std::string> approve(StudioApp& app, std::uint64_t id, const gate::Operation& operation) {
    if (!app.editor.pending_writes.empty())
        return std::unexpected(std::string(gate::kEditorSaving));
    if (app.git.changing_worktree())
        return std::unexpected(std::string(gate::kGitChanging));
    const std::vector<OpenDocument> documents = open_documents(app.editor);

    // Every identity at once, off this thread: a hung mount costs a refusal, not the window.
    std::vector<fs::path> asked;
    if (operation.destination)
        asked.push_back(*operation.destination);
    if (operation.source)
        asked.push_back(*operation.source);
    if (operation.destination)
        for (const OpenDocument& doc : documents)
            asked.emplace_back(doc.path);
    auto resolved = gate::identities_within(std::move(asked), gate::kIdentityLimit);
    std::size_t next = 0;
    auto take = [&]() -> std::expected<fs::path, std::string> { return std::move(resolved[next++]); };

    std::optional<fs::path> destination, source;
    if (operation.destination)
        destination = TAMLORE_TRY(take());
    if (operation.source)
        source = TAMLORE_TRY(take());
    if (destination) {
        const bool moves = operation.kind == gate::OperationKind::Move || operation.kind == gate::OperationKind::Rename;
        for (const OpenDocument& doc : documents) {
            const auto identity = TAMLORE_TRY(take());
            if (operation.kind == gate::OperationKind::Delete || !gate::at_or_under(identity, *destination))
                continue;
            if (moves) {
                // A rename that only changes letter case has one identity for both ends.
                if (!source || !gate::at_or_under(identity, *source))
                    return std::unexpected(move_refusal(identity));
                if (doc.unsaved)
                    return std::unexpected(replace_refusal(identity));
            } else if (doc.unsaved) {
                return std::unexpected(replace_refusal(identity));
            }
        }
    }
    std::vector<fs::path> paths;
    if (source)
        paths.push_back(*source);
    if (destination)
        paths.push_back(*destination);
    app.file_gate.approvals.insert_or_assign(id, std::move(paths));
    sync_write_locks(app);
    return {};
}

Task release(StudioApp& app, std::uint64_t id, gate::Changes changes) {
    std::vector<fs::path> written = std::move(changes.written);
    changes.written.clear();
    Task applied = apply(app, changes);
    app.file_gate.approvals.erase(id);
    sync_write_locks(app);
    app.file_gate.deferred.insert(written.begin(), written.end());

    std::vector<fs::path> waiting(app.file_gate.deferred.begin(), app.file_gate.deferred.end());
    app.file_gate.deferred.clear();
    auto identities = gate::identities_within(waiting, gate::kIdentityLimit);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        const fs::path& identity = identities[i] ? *identities[i] : waiting[i];
        if (app.file_gate.covered(identity))
            app.file_gate.deferred.insert(waiting[i]);
        else
            app.editor.notify_destination_written(waiting[i].string());
    }
    return applied;
}

Task apply(StudioApp& app, const gate::Changes& changes) {
    apply_metadata(app, changes);
    close_removed(app, changes.removed);
    for (const fs::path& path : changes.written)
        app.editor.notify_destination_written(path.string());
    return Task::none();
}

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
