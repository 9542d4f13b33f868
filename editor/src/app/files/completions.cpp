// Matching the host's answers to the reads and writes the editor asked for.

#include "comparison/flow/flow.hpp"
#include "app/sidebar/explorer_glue.hpp"

#include <editor/app/editor_app.hpp>

#include <fmt/format.h>

namespace editor::app {

namespace {

const char* op_name(fs_agent::OpKind kind) {
    switch (kind) {
    case fs_agent::OpKind::List:
        return "List";
    case fs_agent::OpKind::Read:
        return "Read";
    case fs_agent::OpKind::Metadata:
        return "Metadata";
    case fs_agent::OpKind::Canonicalize:
        return "Canonicalize";
    case fs_agent::OpKind::RepoRoot:
        return "RepoRoot";
    case fs_agent::OpKind::Compare:
        return "Compare";
    }
    return "?";
}

// Stands in for a placeholder whose file turned out to be open elsewhere: no text, no path and no
// disk time.
io::LoadedDocument empty_untitled() {
    return io::LoadedDocument{text::TextDocument(), std::nullopt, std::nullopt, io::load::Loaded{}, std::nullopt};
}

void clamp_carets(EditorApp& app, DocumentId id, const text::TextBuffer& buffer) {
    for (auto& entry : app.tabs.entries_mut())
        entry.item.panes.for_each_mut([&](EditorPane& pane) {
            if (pane.document != id)
                return;
            // A caret at 120 in a buffer now 80 characters long moves to 80. The selection
            // collapses to its head, since the old anchor may no longer fit either.
            text::CharOffset caret(std::min(pane.selection.head.value, buffer.len_chars()));
            if (auto selection = buffer.selection(caret, caret))
                pane.selection = *selection;
        });
}

} // namespace

bool EditorApp::wants_read(const io::ReadPurpose& purpose) const {
    // A listing is wanted while the explorer still waits for it; a stopped one is let go.
    if (const auto* list = std::get_if<io::read_purpose::ListFolder>(&purpose))
        return explorer && explorer->loading(list->path);
    // A file bound for a pane is pointless once that pane is gone. The purposes handled last
    // depend on their document instead, and a comparison depends on neither.
    if (const auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose))
        return find_pane(open->pane) != nullptr;
    if (std::holds_alternative<io::read_purpose::Compare>(purpose))
        return true;
    auto id = io::document_of(purpose);
    return id && documents.contains(*id);
}

void EditorApp::prune_dead_io() {
    // Dropping the entry is enough to cancel a read: its answer will find no ticket and be
    // ignored.
    std::erase_if(pending_reads, [&](const auto& entry) { return !wants_read(entry.second); });
    for (auto it = pending_positions.begin(); it != pending_positions.end();) {
        if (!is_shown(it->first)) {
            // Erasing yields the next iterator, so the loop header does not advance by itself.
            it = pending_positions.erase(it);
            continue;
        }
        std::erase_if(it->second, [&](const PendingPosition& p) { return find_pane(p.pane) == nullptr; });
        // A document whose remembered panes have all closed loses its entry as well.
        it = it->second.empty() ? pending_positions.erase(it) : std::next(it);
    }
}

