/*
 * Turns the open tabs into an EditorSession without changing the editor. capture_session walks the
 * tabs in order, skips those with nothing to keep, and adds title, group and colour to the rest.
 * serialize handles the panes of one tab by recursion, and closes the gap when a side of a split
 * can't be kept. As tabs may be skipped, positions in the session are counted over the saved tabs,
 * not the open ones.
 */
#include <editor/settings/session.hpp>

#include <editor/app/editor_app.hpp>

#include <core/utf8.hpp>

#include <algorithm>

namespace core::json {

const Record<editor::config::EditorLeaf>& Schema<editor::config::EditorLeaf>::record() {
    using L = editor::config::EditorLeaf;
    static const Record<L> r{"EditorLeaf",
                             {
                                 optional("path", &L::path),
                                 optional("doc", &L::doc, Write::UnlessEmpty),
                                 optional("host", &L::host, Write::UnlessEmpty),
                                 optional("caret", &L::caret),
                                 optional("scroll", &L::scroll),
                                 optional("doc_scroll", &L::doc_scroll, Write::UnlessEmpty),
                                 optional("focused", &L::focused),
                                 optional("folds", &L::folds, Write::UnlessEmpty),
                             }};
    return r;
}

const Record<editor::config::EditorSession>& Schema<editor::config::EditorSession>::record() {
    using S = editor::config::EditorSession;
    static const Record<S> r{"EditorSession",
                             {
                                 optional("tabs", &S::tabs),
                                 optional("active_tab", &S::active_tab),
                                 optional("groups", &S::groups, Write::UnlessEmpty),
                             }};
    return r;
}

} // namespace core::json

namespace editor::config {

namespace {

using app::EditorApp;
using app::EditorPane;
using app::PaneId;

// Gives nullopt when nothing in the subtree can be kept, which makes capture_session drop the
// whole tab.
std::optional<PaneConfig> serialize(const EditorApp& editor, const ui::panel::PaneNode<EditorPane>& node,
                                    PaneId focused) {
    if (const auto* split = node.split()) {
        auto first = serialize(editor, *split->first, focused);
        auto second = serialize(editor, *split->second, focused);
        if (first && second)
            return PaneConfig::split(split->axis, std::move(*first), std::move(*second));
        // With one side gone, the other takes the place of the split. If both are gone, second is
        // empty and so is the result.
        return first ? std::move(first) : std::move(second);
    }
    const auto* leaf = node.leaf();
    if (!leaf)
        return PaneConfig::leaf(EditorLeaf{});
    const EditorPane& pane = leaf->pane;
    EditorLeaf saved;
    auto doc = editor.documents.find(pane.document);
    bool found = doc != editor.documents.end();
    if (found && doc->second.path) {
        saved.path = core::utf8::to_lossy(*doc->second.path);
        saved.doc = doc->second.page_name;
    } else {
        // A comparison pane without a file path is dropped. Other panes without a path are kept as
        // a leaf that has no path.
        if (pane.compare_role)
            return std::nullopt;
        if (found)
            saved.doc = doc->second.page_name;
    }
    saved.caret = pane.caret().value;
    saved.scroll = pane.scroll_line;
    // A position still waiting for this pane replaces the caret and scroll taken from it above, so
    // a session captured before it is applied doesn't lose it. If several match, the last one
    // counts.
    if (auto waiting = editor.pending_positions.find(pane.document); waiting != editor.pending_positions.end())
        for (const auto& position : waiting->second)
            if (position.pane == leaf->id) {
                saved.caret = position.caret;
                saved.scroll = position.scroll;
            }
    if (editor.markdown_panes.contains(leaf->id)) {
        auto scroll = editor.markdown_scroll.find(leaf->id);
        // Written as 0 when no scroll is recorded, so each markdown pane has a doc_scroll and
        // other panes have none.
        saved.doc_scroll = scroll == editor.markdown_scroll.end() ? 0.0f : scroll->second;
    }
    saved.folds.assign(pane.folds.begin(), pane.folds.end());
    saved.focused = leaf->id == focused;
    return PaneConfig::leaf(std::move(saved));
}

// A start page tab that is still the start page: untouched, over its empty buffer.
bool shows_start_page(const EditorApp& editor, const app::EditorTab& tab) {
    // A split tab never counts as a start page, even if its focused pane is one.
    if (!tab.panes.is_leaf() || !editor.start_page_panes.contains(tab.focused))
        return false;
    const auto* pane = tab.panes.find(tab.focused);
    // A missing pane gives end() as well, so the one test below covers both a missing pane and a
    // missing document.
    auto doc = pane ? editor.documents.find(pane->document) : editor.documents.end();
    if (doc == editor.documents.end())
        return false;
    const auto* text = doc->second.text();
    return !doc->second.path && text && text->buffer().len_chars() == 0 && !doc->second.is_modified();
}

} // namespace

EditorSession capture_session(const EditorApp& editor) {
    EditorSession session;
    const auto& entries = editor.tabs.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Beside other tabs the start page is left out: restored, it would be an empty buffer under its title. Alone
        // it is kept, and the editor shows it again.
        if (entries.size() > 1 && shows_start_page(editor, entry.item))
            continue;
        TabConfig tab;
        // A group id that no longer names a group is left out.
        if (entry.group && editor.tabs.group(*entry.group))
            tab.group_id = entry.group;
        // A host tab is saved by its host value alone; its panes are not serialized.
        if (auto host = editor.host_tabs.find(entry.id); host != editor.host_tabs.end()) {
            EditorLeaf leaf;
            leaf.host = host->second;
            tab.panes = PaneConfig::leaf(std::move(leaf));
        } else {
            auto panes = serialize(editor, entry.item.panes, entry.item.focused);
            if (!panes)
                continue;
            tab.panes = std::move(*panes);
        }
        // Needed when a split shrank to one leaf because its focused side was dropped: the pane
        // left over would otherwise be saved without focus. Host leaves get their focus here too.
        if (auto* leaf = std::get_if<EditorLeaf>(&tab.panes.node))
            leaf->focused = true;
        bool comparing = false;
        for (PaneId id : entry.item.pane_ids())
            comparing = comparing || entry.item.panes.find(id)->compare_role.has_value();
        // A tab with any comparison pane is saved without its title.
        tab.title = comparing ? std::string() : entry.item.title;
        if (auto slot = editor.tab_colors.find(entry.id); slot != editor.tab_colors.end())
            tab.color_slot = slot->second;
        // Must run before the push_back, while size() is still this tab's index. With tabs A, B,
        // C, where B is skipped and C is active, A sets 0 and C sets 1. If B is the active one,
        // the value stays at 0, the nearest saved tab before it.
        if (i <= editor.tabs.active())
            session.active_tab = session.tabs.size();
        session.tabs.push_back(std::move(tab));
    }
    for (const auto& group : editor.tabs.groups())
        session.groups.push_back(core::config::GroupConfig::from_group(group));
    return session;
}

} // namespace editor::config
