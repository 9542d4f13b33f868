/*
 * Holds the editor's shared lookups and its document bookkeeping. Tabs own trees of panes, and
 * panes name documents by id in one map, so several panes can show the same document. The active
 * accessors walk from tab to focused pane to document and call core::fatal when a link is missing,
 * so code that may run without tabs has to check for that first. Documents are dropped once no
 * pane shows them and no write is pending. Requests to the host collect in queues that the take
 * functions empty.
 */
#include <editor/app/editor_app.hpp>
#include <editor/settings/preferences.hpp>

#include <core/fatal.hpp>
#include <core/path_components.hpp>
#include <core/theme/measure_cell.hpp>
#include <core/theme/themes.hpp>

#include <gui/embedded_fonts.hpp>

#include <algorithm>

namespace editor::app {

bool same_path(const std::string& a, const std::string& b) {
    // Equal strings skip the split; otherwise two spellings match when their components do.
    return a == b || core::path_components(a) == core::path_components(b);
}

bool path_under(const std::string& path, const std::string& folder) {
    auto inner = core::path_components(path);
    auto outer = core::path_components(folder);
    // Whole components are compared, so "/a/bc" is not under "/a/b". A path counts as being under
    // itself.
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

EditorApp EditorApp::with_document(text::TextDocument document, std::optional<std::string> path) {
    return with_document(std::move(document), std::move(path), core::theme::available("tamlore-editor"));
}

EditorApp EditorApp::with_document(text::TextDocument document, std::optional<std::string> path,
                                   std::vector<std::string> theme_names) {
    EditorApp app;
    // The selection is taken from the buffer here because the document is moved away further down.
    auto selection = document.buffer().selection(text::CharOffset(0), text::CharOffset(0));
    if (!selection)
        core::fatal("initial selection");
    app.theme = core::theme::Theme::neon_retro();
    app.theme_names = std::move(theme_names);
    app.cell_size = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), app.font_size);
    app.registers = text::Registers();
    app.syntax_service = std::make_unique<text::context::SyntaxService>();

    io::LoadedDocument loaded{std::move(document), std::move(path), std::nullopt, io::load::Loaded{}, std::nullopt};
    // Document 1 and pane 1 are tied together by hand: the id given here must match pane.document,
    // and the pane id must match the tab's focused pane.
    app.documents.emplace(1, DocumentState::loaded(std::move(loaded), app.syntax_rules));
    EditorPane pane;
    pane.id = 1;
    pane.document = 1;
    pane.selection = *selection;
    app.tabs.push_in_group(EditorTab{ui::panel::PaneNode<EditorPane>(std::move(pane), 1), "", 1, true}, std::nullopt);
    return app;
}

const EditorTab& EditorApp::active_tab() const {
    if (tabs.active() >= tabs.size())
        core::fatal("active tab");
    return tabs.entries()[tabs.active()].item;
}

EditorTab& EditorApp::active_tab_mut() {
    // The cast is valid because this object is not const here; the const version does the lookup
    // and its checks.
    return const_cast<EditorTab&>(std::as_const(*this).active_tab());
}

std::optional<TabId> EditorApp::active_tab_id() const {
    return tabs.active_entry_id();
}

const Status* EditorApp::shown_status() const {
    // A status tied to a tab shows just while that tab is in front; one without a tab shows in
    // front of any tab.
    if (!status || (status_tab && status_tab != active_tab_id()))
        return nullptr;
    return &*status;
}

bool EditorApp::active_is_host_tab() const {
    auto id = active_tab_id();
    return id && host_tabs.contains(*id);
}

const EditorPane& EditorApp::active_pane() const {
    const EditorTab& tab = active_tab();
    const EditorPane* pane = tab.panes.find(tab.focused);
    if (!pane)
        core::fatal("focused pane");
    return *pane;
}

EditorPane& EditorApp::active_pane_mut() {
    return const_cast<EditorPane&>(std::as_const(*this).active_pane());
}

const DocumentState& EditorApp::active_document() const {
    auto it = documents.find(active_pane().document);
    if (it == documents.end())
        core::fatal("document");
    return it->second;
}

DocumentState& EditorApp::active_document_mut() {
    return const_cast<DocumentState&>(std::as_const(*this).active_document());
}

std::optional<std::string> EditorApp::active_file_path() const {
    if (tabs.empty() || active_is_host_tab())
        return std::nullopt;
    return active_document().path;
}

bool EditorApp::is_welcome() const {
    if (tabs.empty() || active_is_host_tab())
        return false;
    const EditorTab& tab = active_tab();
    if (!tab.panes.is_leaf())
        return false;
    const EditorPane& pane = active_pane();
    // A sole tab can qualify by being empty, but among several tabs the pane must also be
    // registered as a start page. Otherwise each new empty tab would pass for the welcome page.
    if (tabs.size() != 1 && !start_page_panes.contains(pane.id))
        return false;
    const DocumentState& doc = active_document();
    const text::TextDocument* text = doc.text();
    return !doc.path && text && text->buffer().len_chars() == 0 && !doc.is_modified();
}