Task EditorApp::complete_host_io(io::HostIoCompletion completion) {
    // The ticket links an answer to the purpose stored when the request was made. Each branch
    // extracts that entry, so an answer takes effect once and a late or repeated one finds
    // nothing.
    io::IoTicket ticket = io::ticket_of(completion);
    if (auto* done = std::get_if<io::completion::Completed>(&completion)) {
        auto node = pending_reads.extract(ticket);
        if (node)
            complete_read(std::move(node.mapped()), std::move(done->completion));
        return Task::none();
    }
    if (auto* refused = std::get_if<io::completion::ReadRefused>(&completion)) {
        auto node = pending_reads.extract(ticket);
        if (node)
            read_refused(node.mapped(), refused->message);
        return Task::none();
    }
    if (auto* elsewhere = std::get_if<io::completion::AlreadyOpen>(&completion)) {
        auto node = pending_reads.extract(ticket);
        if (!node)
            return Task::none();
        std::string text = fmt::format("{} is already open in another window", elsewhere->path);
        const io::ReadPurpose& purpose = node.mapped();
        // The placeholder was made to receive this file, so it becomes a blank untitled document
        // and its remembered positions are dropped.
        if (auto* placeholder = std::get_if<io::read_purpose::LoadDocument>(&purpose)) {
            if (documents.contains(placeholder->document))
                replace_document(placeholder->document, empty_untitled());
            pending_positions.erase(placeholder->document);
        } else if (!std::holds_alternative<io::read_purpose::OpenInPane>(purpose) &&
                   !std::holds_alternative<io::read_purpose::Reload>(purpose) &&
                   !std::holds_alternative<io::read_purpose::Reread>(purpose)) {
            // The remaining purposes go through the common refusal path, which reports in its own
            // way, so the status below is skipped.
            read_refused(purpose, text);
            return Task::none();
        }
        // Opening in a pane, reloading and rereading leave the current content alone; a neutral
        // notice is all they need.
        set_status(Status::neutral(text));
        return Task::none();
    }
    if (auto* saved = std::get_if<io::completion::Saved>(&completion)) {
        // With the pending write extracted, it no longer keeps its document alive in
        // drop_if_orphaned.
        auto node = pending_writes.extract(ticket);
        if (!node)
            return Task::none();
        return complete_save(std::move(node.mapped()), std::move(*saved));
    }
    auto& refused = std::get<io::completion::WriteRefused>(completion);
    auto node = pending_writes.extract(ticket);
    if (!node)
        return Task::none();
    std::string text = fmt::format("Save refused: {}", refused.message);
    DocumentId id = node.mapped().document;
    // The failure is recorded while the document surely still has its state; the next call may
    // remove it. Saving all moves on last, with the failure text.
    fail_save(node.mapped(), text, false);
    drop_if_orphaned(id);
    advance_host_save_all(text);
    return Task::none();
}

// Applies the outcome of one write. Every outcome ends the same way: the document is dropped if
// nothing shows it any more, and a running save of all files hears of the failure, or of none.
Task EditorApp::complete_save(io::SavePurpose purpose, io::completion::Saved saved) {
    namespace so = save_agent::outcome;
    DocumentId id = purpose.document;
    std::optional<std::string> failure;
    Task next = Task::none();
    // With a target the text reads "Save as /a/b.txt failed: disk full", and without one "Save
    // failed: disk full".
    auto texts = [&](std::string_view word, std::string_view detail) {
        if (purpose.target)
            return fmt::format("Save as {} {}: {}", saved.path, word, detail);
        return fmt::format("Save {}: {}", word, detail);
    };
    if (auto* written = std::get_if<so::Written>(&saved.outcome)) {
        if (auto it = documents.find(id); it != documents.end()) {
            DocumentState& doc = it->second;
            if (purpose.target) {
                // The new name can change the language. The canonical path belonged to the old
                // file, so it is cleared, and the recent list below falls back to the path just
                // written.
                doc.set_filepath(*purpose.target, syntax_rules);
                doc.canonical_path.reset();
            }
            // The revision that was written is recorded, not the current one. If revision 7 was
            // sent and typing has since reached 9, the document rightly stays modified.
            doc.saved_revision = purpose.revision;
            doc.disk_mtime = written->modified;
            doc.missing_on_disk = false;
            doc.save_state = save_state::Idle{};
            record_recent(doc.canonical_path.value_or(saved.path));
        }
        // The follow-up, such as a pending close, runs just after a successful write; every other
        // outcome returns an empty task.
        next = continue_save(purpose.then);
    } else if (auto* failed = std::get_if<so::Failed>(&saved.outcome)) {
        // A write that was not allowed to replace a file met an existing one. That calls for the
        // user's attention with its own wording, not a general failure.
        if (purpose.replace == core::Replace::No && failed->kind == save_agent::FailureKind::AlreadyExists) {
            failure = io::named_write_refusal(saved.path);
            fail_save(purpose, *failure, false);
            set_status(Status::attention(*failure));
        } else {
            failure = texts("failed", failed->message);
            fail_save(purpose, *failure, false);
        }
    } else if (auto* aborted = std::get_if<so::Aborted>(&saved.outcome)) {
        failure = texts("outcome is unknown", aborted->message);
        // The last argument is true here alone: the write may or may not have reached the disk.
        fail_save(purpose, *failure, true);
    } else {
        // The outcome left over is a file that changed on disk since it was opened. The flag is
        // set on the document, and the edits stay unsaved.
        if (auto it = documents.find(id); it != documents.end())
            it->second.changed_on_disk = true;
        fail_save(purpose, fmt::format("Not saved: {} changed on disk since it was opened", saved.path), false);
        failure = fmt::format("{} changed on disk", saved.path);
    }
    drop_if_orphaned(id);
    advance_host_save_all(failure);
    return next;
}

