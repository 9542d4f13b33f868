// Host pages in the tab strip, reference pages shown as documents, and the start page.

#include <editor/app/editor_app.hpp>

namespace editor::app {

// Manages tabs that show a host page instead of panes, using host_tabs to map a tab id to the
// page's key. Opening a key activates its existing tab or adds one, and closing goes through
// close_tab_at. An entry counts as an open tab only while the strip still knows its id, so lookups
// by key also ask tabs.index_of. Pages shown as documents take a separate path: they are installed
// like loaded files and then marked read-only.
Task EditorApp::open_or_activate_host_tab(const std::string& key, const std::string& title) {
    bool found = false;
    for (const auto& [id, host] : host_tabs)
        if (host == key)
            if (auto index = tabs.index_of(id)) {
                tabs.set_active(*index);
                found = true;
                break;
            }
    if (!found) {
        // The pane tree is empty and the focused pane is 0, so code that wants a document must
        // rule out host tabs first.
        auto id = tabs.push_in_group(EditorTab{ui::panel::PaneNode<EditorPane>::empty(), title, 0, true}, std::nullopt);
        host_tabs[id] = key;
    }
    drag.reset();
    pointer_down = false;
    tabs.set_active(tabs.active());
    save_config();
    return settle_strip();
}

Task EditorApp::complete_host_tab_close(const std::string& key) {
    std::optional<TabId> id;
    for (const auto& [tab, host] : host_tabs)
        if (host == key)
            id = tab;
    auto index = id ? tabs.index_of(*id) : std::nullopt;
    if (!index)
        return Task::none();
    Task closed = close_tab_at(*index);
    // close_tab_at can leave the tab standing, as when closing the last one turns into an exit, so
    // the key is forgotten only once the tab is gone.
    if (!tabs.index_of(*id))
        host_tabs.erase(*id);
    save_config();
    return Task::batch({std::move(closed), settle_strip()});
}

std::optional<std::string> EditorApp::active_host_tab() const {
    auto id = active_tab_id();
    if (!id)
        return std::nullopt;
    auto it = host_tabs.find(*id);
    return it == host_tabs.end() ? std::nullopt : std::optional(it->second);
}

bool EditorApp::host_tab_exists(const std::string& key) const {
    for (const auto& [id, host] : host_tabs)
        if (host == key && tabs.index_of(id))
            return true;
    return false;
}

DocumentId EditorApp::install_host_page(const std::string& key, const std::string& markdown) {
    DocumentId id = install_document(io::LoadedDocument{display_document(markdown), std::nullopt, std::nullopt,
                                                        io::load::Loaded{}, std::nullopt})
                        .first;
    mark_host_page(id, key);
    return id;
}

void EditorApp::mark_host_page(DocumentId id, const std::string& key) {
    auto it = documents.find(id);
    if (it == documents.end())
        return;
    it->second.read_only = true;
    it->second.page_name = key;
}

} // namespace editor::app
