// Deciding where a file appears and queueing its read.

#include <editor/app/editor_app.hpp>

#include <algorithm>
#include <limits>

namespace editor::app {

// Reads and writes draw from one series of numbers, as submit_write calls this too. At the maximum
// the counter stays put and does not wrap round to low numbers.
io::IoTicket EditorApp::take_ticket() {
    io::IoTicket ticket = next_ticket;
    if (next_ticket != std::numeric_limits<io::IoTicket>::max())
        ++next_ticket;
    return ticket;
}

// The ticket links the two halves: pending_reads keeps what the result is for, io_requests carries
// the operation out. Both must hold the same number, or an answer could not be matched to its
// purpose.
io::IoTicket EditorApp::queue_read(fs_agent::FsScope scope, fs_agent::ReadOp op, io::ReadPurpose purpose) {
    io::IoTicket ticket = take_ticket();
    pending_reads.insert_or_assign(ticket, std::move(purpose));
    io_requests.push_back(io::request::Read{std::move(op), ticket, scope});
    return ticket;
}

io::IoTicket EditorApp::queue_file_read(const std::string& path, io::ReadPurpose purpose) {
    return queue_read(default_scope, fs_agent::read_op::Read{{path}}, std::move(purpose));
}

io::IoTicket EditorApp::queue_metadata(const std::string& path, io::ReadPurpose purpose) {
    return queue_read(default_scope, fs_agent::read_op::Metadata{{path}}, std::move(purpose));
}

// A document counts as open when either its path or its canonical path matches. If a match cannot
// be focused the search goes on, so false means that no matching document could be brought
// forward.
bool EditorApp::focus_open_path(const std::string& path) {
    for (const auto& [id, doc] : documents) {
        bool matches =
            (doc.path && same_path(*doc.path, path)) || (doc.canonical_path && same_path(*doc.canonical_path, path));
        if (matches && focus_document(id))
            return true;
    }
    return false;
}

// Compares canonical paths only, and with exclude set passes over the document except. Unlike
// focus_open_path it stops at the first match, whether or not that one takes the focus.
bool EditorApp::focus_open_canonical_except(const std::string& path, bool exclude, DocumentId except) {
    for (const auto& [id, doc] : documents) {
        if (exclude && id == except)
            continue;
        if (doc.canonical_path && same_path(*doc.canonical_path, path))
            return focus_document(id);
    }
    return false;
}

// Keeps the newest path first, with no duplicates and at most ten entries. With ten entries a new
// path makes eleven and the oldest drops off; a path already listed is removed first, so the count
// stays at ten.
void EditorApp::record_recent(const std::string& path) {
    std::erase_if(recent_files, [&](const std::string& p) { return same_path(p, path); });
    recent_files.insert(recent_files.begin(), path);
    if (recent_files.size() > 10)
        recent_files.resize(10);
}

void EditorApp::open_path_into_active(const std::string& path, bool discard) {
    if (refuse_external_write(path))
        return;
    if (tabs.empty() || active_is_host_tab() || document_write_locked(active_pane().document)) {
        open_file_nailed(path);
        return;
    }
    if (focus_open_path(path))
        return;
    queue_file_read(path, io::read_purpose::OpenInPane{std::nullopt, path, active_pane().id, discard});
}

namespace {

enum class OpenKind { Nailed, Preview };

} // namespace

static void open_into_tab(EditorApp& app, const std::string& path, OpenKind kind) {
    if (app.refuse_external_write(path))
        return;
    // An open file gets no second tab. Nailed still pins its tab, while Preview leaves a pinned
    // one pinned.
    if (app.focus_open_path(path)) {
        if (kind == OpenKind::Nailed)
            app.active_tab_mut().nailed = true;
        return;
    }
    bool nailed = kind == OpenKind::Nailed;
    if (!app.tabs.empty() && app.tab_is_nailed(app.tabs.active()) && !app.is_welcome()) {
        // The tab must come first: its pending document becomes the active pane's document, and
        // the read is addressed to that id.
        app.create_tab(io::LoadedDocument::pending(path), "", nailed);
        DocumentId placeholder = app.active_pane().document;
        app.queue_file_read(path, io::read_purpose::LoadDocument{path, placeholder, false});
        return;
    }
    // Remembered by id because the call below can change the active tab and the tab positions. A
    // preview then unpins the tab that was active before, unless it is a host tab.
    std::optional<TabId> before = app.active_tab_id();
    app.open_path_into_active(path, false);
    if (kind == OpenKind::Nailed) {
        if (!app.tabs.empty())
            app.active_tab_mut().nailed = true;
    } else if (before) {
        if (auto index = app.tabs.index_of(*before); index && !app.host_tabs.contains(*before))
            app.tabs.entries_mut()[*index].item.nailed = false;
    }
}

void EditorApp::open_file_nailed(const std::string& path) {
    open_into_tab(*this, path, OpenKind::Nailed);
}

void EditorApp::open_file_preview(const std::string& path) {
    open_into_tab(*this, path, OpenKind::Preview);
}

void EditorApp::open_file_in_new_tab(const std::string& path) {
    if (refuse_external_write(path) || focus_open_path(path))
        return;
    create_tab(io::LoadedDocument::pending(path), "", true);
    queue_file_read(path, io::read_purpose::LoadDocument{path, active_pane().document, false});
}

void EditorApp::open_file_at(const std::string& path, std::size_t line, std::size_t column) {
    if (refuse_external_write(path))
        return;
    if (focus_open_path(path)) {
        goto_position(line, column);
        return;
    }
    if (tabs.empty() || active_is_host_tab() || (tab_is_nailed(tabs.active()) && !is_welcome())) {
        open_file_in_new_tab_at(path, line, column);
        return;
    }
    // The file may be on its way into this pane already (the project's entry file at start-up): a second
    // read could land after the first and both would race for the caret, so the jump joins the first.
    const PaneId pane = active_pane().id;
    for (auto& [ticket, purpose] : pending_reads)
        if (auto* open = std::get_if<io::read_purpose::OpenInPane>(&purpose);
            open && open->pane == pane && same_path(open->path, path)) {
            // A later jump overwrites the position stored by an earlier one, so the last request
            // wins when the read completes.
            open->at = io::LineColumn{line, column};
            return;
        }
    queue_file_read(path, io::read_purpose::OpenInPane{io::LineColumn{line, column}, path, pane, false});
}

void EditorApp::open_file_in_new_tab_at(const std::string& path, std::size_t line, std::size_t column) {
    if (refuse_external_write(path))
        return;
    if (focus_open_path(path)) {
        goto_position(line, column);
        return;
    }
    PaneId pane = create_tab(io::LoadedDocument::pending(path), "", true);
    queue_file_read(path, io::read_purpose::OpenInPane{io::LineColumn{line, column}, path, pane, false});
}

void EditorApp::open_guarded(const std::string& path) {
    if (refuse_external_write(path))
        return;
    if (tabs.empty() || active_is_host_tab() || document_write_locked(active_pane().document)) {
        open_file_nailed(path);
        return;
    }
    const EditorPane& pane = active_pane();
    // Asks only if opening here would take modified text out of its last pane. The question waits
    // in prompt, and resolve_guard_with_save or resolve_guard_with_discard picks the path up from
    // there.
    if (active_document().is_modified() && !shown_elsewhere(pane.document, pane.id)) {
        prompt = prompt::Open{path};
        return;
    }
    open_path_into_active(path, false);
}

namespace {

// Outside the visual modes anchor and caret coincide, giving an empty selection. From Visual
// upwards the anchor stays, cut to the buffer's length: 120 in a text of 100 characters becomes
// 100. The comparison relies on the order of VimMode's values.
void move_caret_to(EditorPane& pane, const text::TextBuffer& buffer, text::CharOffset caret) {
    bool visual = pane.vim_mode >= VimMode::Visual;
    text::CharOffset anchor = visual ? std::min(pane.selection.anchor, text::CharOffset(buffer.len_chars())) : caret;
    if (auto selection = buffer.selection(anchor, caret))
        pane.selection = *selection;
}

} // namespace

void EditorApp::goto_line(std::size_t line) {
    if (tabs.empty() || active_is_host_tab())
        return;
    EditorPane& pane = active_pane_mut();
    if (markdown_panes.contains(pane.id))
        return; // scrolling a rendered page is the view's operation
    goto_position(line, 1);
}

void EditorApp::goto_position(std::size_t line, std::size_t column) {
    if (tabs.empty() || active_is_host_tab())
        return;
    DocumentState& doc = active_document_mut();
    text::TextDocument* text = doc.text();
    EditorPane& pane = active_pane_mut();
    if (doc.is_loading()) {
        // Still being read: the place is taken once the text arrives, so the jump is not lost.
        pending_positions[pane.document].push_back(PendingPosition{pane.id, 0, 0, io::LineColumn{line, column}});
        return;
    }
    if (!text)
        return;
    place_caret_at_line(pane, text->buffer(), line, column);
}

void place_caret_at_line(EditorPane& pane, const text::TextBuffer& buffer, std::size_t line, std::size_t column) {
    std::size_t last = buffer.len_lines() - 1;
    std::size_t target = std::min(std::max<std::size_t>(line, 1) - 1, last);
    std::size_t col = std::max<std::size_t>(column, 1) - 1;
    auto offset = buffer.offset_at(text::LineNo(target), col);
    if (!offset)
        offset = buffer.offset_at(text::LineNo(target), 0);
    if (!offset)
        return;
    move_caret_to(pane, buffer, *offset);
    // Scrolls only when the target is outside the view, and then puts it near the middle: index
    // 100 with 40 lines visible gives 80. Index 10 gives 0, as 10 - 20 would wrap round in
    // unsigned arithmetic.
    if (target < pane.scroll_line || target >= pane.scroll_line + pane.visible_lines)
        pane.scroll_line = target >= pane.visible_lines / 2 ? target - pane.visible_lines / 2 : 0;
}

} // namespace editor::app
