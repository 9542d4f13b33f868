// Rebuilding tabs and panes from a saved session. Panes come back at once; files are read in the
// background and their caret and scroll are applied when the text arrives.

#include <editor/app/editor_app.hpp>
#include <editor/settings/session.hpp>

#include <core/fatal.hpp>

#include <cmath>
#include <map>

namespace editor::app {

namespace {

// Turns the pane trees and tabs of a saved session back into live ones and then swaps the finished
// strip in for the old one. A recursive walk rebuilds each tree, installing documents in the app
// as it goes and sharing one document between leaves with the same path, even across tabs. Rebuilt
// tabs are first gathered in a list, because a saved tab can turn out to have nothing to show; the
// strip, its groups and its active tab are then made from that list. The old panes are cleared
// away last.
struct Restorer {
    EditorApp& app;
    const std::function<std::optional<std::string>(const std::string&)>& pages;
    std::map<std::string, DocumentId> by_path;
    std::optional<PaneId> focus;

    std::optional<ui::panel::PaneNode<EditorPane>> rebuild(const config::PaneConfig& saved) {
        if (const auto* split = saved.as_split()) {
            auto first = rebuild(*split->first);
            auto second = rebuild(*split->second);
            // A split needs both halves. If one is dropped, the other takes the place of the whole
            // split, so a host leaf beside a.txt comes back as a single pane with a.txt.
            if (first && second)
                return ui::panel::PaneNode<EditorPane>(split->axis, std::move(*first), std::move(*second));
            return first ? std::move(first) : std::move(second);
        }
        const config::EditorLeaf& leaf = *saved.as_leaf();
        // Host pages come back only as a whole tab, which the caller handles before calling this;
        // inside a split the leaf is dropped.
        if (leaf.host)
            return std::nullopt;
        DocumentId document = 0;
        bool page = false;
        if (leaf.path) {
            auto known = by_path.find(*leaf.path);
            if (known != by_path.end()) {
                document = known->second;
            } else {
                // The document is installed empty and pending so that the pane has an id to point
                // at now; the queued read carries the same id and fills it later.
                document = app.install_document(io::LoadedDocument::pending(*leaf.path)).first;
                app.queue_file_read(*leaf.path, io::read_purpose::LoadDocument{*leaf.path, document, true});
                by_path.emplace(*leaf.path, document);
            }
        } else if (leaf.doc) {
            auto text = pages(*leaf.doc);
            if (!text)
                return std::nullopt;
            document = app.install_host_page(*leaf.doc, *text);
            page = true;
        } else {
            document = app.install_document(io::LoadedDocument{text::TextDocument(), std::nullopt, std::nullopt,
                                                               io::load::Loaded{}, std::nullopt})
                           .first;
        }
        PaneId id = app.next_pane_id++;
        EditorPane pane;
        pane.id = id;
        pane.document = document;
        pane.scroll_line = leaf.scroll;
        pane.folds.assign(leaf.folds.begin(), leaf.folds.end());
        pane.fold_state.restore(pane.folds);
        // Every pane on the file adds its own entry, because two panes on one document can have
        // different carets.
        if (leaf.path)
            app.pending_positions[document].push_back(PendingPosition{id, leaf.caret, leaf.scroll});
        if (const auto* text = app.documents.at(document).text(); text && !app.documents.at(document).is_loading()) {
            const auto& buffer = text->buffer();
            // The text may be shorter than when the caret was saved: caret 500 in a page of 120
            // characters becomes 120.
            text::CharOffset caret(std::min<std::size_t>(leaf.caret, buffer.len_chars()));
            pane.selection = buffer.selection(caret, caret).value_or(text::Selection{});
        }
        if (page) {
            app.markdown_panes.insert(id);
            if (leaf.doc_scroll && std::isfinite(*leaf.doc_scroll) && *leaf.doc_scroll > 0)
                app.markdown_scroll[id] = *leaf.doc_scroll;
        }
        if (leaf.focused)
            focus = id;
        return ui::panel::PaneNode<EditorPane>(std::move(pane), id);
    }
};

// A rebuilt tab with the saved facts that can be applied only once the strip has given it an id.
// The group number is the saved one and serves only for matching.
struct KeptTab {
    EditorTab tab;
    std::optional<std::string> host;
    std::optional<std::uint64_t> group;
    std::optional<std::uint64_t> color;
};

} // namespace

// If no saved tab can be rebuilt, the current tabs stay as they are.
void EditorApp::restore_session_with_hosts(const config::EditorSession& session,
                                           const std::function<std::optional<std::string>(const std::string&)>& pages,
                                           const std::function<bool(const std::string&)>& host_allowed) {
    if (session.tabs.empty())
        return;
    Restorer restorer{*this, pages, {}, {}};
    std::vector<KeptTab> kept;
    std::set<std::string> hosts_seen;
    std::size_t activate = 0;
    for (std::size_t i = 0; i < session.tabs.size(); ++i) {
        const config::TabConfig& saved = session.tabs[i];
        const auto* leaf = saved.panes.as_leaf();
        if (leaf && leaf->host) {
            if (!host_allowed(*leaf->host) || !hosts_seen.insert(*leaf->host).second)
                continue;
            kept.push_back(KeptTab{EditorTab{ui::panel::PaneNode<EditorPane>::empty(), saved.title, 0, true},
                                   leaf->host, saved.group_id, saved.color_slot});
        } else {
            // Focus belongs to one tab, while the known paths must last for the whole session.
            restorer.focus.reset();
            auto tree = restorer.rebuild(saved.panes);
            if (!tree)
                continue;
            std::vector<PaneId> leaves;
            // The leaves are listed before the tree is moved into the tab. A rebuilt tree has at
            // least one, so the first can stand in when no leaf was saved as focused.
            tree->leaf_ids(leaves);
            PaneId focused = restorer.focus.value_or(leaves.front());
            kept.push_back(KeptTab{EditorTab{std::move(*tree), saved.title, focused, true}, std::nullopt,
                                   saved.group_id, saved.color_slot});
        }
        // Ends on the last kept tab at or before the saved active one. With active tab 2 and tab 1
        // dropped, tabs 0 and 2 sit at 0 and 1, and 1 is chosen.
        if (i <= session.active_tab)
            activate = kept.size() - 1;
    }
    if (kept.empty()) {
        prune_dead_io();
        return;
    }
    Strip strip;
    tab_colors.clear();
    host_tabs.clear();
    // Runs parallel to the kept list: the group step below finds a tab's strip id by its index
    // there.
    std::vector<ui::tabs::EntryId> ids;
    for (KeptTab& tab : kept) {
        auto id = strip.push_in_group(std::move(tab.tab), std::nullopt);
        ids.push_back(id);
        if (tab.host)
            host_tabs[id] = *tab.host;
        if (tab.color)
            tab_colors[id] = *tab.color;
    }
    // Groups get fresh ids from the strip, so ids it hands out later never meet a restored one.
    std::set<std::uint64_t> groups_seen;
    for (const auto& saved : session.groups) {
        if (!groups_seen.insert(saved.id).second)
            continue;
        std::vector<ui::tabs::EntryId> members;
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (kept[k].group == saved.id)
                members.push_back(ids[k]);
        if (members.empty())
            continue;
        auto made = strip.create_group(members);
        if (!made)
            continue;
        ui::tabs::Group* group = strip.group_mut(*made);
        group->name = saved.name;
        group->color_slot = saved.color_slot;
        group->collapsed = saved.collapsed;
        group->host_flag = false;
    }
    auto active_id = ids[std::min(activate, ids.size() - 1)];
    // Looked up by id, so the choice holds even if grouping has changed the order.
    strip.set_active(*strip.index_of(active_id));
    // The panes of the old strip go with it; their documents are dropped when nothing shows them.
    Strip old = std::move(tabs);
    tabs = std::move(strip);
    for (const auto& entry : old.entries())
        for (PaneId pane : entry.item.pane_ids()) {
            start_page_panes.erase(pane);
            markdown_panes.erase(pane);
            markdown_scroll.erase(pane);
            drop_if_orphaned(entry.item.panes.find(pane)->document);
        }
    prune_dead_io();
}

// Turns CRLF and a lone CR into one LF each, so "a\r\nb\rc" becomes "a\nb\nc".
text::TextDocument display_document(std::string_view text) {
    std::string normalised;
    normalised.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalised.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normalised.push_back(text[i]);
        }
    }
    auto document = text::TextDocument::from_text(normalised);
    if (!document)
        core::fatal("line endings were normalised, the only thing TextDocument refuses");
    return std::move(*document);
}

} // namespace editor::app
