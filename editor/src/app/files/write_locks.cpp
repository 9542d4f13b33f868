// Paths the File Manager is writing, and what other programs did to the files the editor shows.

#include <editor/app/editor_app.hpp>

#include <algorithm>
#include <filesystem>

namespace editor::app {

namespace {

// Keeps open documents in step with files that are locked, rewritten, deleted or moved outside the
// editor. Locks are a list of paths that also cover what lies under them. A new list cancels reads
// it now covers, and once a lock is gone the affected documents are read again, along with reads
// that were held back. Unsaved edits are not overwritten by these rereads: an edited document is
// only marked as changed or left alone.
constexpr std::string_view locked_text = "File Manager is changing this path; try again when the transfer finishes";

std::string moved_path(const std::string& path, const std::string& from, const std::string& to) {
    // The folder itself needs its own case, since its relative path is "." and would give "/x/."
    // instead of "/x". Otherwise the tail is carried over: moving /a/b to /x turns /a/b/c.txt into
    // /x/c.txt. The path must lie under the old one.
    if (same_path(path, from))
        return to;
    auto rest = std::filesystem::path(path).lexically_relative(from);
    return (std::filesystem::path(to) / rest).string();
}

} // namespace

bool EditorApp::path_locked(const std::string& path) const {
    return std::ranges::any_of(write_locks, [&](const std::string& lock) { return path_under(path, lock); });
}

bool EditorApp::document_write_locked(DocumentId id) const {
    auto it = documents.find(id);
    if (it == documents.end())
        return false;
    const DocumentState& doc = it->second;
    // Either spelling is enough, so a file opened through a link is locked when its real location
    // is.
    return (doc.path && path_locked(*doc.path)) || (doc.canonical_path && path_locked(*doc.canonical_path));
}

// Returns true when the caller must give up the write; the user has then already been told why.
bool EditorApp::refuse_external_write(const std::string& path) {
    if (!path_locked(path))
        return false;
    set_status(Status::attention(std::string(locked_text)));
    return true;
}

void EditorApp::set_external_write_locks(std::vector<std::string> paths) {
    if (paths == write_locks)
        return;
    write_locks = std::move(paths);
    // Remembers who was locked, so that the loop further down can tell which documents have just
    // come free.
    for (const auto& [id, doc] : documents)
        if (document_write_locked(id))
            locked_documents.insert(id);
    // A read that overlaps a transfer could bring back a half-written file. Reads for comparisons
    // are kept, and an open that has no document yet is judged by its path.
    std::erase_if(pending_reads, [&](const auto& entry) {
        const io::ReadPurpose& purpose = entry.second;
        if (auto id = io::document_of(purpose); id && !std::holds_alternative<io::read_purpose::Compare>(purpose))
            return document_write_locked(*id);
        if (auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose))
            return path_locked(open->path);
        return false;
    });
    for (auto it = locked_documents.begin(); it != locked_documents.end();) {
        DocumentId id = *it;
        if (document_write_locked(id)) {
            ++it;
            continue;
        }
        it = locked_documents.erase(it);
        auto doc = documents.find(id);
        // The transfer may have changed the file, so a shown document is read again, but not over
        // unsaved edits.
        if (doc != documents.end() && is_shown(id) && doc->second.path && !doc->second.is_modified())
            queue_file_read(*doc->second.path, io::read_purpose::Reread{id});
    }
    // Taken out of the member first, because the loop puts entries that are still locked back into
    // it.
    std::vector<HeldCompletion> held = std::move(held_completions);
    held_completions.clear();
    for (HeldCompletion& entry : held) {
        if (auto id = io::document_of(entry.purpose)) {
            auto doc = documents.find(*id);
            if (doc == documents.end() || !doc->second.path)
                continue;
            if (document_write_locked(*id))
                held_completions.push_back(std::move(entry));
            else
                queue_file_read(*doc->second.path, io::read_purpose::Reread{*id});
        } else if (auto* open = std::get_if<io::read_purpose::OpenInPane>(&entry.purpose)) {
            if (path_locked(open->path))
                held_completions.push_back(std::move(entry));
            else
                queue_file_read(open->path, entry.purpose);
        } else {
            // This purpose names neither a document nor a path to open, so no lock applies and the
            // held result is used as it is.
            complete_read(std::move(entry.purpose), std::move(entry.completion));
        }
    }
}

