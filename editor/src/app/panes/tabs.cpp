// Making, replacing, focusing, closing, grouping, colouring and renaming tabs.

#include <editor/app/editor_app.hpp>
#include <editor/render/pane_tree.hpp>
#include <editor/settings/preferences.hpp>

#include <ui/reveal.hpp>
#include <ui/tabs/drop.hpp>

#include <algorithm>

namespace editor::app {

namespace {

// Creates, replaces, closes and arranges tabs together with the state kept beside them. Content
// enters by install_document and is then wrapped in a pane, either in a new tab or in place of an
// existing pane. Markdown, start page, colour and host records are keyed by pane or tab id outside
// the strip, so closing or replacing has to clear them too. Colour and rename actions hold ids and
// check that the target still exists, since it may have closed meanwhile. settle_strip follows up
// once the active tab has changed.
EditorPane fresh_pane(PaneId id, DocumentId document, text::Selection selection) {
    EditorPane pane;
    pane.id = id;
    pane.document = document;
    pane.selection = selection;
    return pane;
}

// Strips a fixed set of ASCII whitespace, whatever the locale. A name of spaces only becomes
// empty, which commit_rename treats as nothing to do.
std::string trimmed_name(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

// The one pane id serves as the pane's own id, its leaf in the tree and the tab's focus. Visible
// lines are recomputed after the push, when the new pane is part of the strip.
PaneId EditorApp::create_tab(io::LoadedDocument document, std::string title, bool nailed) {
    auto [id, selection] = install_document(std::move(document));
    PaneId pane = next_pane_id++;
    tabs.push_in_group(EditorTab{ui::panel::PaneNode<EditorPane>(fresh_pane(pane, id, selection), pane),
                                 std::move(title), pane, nailed},
                       std::nullopt);
    config::recompute_visible_lines(*this);
    return pane;
}

PaneId EditorApp::create_new_tab() {
    return create_tab(
        io::LoadedDocument{text::TextDocument(), std::nullopt, std::nullopt, io::load::Loaded{}, std::nullopt}, "",
        true);
}

// A start page is an ordinary empty tab whose pane is listed in start_page_panes. The title is set
// through the active tab, which relies on the push having made the new tab active.
PaneId EditorApp::create_empty_tab() {
    PaneId pane = create_new_tab();
    active_tab_mut().title = "Start Page";
    start_page_panes.insert(pane);
    return pane;
}

// Shows another document in an existing pane, keeping the pane's id and its place in the tree. An
// unknown pane is ignored, and the passed document is then not installed.
void EditorApp::replace_pane(PaneId pane_id, io::LoadedDocument document, std::optional<io::LineColumn> at,
                             bool force) {
    auto index = tab_index_of_pane(pane_id);
    if (!index)
        return;
    DocumentId old = tabs.entries()[*index].item.panes.find(pane_id)->document;
    auto old_doc = documents.find(old);
    // Edits would be lost only if this pane is the last one showing a modified document. In that
    // case the new document goes to its own tab, unless the caller forces the replacement.
    if (!force && !shown_elsewhere(old, pane_id) && old_doc != documents.end() && old_doc->second.is_modified()) {
        create_tab(std::move(document), "", true);
        if (at)
            goto_position(at->line, at->column);
        set_status(Status::neutral("Opened in a new tab \u2014 the buffer it would have replaced has unsaved edits"));
        return;
    }
    auto [id, selection] = install_document(std::move(document));
    EditorTab& tab = tabs.entries_mut()[*index].item;
    EditorPane* pane = tab.panes.find_mut(pane_id);
    *pane = fresh_pane(pane_id, id, selection);
    // A fresh pane would keep the default row count until the next resize, and the caret could be kept in
    // view on rows the pane does not have.
    config::recompute_visible_lines(*this);
    tab.title.clear();
    tab.focused = pane_id;
    // The pane id lives on, so records left under it would be applied to the new document.
    markdown_panes.erase(pane_id);
    markdown_scroll.erase(pane_id);
    start_page_panes.erase(pane_id);
    // The install may hand back the document that was already here, which must then not be
    // dropped.
    if (old != id)
        drop_if_orphaned(old);
    // The tab is made active before goto_position, which is not told which pane to move in.
    tabs.set_active(*index);
    if (at)
        goto_position(at->line, at->column);
}

// Gives the document of the tab's focused pane. Host tabs are refused first because they hold no
// pane.
std::optional<DocumentId> EditorApp::document_of_tab(TabId id) const {
    auto index = tabs.index_of(id);
    if (!index || host_tabs.contains(id))
        return std::nullopt;
    const EditorTab& tab = tabs.entries()[*index].item;
    const EditorPane* pane = tab.panes.find(tab.focused);
    return pane ? std::optional(pane->document) : std::nullopt;
}

// Besides the stored flag, a tab counts as nailed while it is a host tab or any of its panes shows
// a document with unsaved edits.
bool EditorApp::tab_is_nailed(std::size_t index) const {
    if (index >= tabs.size())
        return false;
    const auto& entry = tabs.entries()[index];
    if (host_tabs.contains(entry.id) || entry.item.nailed)
        return true;
    for (PaneId pane : entry.item.pane_ids()) {
        auto doc = documents.find(entry.item.panes.find(pane)->document);
        if (doc != documents.end() && doc->second.is_modified())
            return true;
    }
    return false;
}

// Takes the first match in strip order and also moves the tab's focus to the matching pane, so a
// split tab does not stay on its other document.
bool EditorApp::focus_document(DocumentId id) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        EditorTab& tab = tabs.entries_mut()[i].item;
        for (PaneId pane : tab.pane_ids())
            if (tab.panes.find(pane)->document == id) {
                tabs.set_active(i);
                tab.focused = pane;
                return true;
            }
    }
    return false;
}

bool EditorApp::focus_doc_tab(const std::string& title) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const EditorTab& tab = tabs.entries()[i].item;
        if (tab.title != title)
            continue;
        // A title is not unique, so a tab with the right title but no markdown pane is passed over
        // and the search goes on.
        auto ids = tab.pane_ids();
        if (std::ranges::any_of(ids, [&](PaneId p) { return markdown_panes.contains(p); })) {
            tabs.set_active(i);
            return true;
        }
    }
    return false;
}