namespace {

// A read of a document or path the File Manager is writing waits until the write ends.
bool read_waits_for_write(const EditorApp& app, const io::ReadPurpose& purpose,
                          const fs_agent::protocol::Completion& completion) {
    // Three things can hold a read back: its document, the path it asked for, and the paths the
    // answer names. The last matter because a link can lead to a locked file under another name.
    bool locked = false;
    // A comparison does not load into its document, so the document's lock does not hold it back;
    // a locked path still does.
    if (auto id = io::document_of(purpose); id && !std::holds_alternative<io::read_purpose::Compare>(purpose))
        locked = app.document_write_locked(*id);
    if (const auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose))
        locked = locked || app.path_locked(open->path);
    if (completion.path && app.path_locked(completion.path->path))
        locked = true;
    if (completion.result)
        if (const auto* read = std::get_if<fs_agent::FileRead>(&*completion.result))
            locked = locked || app.path_locked(read->path.path);
    return locked;
}

void open_read_in_pane(EditorApp& app, const io::read_purpose::OpenInPane& open, fs_agent::FileRead& read) {
    // Copied now because the read is moved into the new document before the recent list needs the
    // path.
    std::string canonical = read.path.path;
    // A file that arrives after another tab was brought to the front (a read slowed at start-up while
    // a program is opened from the Explorer) lands in its pane behind that tab, never taking the front.
    const auto asked_in = app.tab_index_of_pane(open.pane);
    const bool asked_in_front = asked_in && *asked_in == app.tabs.active();
    // The front tab is remembered by id, since its index can shift while panes are replaced.
    const std::optional<TabId> front = app.active_tab_id();
    const auto keep_front = [&] {
        if (asked_in_front || !front)
            return;
        if (const auto index = app.tabs.index_of(*front))
            app.tabs.set_active(*index);
    };
    if (app.focus_open_canonical_except(canonical, false, 0)) {
        // Open already (under another name, or by an earlier read): the place asked for still counts.
        if (open.at)
            app.goto_position(open.at->line, open.at->column);
        keep_front();
        return;
    }
    app.replace_pane(open.pane, io::loaded_file(open.path, std::move(read)), open.at, open.discard);
    keep_front();
    app.record_recent(canonical);
}

// The canonical path of the file loaded into the placeholder; none when it was open already and the
// placeholder went.
std::optional<std::string> load_read_document(EditorApp& app, const io::read_purpose::LoadDocument& placeholder,
                                              fs_agent::FileRead& read) {
    // Copied before the read is moved away, as it is the result on success.
    std::string canonical = read.path.path;
    // The placeholder is excepted from the search, so it cannot count as the file being open
    // already.
    if (app.focus_open_canonical_except(canonical, true, placeholder.document)) {
        app.replace_document(placeholder.document, empty_untitled());
        app.pending_positions.erase(placeholder.document);
        // The file was open already under another name: the empty placeholder's panes go, so one
        // file never leaves a second, empty tab behind.
        std::vector<PaneId> panes;
        // The panes are gathered first because closing one changes the very tabs being walked.
        for (const auto& entry : app.tabs.entries())
            for (PaneId pane : entry.item.pane_ids())
                if (entry.item.panes.find(pane)->document == placeholder.document)
                    panes.push_back(pane);
        // The last pane of the last tab is spared and stays as a blank document, so the editor is
        // not left without tabs.
        for (PaneId pane : panes)
            if (app.tabs.size() > 1 || !app.tabs.entries()[0].item.panes.is_leaf())
                (void)app.perform_close(pane_target(pane));
        return std::nullopt;
    }
    app.replace_document(placeholder.document, io::loaded_file(placeholder.path, std::move(read)));
    return canonical;
}

