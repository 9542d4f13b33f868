// Starting saves, the host's save-all, and what happens once a save has finished.

#include <editor/app/editor_app.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace editor::app {

// Says why the document cannot be written now, or nothing if it can. The external lock is tested
// first, before the document is even looked up, and a running save last, so one document has at
// most one write under way.
std::optional<io::WriteRefusal> EditorApp::write_refusal_for(DocumentId id) const {
    using io::WriteRefusal;
    if (document_write_locked(id))
        return WriteRefusal::ExternalWrite;
    auto it = documents.find(id);
    if (it == documents.end())
        return WriteRefusal::Closed;
    const DocumentState& doc = it->second;
    if (doc.is_bytes())
        return WriteRefusal::ByteView;
    if (doc.is_loading())
        return WriteRefusal::StillLoading;
    if (!doc.is_loaded())
        return WriteRefusal::NeverLoaded;
    if (doc.read_only)
        return WriteRefusal::ReadOnly;
    if (doc.is_saving())
        return WriteRefusal::SaveRunning;
    return std::nullopt;
}

// Without a target the document goes to its own path; a target makes it a save under another name.
// All refusals come before a ticket is taken, so a refused call leaves no pending entry and no
// request behind.
std::expected<io::IoTicket, io::WriteRefusal> EditorApp::submit_write(DocumentId id, std::optional<std::string> target,
                                                                      io::AfterSave then, core::Replace replace) {
    if (target && path_locked(*target))
        return std::unexpected(io::WriteRefusal::ExternalWrite);
    if (auto refusal = write_refusal_for(id))
        return std::unexpected(*refusal);
    DocumentState& doc = documents.at(id);
    if (!target && !doc.path)
        return std::unexpected(io::WriteRefusal::NoFile);
    // Copied here because target is moved into the SavePurpose before the request is built.
    std::string path = target ? *target : *doc.path;
    // The known modification time belongs to the document's own file, so it is passed along only
    // when writing there; for another path there is nothing to compare with.
    std::optional<io::TimeFact> expected = target ? std::nullopt : doc.disk_mtime;
    io::IoTicket ticket = take_ticket();
    pending_writes.insert_or_assign(ticket,
                                    io::SavePurpose{std::move(target), std::move(then), id, doc.revision(), replace});
    io_requests.push_back(io::request::Write{std::move(path), *doc.text(), expected, ticket, replace});
    // From here write_refusal_for answers SaveRunning for this document until its save state
    // changes.
    doc.save_state = save_state::Saving{};
    return ticket;
}

Task EditorApp::request_save(io::AfterSave then) {
    if (tabs.empty() || active_is_host_tab())
        return Task::none();
    DocumentId id = active_pane().document;
    const DocumentState& doc = active_document();
    if (!doc.path) {
        // Checked before the dialog opens, so nobody picks a name for a document that cannot be
        // written.
        if (auto refusal = write_refusal_for(id)) {
            set_status(Status::of(io::status_of(*refusal)));
            return Task::none();
        }
        gui::FileDialog dialog;
        dialog.kind = gui::FileDialog::Kind::SaveFile;
        dialog.title = "Save As";
        dialog.suggested_name = "untitled.txt";
        // The answer names the document the dialog was opened for, so switching tabs meanwhile never
        // writes another document to the chosen path.
        io::SavePurpose purpose{std::nullopt, std::move(then), id, doc.revision()};
        // Cancelling gives an empty list, and the message still goes out, with no path in it.
        return gui::file_dialog(std::move(dialog), [purpose](std::vector<std::string> paths) -> Message {
            std::optional<std::string> path;
            if (!paths.empty())
                path = paths.front();
            return msg::SavePathChosen{std::move(path), purpose};
        });
    }
    if (auto started = submit_write(id, std::nullopt, std::move(then)); !started)
        set_status(Status::of(io::status_of(started.error())));
    return Task::none();
}

// True means that the write was queued, not that it has succeeded.
bool EditorApp::save_document_as(DocumentId id, const std::string& path, io::AfterSave then) {
    auto started = submit_write(id, path, std::move(then));
    if (!started)
        set_status(Status::of(io::status_of(started.error())));
    return started.has_value();
}

namespace {

std::vector<DocumentId> unsaved_shown(const EditorApp& app) {
    std::vector<DocumentId> ids;
    for (const auto& [id, doc] : app.documents)
        if (doc.is_modified() && app.is_shown(id))
            ids.push_back(id);
    return ids;
}

} // namespace

// Saves one document per round: the first modified one shown is focused and handed to request_save
// with the same follow-up, and continue_save comes back here while others remain. If it cannot be
// focused, the chain ends and the follow-up does not happen.
Task EditorApp::save_all_and_continue(io::AfterSave then) {
    auto ids = unsaved_shown(*this);
    if (ids.empty())
        return continue_save(std::move(then));
    if (!focus_document(ids.front()))
        return Task::none();
    return request_save(std::move(then));
}

