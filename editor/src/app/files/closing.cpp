// Closing tabs and panes, asking first when unsaved edits would be abandoned, and ending the editor.

#include <editor/app/editor_app.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace editor::app {

// Kind 0 targets a tab and kind 1 a pane. A host tab is not closed here: the host gets a request
// instead, and true tells the caller to stop.
bool EditorApp::defer_host_close(CloseTarget target) {
    if (target.kind != 0)
        return false;
    auto it = host_tabs.find(target.id);
    if (it == host_tabs.end())
        return false;
    leave_host_request(host_request::CloseHostTab{it->second});
    return true;
}

// Finds the documents that would lose their last pane. If panes 1 and 2 both show document 5,
// closing pane 1 abandons nothing, while closing the tab that holds both abandons 5 once.
std::vector<DocumentId> EditorApp::abandoned_documents(CloseTarget target) const {
    std::vector<DocumentId> closing;
    std::vector<DocumentId> kept;
    for (const auto& entry : tabs.entries()) {
        bool whole_tab = target.kind == 0 && entry.id == target.id;
        for (PaneId pane : entry.item.pane_ids()) {
            DocumentId doc = entry.item.panes.find(pane)->document;
            bool closes = whole_tab || (target.kind == 1 && pane == target.id);
            (closes ? closing : kept).push_back(doc);
        }
    }
    std::vector<DocumentId> out;
    // The kept list spans all tabs, so a document also open in another tab is left out.
    for (DocumentId id : closing)
        if (std::ranges::find(kept, id) == kept.end() && std::ranges::find(out, id) == out.end())
            out.push_back(id);
    return out;
}

std::vector<DocumentId> EditorApp::dirty_abandoned(CloseTarget target) const {
    std::vector<DocumentId> out;
    for (DocumentId id : abandoned_documents(target))
        if (auto it = documents.find(id); it != documents.end() && it->second.is_modified())
            out.push_back(id);
    return out;
}

std::string EditorApp::close_prompt(CloseTarget target) const {
    auto dirty = dirty_abandoned(target);
    if (dirty.size() == 1)
        return fmt::format("Save changes to {} before closing it?", documents.at(dirty.front()).display_name());
    if (dirty.size() > 1)
        return fmt::format("Save changes to {} files before closing this tab?", dirty.size());
    return "Save changes before closing?";
}

Task EditorApp::request_close(CloseTarget target) {
    if (defer_host_close(target))
        return Task::none();
    if (tabs.size() == 1 && !keep_last_tab) {
        const auto& only = tabs.entries()[0];
        auto leaves = only.item.pane_ids();
        // Closing the sole pane of the sole tab amounts to closing the tab, so both kinds of
        // target lead to ending the editor.
        bool whole = (target.kind == 0 && only.id == target.id) ||
                     (target.kind == 1 && leaves.size() == 1 && leaves.front() == target.id);
        if (whole) {
            // This asks about all unsaved documents, including ones no longer shown whose write is
            // still pending.
            if (!has_unsaved_changes())
                return exit_saving(false);
            prompt = prompt::Quit{false};
            return Task::none();
        }
    }
    if (dirty_abandoned(target).empty())
        return perform_close(target);
    prompt = prompt::Close{target};
    return Task::none();
}

Task EditorApp::save_closing_and_continue(CloseTarget target) {
    auto dirty = dirty_abandoned(target);
    if (dirty.empty())
        return perform_close(target);
    // request_save is given no document id, so the document to save is brought into focus first.
    // The close travels along as the step to take after the save.
    if (!focus_document(dirty.front()))
        return Task::none();
    return request_save(io::after_save::Close{target});
}

Task EditorApp::perform_close(CloseTarget target) {
    if (defer_host_close(target))
        return Task::none();
    // The list must be made while the panes still exist; after the close the target can no longer
    // be found in the tabs.
    auto abandoned = abandoned_documents(target);
    Task task = Task::none();
    if (target.kind == 0) {
        if (auto index = tabs.index_of(target.id))
            task = close_tab_at(*index);
    } else if (auto index = tab_index_of_pane(static_cast<PaneId>(target.id))) {
        EditorTab& tab = tabs.entries_mut()[*index].item;
        auto outcome = tab.panes.close_leaf(static_cast<PaneId>(target.id));
        // A tree cannot lose its root leaf, so closing a tab's last pane closes the tab.
        if (std::holds_alternative<ui::panel::LeafIsRoot>(outcome)) {
            task = close_tab_at(*index);
        } else if (auto* closed = std::get_if<ui::panel::ClosedLeaf>(&outcome)) {
            // Focus must move to a surviving pane, because active_pane calls core::fatal when the
            // focused id is not in the tree.
            tab.focused = closed->focus;
            start_page_panes.erase(static_cast<PaneId>(target.id));
            markdown_panes.erase(static_cast<PaneId>(target.id));
            markdown_scroll.erase(static_cast<PaneId>(target.id));
        }
    }
    // Orphans can be judged just now, since the check looks for panes that still show the
    // document.
    for (DocumentId id : abandoned)
        drop_if_orphaned(id);
    return task;
}

Task EditorApp::exit_saving(bool quit) {
    if (refuse_while_saving("closing"))
        return Task::none();
    // The settings are written before either way out, as nothing here runs after the exit.
    save_config();
    if (host_owns_quit) {
        if (quit)
            leave_host_request(host_request::Quit{});
        else
            leave_host_request(host_request::CloseWindow{});
        return Task::none();
    }
    return Task(gui::exit());
}

} // namespace editor::app