// A reload is one undoable edit of the buffer, so edits it discards can be brought back. Only when the file's
// encoding and uniform line ending stayed, so that saving writes what was read; false when it was not made.
bool reload_as_one_edit(EditorApp& app, DocumentId id, DocumentState& doc, const io::LoadedDocument& loaded) {
    auto* old_text = doc.text();
    const auto* new_text = std::get_if<text::TextDocument>(&loaded.content);
    // All conditions are checked before the buffer is touched, so a refusal here leaves the
    // document as it was and the caller replaces it outright.
    if (!old_text || !new_text || !std::holds_alternative<io::load::Loaded>(loaded.load) ||
        !std::holds_alternative<io::load::Loaded>(doc.load_state) ||
        !std::holds_alternative<text::LineEndings::Uniform>(new_text->format().line_endings.kind) ||
        old_text->format() != new_text->format())
        return false;
    std::string fresh = new_text->buffer().text().to_string();
    // The group makes the replacement a single undo step that brings back the whole earlier text.
    old_text->begin_undo_group();
    auto replaced = old_text->replace(
        text::CharRange::ordered(text::CharOffset(0), text::CharOffset(old_text->buffer().len_chars())), fresh);
    old_text->end_undo_group();
    // The replacement itself can alter the format. It is then undone and reported as an error, so
    // the caller takes the same route as for a failed edit.
    if (replaced && old_text->format() != new_text->format()) {
        old_text->undo();
        replaced = std::unexpected(text::DocumentError{text::DocumentError::UnexpectedCarriageReturn{}});
    }
    if (!replaced)
        return false;
    // The fresh text may be shorter than the old one, which would leave carets beyond its end.
    clamp_carets(app, id, old_text->buffer());
    // Read after the replacement, so the reloaded text counts as saved. Taken earlier, it would
    // make every reload look like an unsaved edit.
    doc.saved_revision = old_text->revision();
    doc.disk_mtime = loaded.modified;
    doc.canonical_path = loaded.canonical;
    doc.changed_on_disk = false;
    doc.missing_on_disk = false;
    doc.read_only = false;
    return true;
}

// Whether the document was read again (its remembered caret places then apply); not when it is gone, or when
// it was edited since and a check found it changed on disk.
bool reload_read_document(EditorApp& app, DocumentId id, bool reread, fs_agent::FileRead& read) {
    auto it = app.documents.find(id);
    if (it == app.documents.end())
        return false;
    DocumentState& doc = it->second;
    // A reread follows an automatic check and must not discard edits typed while it was under way.
    // A plain reload skips this test and replaces them.
    if (reread && doc.text() && doc.is_modified()) {
        doc.changed_on_disk = true;
        return false;
    }
    // The path is settled before the read is moved. The document keeps the name it was opened
    // under, with the canonical path as a fallback.
    std::string path = doc.path.value_or(read.path.path);
    io::LoadedDocument loaded = io::loaded_file(path, std::move(read));
    // The loaded document is just borrowed for the attempt, so it is still whole when the
    // replacement needs it.
    if (!reload_as_one_edit(app, id, doc, loaded))
        app.replace_document(id, std::move(loaded));
    return true;
}