// Exit, Open, SwitchWorkspace and NewWindow act only once unsaved_shown is empty. The two
// functions cannot call each other endlessly, since save_all_and_continue returns here only with
// an empty list. Stay ends the chain even if modified documents remain, and Close passes its
// target straight to save_closing_and_continue.
Task EditorApp::continue_save(io::AfterSave then) {
    struct Continue {
        EditorApp& app;
        io::AfterSave& then;
        Task operator()(const io::after_save::Stay&) { return Task::none(); }
        Task operator()(const io::after_save::Exit& exit) {
            if (!unsaved_shown(app).empty())
                return app.save_all_and_continue(then);
            return app.exit_saving(exit.quit);
        }
        Task operator()(const io::after_save::Open& open) {
            if (!unsaved_shown(app).empty())
                return app.save_all_and_continue(then);
            app.open_path_into_active(open.path, false);
            return Task::none();
        }
        Task operator()(const io::after_save::SwitchWorkspace& sw) {
            if (!unsaved_shown(app).empty())
                return app.save_all_and_continue(then);
            app.leave_host_request(host_request::SwitchWorkspace{sw.workspace});
            return Task::none();
        }
        Task operator()(const io::after_save::NewWindow&) {
            if (!unsaved_shown(app).empty())
                return app.save_all_and_continue(then);
            app.leave_host_request(host_request::NewWindow{});
            return Task::none();
        }
        Task operator()(const io::after_save::Close& close) { return app.save_closing_and_continue(close.target); }
    };
    io::AfterSave copy = then;
    return std::visit(Continue{*this, copy}, then);
}

// True means that the host's answer comes later or has gone out already as a failure; false means
// there was nothing to save, and no SaveAllFinished follows.
bool EditorApp::save_all_files(std::uint64_t token) {
    // Set before the first step, because that step clears it on failure.
    host_save_all = token;
    bool waiting = step_host_save_all(token);
    if (!waiting)
        host_save_all.reset();
    return waiting;
}

// Each call starts at most one write. With two changed files and token 7, save_all_files queues
// the first, the next advance_host_save_all queues the second, and the one after finds none and
// reports SaveAllFinished with 7.
bool EditorApp::step_host_save_all(std::uint64_t token) {
    // Any pending write holds the next step back, even one that save-all did not start.
    if (!pending_writes.empty())
        return true;
    std::optional<DocumentId> next;
    for (const auto& [id, doc] : documents)
        if (doc.text() && !doc.missing_on_disk && doc.revision() != doc.saved_revision && doc.path && is_shown(id)) {
            next = id;
            break;
        }
    if (!next)
        return false;
    auto started = submit_write(*next, std::nullopt, io::after_save::Stay{});
    if (started)
        return true;
    std::string name = file_name_text(*documents.at(*next).path).value_or("");
    host_save_all.reset();
    leave_host_request(host_request::SaveAllFailed{fmt::format("{}: {}", name, io::text_of(started.error())), token});
    // Also true after a failure: that has been reported, and false would make
    // advance_host_save_all send SaveAllFinished as well.
    return true;
}

void EditorApp::advance_host_save_all(std::optional<std::string> failure) {
    if (!host_save_all)
        return;
    std::uint64_t token = *host_save_all;
    if (failure) {
        host_save_all.reset();
        leave_host_request(host_request::SaveAllFailed{*failure, token});
        return;
    }
    if (step_host_save_all(token))
        return;
    host_save_all.reset();
    leave_host_request(host_request::SaveAllFinished{token});
}

void EditorApp::write_to_named_path(const std::string& typed) {
    if (tabs.empty() || active_is_host_tab())
        return;
    std::filesystem::path target(typed);
    // A relative name is taken from the document's folder, not the working directory: b.txt typed
    // in /a/x.txt becomes /a/b.txt.
    if (target.is_relative()) {
        const auto& path = active_document().path;
        std::filesystem::path parent = path ? std::filesystem::path(*path).parent_path() : std::filesystem::path();
        if (parent.empty()) {
            set_status(Status::attention("`:w` needs an absolute path for a buffer that has no file yet"));
            return;
        }
        target = parent / target;
    }
    std::string named = target.string();
    DocumentId id = active_pane().document;
    const DocumentState& doc = active_document();
    bool own_file =
        (doc.path && same_path(*doc.path, named)) || (doc.canonical_path && same_path(*doc.canonical_path, named));
    // The document's own file, under either spelling, is an ordinary save with the known disk time
    // passed along and no metadata check beforehand.
    if (own_file) {
        if (auto started = submit_write(id, std::nullopt, io::after_save::Stay{}); !started)
            set_status(Status::of(io::status_of(started.error())));
        return;
    }
    // Writing onto another existing file would replace a file the user never opened: the write waits
    // for the helper to report that nothing lives at the name.
    if (auto refusal = write_refusal_for(id)) {
        set_status(Status::of(io::status_of(*refusal)));
        return;
    }
    if (refuse_external_write(named))
        return;
    queue_metadata(named, io::read_purpose::NamedWrite{id, named});
}