// Closing the last tab is a special case: without keep_last_tab it becomes an exit, and a lone
// untouched start page simply stays.
Task EditorApp::close_tab_at(std::size_t index) {
    if (index >= tabs.size())
        return Task::none();
    if (tabs.size() == 1) {
        if (!keep_last_tab)
            return exit_saving(false);
        const EditorTab& only = tabs.entries()[0].item;
        if (only.panes.is_leaf() && start_page_panes.contains(only.focused) && is_welcome())
            return Task::none();
        // The replacement is added before the close so that the strip is never empty. The id is
        // read from index afterwards, so the new tab must land behind the old one.
        create_empty_tab();
    }
    TabId id = tabs.entries()[index].id;
    auto closed = tabs.close(index);
    if (closed)
        for (PaneId pane : closed->pane_ids()) {
            start_page_panes.erase(pane);
            markdown_panes.erase(pane);
            markdown_scroll.erase(pane);
        }
    // The id was read before the close, as the entry is gone by now; colour and host records are
    // keyed by it. A drag in progress may refer to the closed tab, so it is cancelled as well.
    host_tabs.erase(id);
    tab_colors.erase(id);
    strip_drag.reset();
    drop_target.reset();
    return Task::none();
}

// Performs the same drop as dragging one tab onto another, with direction added to the active
// index to find the neighbour. An ungrouped pair at 1 and 2 drops 2 onto 1.
void EditorApp::group_with_neighbour(int direction) {
    if (tabs.empty())
        return;
    auto a = static_cast<std::int64_t>(tabs.active());
    // Signed arithmetic lets a step left from tab 0 become -1 and be refused instead of wrapping
    // to a huge index.
    std::int64_t n = a + direction;
    if (n < 0 || n >= static_cast<std::int64_t>(tabs.size()))
        return;
    auto A = static_cast<std::size_t>(a);
    auto N = static_cast<std::size_t>(n);
    auto in_group = [&](std::size_t i) {
        auto g = tabs.entries()[i].group;
        return g && tabs.group(*g);
    };
    std::size_t dragged = 0;
    std::size_t onto = 0;
    // The neighbour's group takes precedence: the active tab joins it even if it has a group of
    // its own. Only when the neighbour has none is it drawn into the active tab's group.
    if (in_group(N)) {
        dragged = A;
        onto = N;
    } else if (in_group(A)) {
        dragged = N;
        onto = A;
    } else {
        dragged = std::max(A, N);
        onto = std::min(A, N);
    }
    auto drop = ui::tabs::resolve_drop(tabs, ui::tabs::StripDrag{ui::tabs::drag::Tab{dragged}},
                                       ui::tabs::StripDropTarget{ui::tabs::target::OntoTab{onto}});
    if (drop)
        ui::tabs::apply_drop(tabs, *drop);
    save_config();
}