void check_read_on_disk(EditorApp& app, DocumentId id, const fs_agent::read_value::Metadata& meta) {
    auto it = app.documents.find(id);
    if (it == app.documents.end())
        return;
    DocumentState& doc = it->second;
    auto fresh = meta.facts.modified;
    // Without a known time there is nothing to compare, so the first one seen becomes the baseline
    // and is not reported as a change.
    if (!doc.disk_mtime) {
        if (fresh)
            doc.disk_mtime = fresh;
        return;
    }
    // Any difference counts, not just a later time: a file restored from a backup may carry an
    // older one. During a save the time is expected to move, so the check is skipped.
    if (!fresh || *fresh == *doc.disk_mtime || doc.is_saving() || !doc.path)
        return;
    // Unsaved edits win over the disk: the document is flagged and its text stays.
    if (doc.text() && doc.is_modified()) {
        doc.changed_on_disk = true;
        return;
    }
    // A reread is queued here, not a reload, so edits made before the answer arrives are still
    // noticed and kept.
    app.queue_file_read(*doc.path, io::read_purpose::Reread{id});
    app.set_status(Status::neutral(fmt::format("{} changed on disk \u2014 reloaded", doc.display_name())));
}

void relocate_read_document(EditorApp& app, DocumentId id, const std::string& canonical) {
    auto it = app.documents.find(id);
    if (it == app.documents.end())
        return;
    it->second.canonical_path = canonical;
    if (it->second.path) {
        // Entries that name the file by its opened path switch to the canonical one. The
        // document's own path stays as it is.
        for (auto& entry : app.recent_files)
            if (same_path(entry, *it->second.path))
                entry = canonical;
        // Rewriting can create duplicates: with "/link/a" and "/real/a" in the list, both end up
        // as "/real/a". The first is kept, which preserves the order.
        std::vector<std::string> unique;
        for (auto& entry : app.recent_files)
            if (std::ranges::none_of(unique, [&](const std::string& u) { return u == entry; }))
                unique.push_back(entry);
        app.recent_files = std::move(unique);
    }
}

} // namespace

void EditorApp::complete_read(io::ReadPurpose purpose, fs_agent::protocol::Completion completion) {
    // This comes before any state changes. The ticket is already used up, so the purpose and the
    // answer are stored together to be taken up again later.
    if (read_waits_for_write(*this, purpose, completion)) {
        held_completions.push_back(HeldCompletion{std::move(purpose), std::move(completion)});
        return;
    }
    // Comparisons leave before the error check because they take the whole result, failures
    // included.
    if (auto* compare = std::get_if<io::read_purpose::Compare>(&purpose))
        return complete_compare(*this, *compare, std::move(completion.result));
    if (!completion.result) {
        if (auto* error = std::get_if<fs_agent::FsError>(&completion.result.error()))
            read_failed(purpose, error->kind, error->message);
        else
            read_refused(purpose, "the comparison failed");
        return;
    }
    fs_agent::ReadValue& value = *completion.result;
    // The kind of value must fit the purpose. A listing that arrives for a file to open is refused
    // with "helper returned List for the wrong request".
    auto wrong = [&] {
        read_refused(purpose, fmt::format("helper returned {} for the wrong request", op_name(completion.op)));
    };
    // These are null when the answer is of another kind, which is what the branches below test.
    auto* read = std::get_if<fs_agent::FileRead>(&value);
    auto* meta = std::get_if<fs_agent::read_value::Metadata>(&value);
    if (auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose))
        return read ? open_read_in_pane(*this, *open, *read) : wrong();
    if (auto* placeholder = std::get_if<io::read_purpose::LoadDocument>(&purpose)) {
        if (!read)
            return wrong();
        // No path comes back when the file was open already; its remembered positions were dropped
        // there, so nothing is left to restore.
        if (auto canonical = load_read_document(*this, *placeholder, *read)) {
            restore_loaded_positions(placeholder->document);
            record_recent(*canonical);
        }
        return;
    }
    if (std::holds_alternative<io::read_purpose::Reload>(purpose) ||
        std::holds_alternative<io::read_purpose::Reread>(purpose)) {
        if (!read)
            return wrong();
        // Reload and Reread both belong to a document, so the id may be read without a test.
        DocumentId id = *io::document_of(purpose);
        // Positions are restored after the text is in place, and just when it was really read
        // again.
        if (reload_read_document(*this, id, std::holds_alternative<io::read_purpose::Reread>(purpose), *read))
            restore_loaded_positions(id);
        return;
    }
    if (auto* check = std::get_if<io::read_purpose::CheckOnDisk>(&purpose))
        return meta ? check_read_on_disk(*this, check->document, *meta) : wrong();
    if (auto* facts = std::get_if<io::read_purpose::DiskFacts>(&purpose)) {
        if (!meta)
            return wrong();
        if (auto it = documents.find(facts->document); it != documents.end()) {
            // Takes the disk time as it is, without the comparison a check makes, and so settles
            // an earlier warning about a changed file.
            it->second.disk_mtime = meta->facts.modified;
            it->second.changed_on_disk = false;
        }
        return;
    }
    if (auto* relocate = std::get_if<io::read_purpose::Relocate>(&purpose)) {
        auto* canonical = std::get_if<fs_agent::read_value::Canonical>(&value);
        return canonical ? relocate_read_document(*this, relocate->document, canonical->path.path) : wrong();
    }
    if (auto* named = std::get_if<io::read_purpose::NamedWrite>(&purpose)) {
        if (!meta)
            return wrong();
        // Getting metadata at all proves that the name is taken, hence true. The matching false
        // comes from read_failed when the file is not found.
        named_write_checked(named->document, named->path, true);
        return;
    }
    if (auto* list = std::get_if<io::read_purpose::ListFolder>(&purpose)) {
        auto* listing = std::get_if<fs_agent::Listing>(&value);
        if (!listing)
            return wrong();
        return explorer_listed(*this, *list, std::move(*listing));
    }
}