// Takes up the write where write_to_named_path left it. The document may have closed or started
// another save meanwhile, and submit_write tests that afresh.
void EditorApp::named_write_checked(DocumentId id, const std::string& path, bool exists) {
    if (exists) {
        set_status(Status::attention(io::named_write_refusal(path)));
        return;
    }
    // The name was free when asked; a file appearing there before the save lands is kept all the same.
    if (auto started = submit_write(id, path, io::after_save::Stay{}, core::Replace::No); !started)
        set_status(Status::of(io::status_of(started.error())));
}

// True tells the caller to stop. Pending writes of any document count, and action must read well
// inside the sentence, as "closing" would.
bool EditorApp::refuse_while_saving(std::string_view action) {
    if (pending_writes.empty())
        return false;
    set_status(
        Status::attention(fmt::format("A save is still running \u2014 try {} again once it has finished", action)));
    return true;
}

// Both branches take the document out of Saving, which lets it be saved again. The status is set
// even if the document is gone by now.
void EditorApp::fail_save(const io::SavePurpose& purpose, const std::string& message, bool remember) {
    if (auto it = documents.find(purpose.document); it != documents.end()) {
        if (remember)
            it->second.save_state = save_state::Failed{message};
        else
            it->second.save_state = save_state::Idle{};
    }
    set_status(Status::failure(message));
}

Task EditorApp::resolve_guard_with_save() {
    if (!prompt)
        return Task::none();
    Prompt taken = std::move(*prompt);
    // Cleared before acting, so a new question raised by the follow-up is not wiped out.
    prompt.reset();
    if (auto* open = std::get_if<prompt::Open>(&taken))
        return save_all_and_continue(io::after_save::Open{open->path});
    if (auto* quit = std::get_if<prompt::Quit>(&taken))
        return save_all_and_continue(io::after_save::Exit{quit->kind});
    if (auto* close = std::get_if<prompt::Close>(&taken))
        return save_closing_and_continue(close->target);
    if (auto* sw = std::get_if<prompt::SwitchWorkspace>(&taken))
        return save_all_and_continue(io::after_save::SwitchWorkspace{sw->workspace});
    return save_all_and_continue(io::after_save::Stay{});
}

Task EditorApp::resolve_guard_with_discard() {
    if (!prompt)
        return Task::none();
    Prompt taken = std::move(*prompt);
    prompt.reset();
    if (auto* open = std::get_if<prompt::Open>(&taken)) {
        // The true marks the modified text as given up and travels inside the OpenInPane purpose.
        open_path_into_active(open->path, true);
        return Task::none();
    }
    if (auto* quit = std::get_if<prompt::Quit>(&taken))
        return exit_saving(quit->kind);
    if (auto* close = std::get_if<prompt::Close>(&taken))
        return perform_close(close->target);
    if (auto* sw = std::get_if<prompt::SwitchWorkspace>(&taken))
        leave_host_request(host_request::SwitchWorkspace{sw->workspace});
    else
        leave_host_request(host_request::NewWorkspace{});
    return Task::none();
}

namespace {

// The path of the focused document when an answer to the changed-on-disk question may act on it; a
// document without a file just forgets the question.
std::optional<std::pair<DocumentId, std::string>> changed_file_to_resolve(EditorApp& app) {
    // A locked document keeps its changed_on_disk flag, so the question stays open.
    if (app.tabs.empty() || app.active_is_host_tab() || app.document_write_locked(app.active_pane().document))
        return std::nullopt;
    DocumentState& doc = app.active_document_mut();
    if (!doc.path) {
        doc.changed_on_disk = false;
        return std::nullopt;
    }
    return std::pair{app.active_pane().document, *doc.path};
}

} // namespace

void EditorApp::resolve_external_reload() {
    if (auto target = changed_file_to_resolve(*this))
        queue_file_read(target->second, io::read_purpose::Reload{target->first});
}

// With unsaved edits the first press only asks, and a second one reloads. The id ties the question
// to one document: asked for 3, a press in 5 asks afresh and remembers 5.
void EditorApp::reload_by_key() {
    if (tabs.empty() || active_is_host_tab())
        return;
    DocumentId id = active_pane().document;
    if (active_document().is_modified() && reload_asked != id) {
        reload_asked = id;
        set_status(Status::attention("Reloading replaces your unsaved edits \u2014 press r or Enter again to reload"));
        return;
    }
    reload_asked.reset();
    resolve_external_reload();
}

// Asks only for the file's metadata; the text is not read, so the edits stay as they are.
void EditorApp::resolve_external_keep_mine() {
    if (auto target = changed_file_to_resolve(*this))
        queue_metadata(target->second, io::read_purpose::DiskFacts{target->first});
}

} // namespace editor::app