std::vector<std::string> EditorApp::open_document_paths() const {
    std::set<DocumentId> saving;
    for (const auto& [ticket, purpose] : pending_writes)
        saving.insert(purpose.document);
    std::vector<std::string> out;
    for (const auto& [id, doc] : documents)
        if (doc.path && (is_shown(id) || saving.contains(id)))
            out.push_back(doc.canonical_path.value_or(*doc.path));
    return out;
}

void EditorApp::notify_destination_written(const std::string& path) {
    for (auto& [id, doc] : documents) {
        bool named =
            (doc.path && same_path(*doc.path, path)) || (doc.canonical_path && same_path(*doc.canonical_path, path));
        if (!named || !is_shown(id) || document_write_locked(id))
            continue;
        // Reads already under way may carry the contents from before this write. A relocation read
        // stays, since it settles the path and not the text.
        std::erase_if(pending_reads, [&](const auto& entry) {
            auto named_id = io::document_of(entry.second);
            return named_id == id && !std::holds_alternative<io::read_purpose::Relocate>(entry.second);
        });
        if (doc.text() && doc.is_modified()) {
            doc.changed_on_disk = true;
            continue;
        }
        if (doc.path)
            queue_file_read(*doc.path, io::read_purpose::Reread{id});
    }
}

void EditorApp::note_deleted_files(const std::vector<std::string>& paths) {
    std::set<DocumentId> saving;
    for (const auto& [ticket, purpose] : pending_writes)
        saving.insert(purpose.document);
    for (auto& [id, doc] : documents) {
        if (!doc.path || !(is_shown(id) || saving.contains(id)))
            continue;
        if (std::ranges::none_of(paths, [&](const std::string& p) { return path_under(*doc.path, p); }))
            continue;
        doc.disk_mtime.reset();
        // A file that is gone cannot be reloaded, so the question about a changed file is
        // withdrawn.
        doc.changed_on_disk = false;
        doc.missing_on_disk = true;
    }
}

void EditorApp::close_unedited_files_under(const std::string& folder) {
    // Panes are collected first because closing them alters the tabs being walked.
    std::vector<PaneId> closing;
    for (const auto& entry : tabs.entries())
        for (PaneId pane : entry.item.pane_ids()) {
            auto doc = documents.find(entry.item.panes.find(pane)->document);
            if (doc == documents.end() || !doc->second.path || !path_under(*doc->second.path, folder))
                continue;
            if (doc->second.is_bytes() || doc->second.revision() == doc->second.saved_revision)
                closing.push_back(pane);
        }
    for (PaneId pane : closing)
        (void)perform_close(pane_target(pane));
}

void EditorApp::relocate_documents(const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, std::string>> old_canonical;
    std::vector<DocumentId> moved;
    for (auto& [id, doc] : documents) {
        if (!doc.path || !path_under(*doc.path, from))
            continue;
        std::string fresh = moved_path(*doc.path, from, to);
        // The recent list may hold a file under its canonical path, so the old one is noted before
        // it is cleared.
        if (doc.canonical_path)
            old_canonical.emplace_back(*doc.canonical_path, fresh);
        doc.canonical_path.reset();
        doc.set_filepath(fresh, syntax_rules);
        doc.changed_on_disk = false;
        doc.missing_on_disk = false;
        moved.push_back(id);
    }
    for (auto& entry : recent_files) {
        if (path_under(entry, from))
            entry = moved_path(entry, from, to);
        else
            for (const auto& [canonical, fresh] : old_canonical)
                if (same_path(entry, canonical))
                    entry = fresh;
    }
    // A move can make two entries equal: with a/x and b/x listed, moving a to b leaves b/x twice.
    // The first is kept and the order stays.
    std::vector<std::string> unique;
    for (auto& entry : recent_files)
        if (std::ranges::find(unique, entry) == unique.end())
            unique.push_back(entry);
    recent_files = std::move(unique);
    for (DocumentId id : moved) {
        const std::string& path = *documents.at(id).path;
        // The canonical path was cleared above and is worked out again from the new location.
        queue_read(default_scope, fs_agent::read_op::Canonicalize{{path}}, io::read_purpose::Relocate{id});
        queue_metadata(path, io::read_purpose::DiskFacts{id});
    }
}

} // namespace editor::app