bool EditorApp::has_open_document() const {
    return !tabs.empty() && !active_is_host_tab() && !is_welcome();
}

std::vector<std::pair<DocumentId, text::Revision>> EditorApp::unsaved_changes() const {
    std::vector<std::pair<DocumentId, text::Revision>> out;
    // A document whose pane has closed still counts while its write is pending, because that write
    // may yet fail and leave the edits unsaved.
    std::set<DocumentId> saving;
    for (const auto& [ticket, purpose] : pending_writes)
        saving.insert(purpose.document);
    for (const auto& [id, doc] : documents)
        if (doc.is_modified() && (is_shown(id) || saving.contains(id)))
            out.emplace_back(id, doc.revision());
    return out; // the map keeps ids ascending
}

bool EditorApp::has_unsaved_changes() const {
    return !unsaved_changes().empty();
}

bool EditorApp::is_shown(DocumentId id) const {
    // Pane id 0 stands for no exception, so no real pane may use it.
    return shown_elsewhere(id, 0);
}

bool EditorApp::shown_elsewhere(DocumentId id, PaneId except) const {
    for (const auto& entry : tabs.entries()) {
        std::vector<PaneId> ids;
        entry.item.panes.leaf_ids(ids);
        for (PaneId pane : ids)
            if (pane != except && entry.item.panes.find(pane)->document == id)
                return true;
    }
    return false;
}

const EditorPane* EditorApp::find_pane(PaneId id) const {
    for (const auto& entry : tabs.entries())
        if (const EditorPane* pane = entry.item.panes.find(id))
            return pane;
    return nullptr;
}

EditorPane* EditorApp::find_pane_mut(PaneId id) {
    return const_cast<EditorPane*>(std::as_const(*this).find_pane(id));
}

std::optional<std::size_t> EditorApp::tab_index_of_pane(PaneId id) const {
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs.entries()[i].item.panes.find(id))
            return i;
    return std::nullopt;
}

std::vector<DocumentId> EditorApp::documents_of_tab(std::size_t index) const {
    // A document shown in two panes of the tab appears twice in the result.
    std::vector<DocumentId> ids;
    if (index >= tabs.size())
        return ids;
    const EditorTab& tab = tabs.entries()[index].item;
    for (PaneId pane : tab.pane_ids())
        ids.push_back(tab.panes.find(pane)->document);
    return ids;
}

std::pair<DocumentId, text::Selection> EditorApp::install_document(io::LoadedDocument document) {
    text::Selection selection{};
    // The selection has to be read before the document is moved into the map. Content that is not
    // text keeps the default selection.
    if (auto* text = std::get_if<text::TextDocument>(&document.content))
        selection = text->buffer().selection(text::CharOffset(0), text::CharOffset(0)).value_or(text::Selection{});
    DocumentId id = next_document_id++;
    documents.emplace(id, DocumentState::loaded(std::move(document), syntax_rules));
    return {id, selection};
}

void EditorApp::replace_document(DocumentId id, io::LoadedDocument document) {
    text::Selection selection{};
    if (auto* text = std::get_if<text::TextDocument>(&document.content))
        selection = text->buffer().selection(text::CharOffset(0), text::CharOffset(0)).value_or(text::Selection{});
    // The whole state is replaced, so the saved revision and the disk flags start afresh along
    // with the content.
    documents.insert_or_assign(id, DocumentState::loaded(std::move(document), syntax_rules));
    for (auto& entry : tabs.entries_mut())
        entry.item.panes.for_each_mut([&](EditorPane& pane) {
            // Carets, scroll places and folds refer to the old content and could lie outside the
            // new one, so each pane showing this document is reset.
            if (pane.document != id)
                return;
            pane.selection = selection;
            pane.byte_caret = 0;
            pane.scroll_line = 0;
            pane.scroll_x = 0;
            pane.wrap_row = 0;
            pane.vim_mode = VimMode::Normal;
            pane.folds.clear();
        });
}

void EditorApp::drop_if_orphaned(DocumentId id) {
    // Two things keep a document alive: a pane showing it, and a pending write, whose completion
    // still needs the state. The write's completion calls this again, so a document closed during
    // a save goes then.
    if (is_shown(id))
        return;
    for (const auto& [ticket, purpose] : pending_writes)
        if (purpose.document == id)
            return;
    documents.erase(id);
    pending_positions.erase(id);
    locked_documents.erase(id);
}

void EditorApp::save_config() {
    config::save_config(*this);
}

std::vector<HostRequest> EditorApp::take_host_requests() {
    std::vector<HostRequest> out(std::make_move_iterator(host_requests.begin()),
                                 std::make_move_iterator(host_requests.end()));
    // Moving the elements out leaves emptied requests in the container, so it still has to be
    // cleared.
    host_requests.clear();
    return out;
}

std::vector<io::HostIoRequest> EditorApp::take_io_requests() {
    std::vector<io::HostIoRequest> out = std::move(io_requests);
    // A moved-from vector has no guaranteed content; clearing makes the queue surely empty.
    io_requests.clear();
    return out;
}

} // namespace editor::app