void EditorApp::read_failed(const io::ReadPurpose& purpose, fs_agent::IoKind kind, const std::string& message) {
    bool not_found = kind == fs_agent::IoKind::NotFound;
    if (auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose)) {
        // A missing file is no error when opening: the pane gets an empty document under that
        // path, ready to be saved as a new file.
        if (not_found) {
            replace_pane(
                open->pane,
                io::LoadedDocument{text::TextDocument(), open->path, std::nullopt, io::load::Loaded{}, std::nullopt},
                open->at, open->discard);
            return;
        }
        set_status(Status::failure(fmt::format("Could not open {}: {}", open->path, message)));
        return;
    }
    if (auto* placeholder = std::get_if<io::read_purpose::LoadDocument>(&purpose)) {
        auto it = documents.find(placeholder->document);
        if (not_found) {
            // The document may have been closed while the read was under way, in which case there
            // is nothing to fill.
            if (it != documents.end())
                replace_document(placeholder->document,
                                 io::LoadedDocument{text::TextDocument(), placeholder->path, std::nullopt,
                                                    io::load::Loaded{}, std::nullopt});
            // Remembered carets and scroll places mean nothing in an empty document.
            pending_positions.erase(placeholder->document);
            return;
        }
        if (it != documents.end()) {
            // The document stays open with the reason stored in its load state. It becomes
            // read-only, so an unread file is not mistaken for an empty one to edit.
            it->second.load_state = io::load::Failed{message};
            it->second.read_only = true;
        }
        // The tab is assigned after set_status, so the choice below is the one that stands.
        set_status(Status::failure(fmt::format("Could not open {}: {}", placeholder->path, message)));
        // The failure belongs to the tab waiting for the file, which need not be the one in front.
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (std::ranges::count(documents_of_tab(i), placeholder->document) > 0)
                status_tab = tabs.entries()[i].id;
        return;
    }
    if (auto* named = std::get_if<io::read_purpose::NamedWrite>(&purpose)) {
        // Not finding the file is the good case here: the name is free, so the write may go on.
        // Any other error leaves that unknown and stops it.
        if (not_found)
            named_write_checked(named->document, named->path, false);
        else
            set_status(Status::failure(fmt::format("Not written: {}", message)));
        return;
    }
    if (auto* list = std::get_if<io::read_purpose::ListFolder>(&purpose))
        return explorer_list_failed(*this, *list, kind, message);
    // A path that cannot be resolved changes nothing, so the document quietly keeps the paths it
    // has.
    if (std::holds_alternative<io::read_purpose::Relocate>(purpose))
        return;
    if (std::holds_alternative<io::read_purpose::Compare>(purpose)) {
        set_status(Status::failure(message));
        return;
    }
    auto id = io::document_of(purpose);
    // What remains concerns a document already open, which may have been closed in the meantime.
    auto it = id ? documents.find(*id) : documents.end();
    if (it == documents.end())
        return;
    DocumentState& doc = it->second;
    if (!not_found) {
        set_status(Status::failure(message));
        return;
    }
    // With the time cleared, a file that reappears has its time taken as a new baseline by
    // check_read_on_disk. The missing flag makes editable text count as modified, so closing it
    // asks first.
    doc.disk_mtime.reset();
    doc.changed_on_disk = false;
    doc.missing_on_disk = true;
    // These documents never count as modified through the missing flag, so a message is the one
    // sign that their file is gone.
    if (doc.is_bytes() || !doc.is_loaded() || doc.read_only)
        set_status(Status::failure(fmt::format("{} was deleted on disk", doc.display_name())));
}