// Works out where the current drag would land without changing the strip; finish_strip_drag
// applies the result.
std::optional<ui::tabs::StripDrop> EditorApp::strip_drop() const {
    if (!strip_drag || !drop_target)
        return std::nullopt;
    const ui::tabs::StripDrag dragged = strip_drag->group ? ui::tabs::StripDrag{ui::tabs::drag::Group{strip_drag->id}}
                                                          : ui::tabs::StripDrag{ui::tabs::drag::Tab{strip_drag->id}};
    std::optional<ui::tabs::StripDropTarget> where;
    switch (drop_target->kind) {
    case TargetKind::Tab:
        // If the target tab has closed, where stays empty and resolve_drop is asked without a
        // target.
        if (auto index = tabs.index_of(drop_target->id))
            where = ui::tabs::target::OntoTab{*index};
        break;
    case TargetKind::Group:
        where = ui::tabs::target::OntoGroupChip{drop_target->id};
        break;
    case TargetKind::Gap:
        where = ui::tabs::target::BeforeVisible{drop_target->id};
        break;
    }
    return ui::tabs::resolve_drop(tabs, dragged, where);
}

void EditorApp::finish_strip_drag() {
    // Resolved before the resets, because strip_drop reads both fields. The drag ends even when
    // there is no valid drop.
    const auto drop = strip_drop();
    strip_drag.reset();
    drop_target.reset();
    if (!drop)
        return;
    ui::tabs::apply_drop(tabs, *drop);
    save_config();
}

bool EditorApp::color_target_alive(StripTarget target) const {
    if (target.kind == TargetKind::Group)
        return tabs.group(target.id) != nullptr;
    return tabs.index_of(target.id).has_value();
}

// An empty result means either an uncoloured tab or a group that no longer exists.
std::optional<std::uint64_t> EditorApp::selected_slot(StripTarget target) const {
    if (target.kind == TargetKind::Group) {
        const auto* group = tabs.group(target.id);
        return group ? std::optional(group->color_slot) : std::nullopt;
    }
    auto it = tab_colors.find(target.id);
    return it == tab_colors.end() ? std::nullopt : std::optional(it->second);
}

// A missing slot means different things: a tab loses its colour, while a group, which always has
// one, gets a free slot. The menu closes in every case, but only a change is saved.
void EditorApp::apply_color(StripTarget target, std::optional<std::uint64_t> slot) {
    if (target.kind == TargetKind::Group) {
        auto* group = tabs.group_mut(target.id);
        if (!group) {
            color_menu.reset();
            return;
        }
        if (slot) {
            group->color_slot = *slot;
        } else {
            // Finds the lowest slot that no group uses, this one included: with 0, 1 and 3 taken
            // it settles on 2.
            std::uint64_t free = 0;
            while (std::ranges::any_of(tabs.groups(), [&](const auto& g) { return g.color_slot == free; }))
                ++free;
            group->color_slot = free;
        }
    } else {
        if (!tabs.index_of(target.id)) {
            color_menu.reset();
            return;
        }
        if (slot)
            tab_colors[target.id] = *slot;
        else
            tab_colors.erase(target.id);
    }
    color_menu.reset();
    save_config();
}

Task EditorApp::commit_rename() {
    if (!rename)
        return Task::none();
    // Moved out before the reset, so the rename is over whatever happens next, including an empty
    // name or a failure.
    Rename taken = std::move(*rename);
    rename.reset();
    std::string text = trimmed_name(taken.text);
    if (text.empty())
        return Task::none();
    if (taken.target.kind == TargetKind::Group) {
        if (auto* group = tabs.group_mut(taken.target.id)) {
            group->name = text;
            save_config();
        }
        return Task::none();
    }
    // Renaming a tab means renaming the document in its focused pane, so host tabs do nothing
    // here. A failure to start ends up in the status line.
    auto document = document_of_tab(taken.target.id);
    if (!document || !documents.contains(*document))
        return Task::none();
    auto started = rename_document(*document, text);
    if (!started) {
        set_status(Status::of(started.error().status()));
        return Task::none();
    }
    return std::move(*started);
}

// Clearing the flag makes this act once per change: further calls return no task until the active
// tab changes again.
Task EditorApp::settle_strip() {
    if (!tabs.active_changed())
        return Task::none();
    tabs.clear_active_changed();
    if (!tabs.empty() && !active_is_host_tab())
        check_on_disk(documents_of_tab(tabs.active()));
    // The strip scrolls just far enough to show the newly active tab whole.
    return Task::batch({ui::reveal<Message>(gui::Id("editor-tab-strip"), gui::Id("editor-tab-strip-active")),
                        restore_active_markdown_scroll()});
}

Task EditorApp::restore_active_markdown_scroll() const {
    if (tabs.empty() || active_is_host_tab())
        return Task::none();
    const PaneId pane = active_tab().focused;
    if (!markdown_panes.contains(pane))
        return Task::none();
    const auto kept = markdown_scroll.find(pane);
    // A pane with no remembered position starts at the top.
    const float offset = kept == markdown_scroll.end() ? 0.0f : kept->second;
    return Task(gui::scroll_to(render::page_scroll_id(pane), gui::AbsoluteOffset{0.0f, offset}));
}

} // namespace editor::app