void EditorApp::read_refused(const io::ReadPurpose& purpose, const std::string& message) {
    if (auto* list = std::get_if<io::read_purpose::ListFolder>(&purpose))
        return explorer_list_refused(*this, *list, message);
    // A refusal is passed on as an unavailable helper, never as a missing file; otherwise a
    // refused open would show an empty document in place of a file that exists.
    read_failed(purpose, fs_agent::IoKind::HelperUnavailable, message);
}

void EditorApp::restore_loaded_positions(DocumentId id) {
    // Extracting the entry applies the positions once, so a later reload does not move carets back
    // to them.
    auto node = pending_positions.extract(id);
    if (!node)
        return;
    auto doc = documents.find(id);
    if (doc == documents.end() || !doc->second.text())
        return;
    const text::TextBuffer& buffer = doc->second.text()->buffer();
    for (const PendingPosition& position : node.mapped()) {
        EditorPane* pane = find_pane_mut(position.pane);
        // Since the positions were stored, the pane may have closed or turned to another document,
        // whose offsets would not fit.
        if (!pane || pane->document != id)
            continue;
        // A line and column that were asked for win over the remembered caret and scroll place.
        if (position.at) {
            place_caret_at_line(*pane, buffer, position.at->line, position.at->column);
            continue;
        }
        text::CharOffset caret(std::min(position.caret, buffer.len_chars()));
        if (auto selection = buffer.selection(caret, caret))
            pane->selection = *selection;
        // A remembered scroll line of 500 in a file that now has 120 lines becomes 119, the last
        // line counting from 0.
        pane->scroll_line = std::min(position.scroll, buffer.len_lines() - 1);
    }
}

void EditorApp::check_on_disk(const std::vector<DocumentId>& ids) {
    std::set<DocumentId> seen;
    for (DocumentId id : ids) {
        // Repeated ids are checked once. A document being written is passed over because its disk
        // time is about to change, and a hidden one because nobody sees it.
        if (!seen.insert(id).second || document_write_locked(id) || !is_shown(id))
            continue;
        // A check already on its way answers for this one too.
        bool pending = std::ranges::any_of(pending_reads, [&](const auto& entry) {
            auto* check = std::get_if<io::read_purpose::CheckOnDisk>(&entry.second);
            return check && check->document == id;
        });
        auto it = documents.find(id);
        // Without a path there is no file to ask about, and a document that is not loaded has no
        // text to compare with the disk.
        if (pending || it == documents.end() || !it->second.is_loaded() || !it->second.path)
            continue;
        queue_metadata(*it->second.path, io::read_purpose::CheckOnDisk{id});
    }
}

void EditorApp::check_files_on_disk() {
    // Gathers every id, shown or not, and leaves the filtering to check_on_disk.
    std::vector<DocumentId> ids;
    for (const auto& [id, doc] : documents)
        ids.push_back(id);
    check_on_disk(ids);
}

} // namespace editor::app
