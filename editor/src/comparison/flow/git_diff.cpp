// ":gdiff": the active file against HEAD, the index, or the index against HEAD, read with git on a worker.

#include "comparison/flow/flow.hpp"

#include <editor/comparison/repository/git_file.hpp>
#include <editor/settings/preferences.hpp>

#include <text/rope.hpp>

#include <fmt/format.h>

namespace editor::app {
namespace {

using compare::DiffKind;

// The bytes as git holds them: the view decodes them as a file is decoded, encoding and line endings kept.
compare_msg::GitVersion read_version(const std::string& path, bool index) {
    // Runs on the worker and touches no editor state. The result holds either the bytes or a
    // failure text, never both, and gdiff_read relies on that.
    auto content = compare::git::file_bytes(path, index);
    if (!content)
        return {std::nullopt, content.error().message()};
    // Half of what a rope can hold, so the text may double in size while it is decoded and still
    // fit.
    if (content->size() > text::Rope::kMaxBytes / 2)
        return {std::nullopt, "gdiff: this version of the file is too large to show"};
    return {std::move(*content), {}};
}

// The user's choice of syntax goes before detection. Plain gives no language even where one was
// detected, so both sides of the pair are coloured alike.
const text::lang::Language* language_of(const DocumentState& doc) {
    if (const auto* forced = std::get_if<syntax_choice::Forced>(&doc.syntax_override))
        return forced->language;
    if (std::holds_alternative<syntax_choice::Plain>(doc.syntax_override))
        return nullptr;
    return doc.language;
}

// Closes the snapshot side of a HEAD or unstaged pair and leaves the live pane focused without a link.
void unpair(EditorApp& app) {
    // Works from either side of the pair. The focused pane must have a compare role, which
    // git_diff_cycle checks before calling.
    EditorPane& focused = app.active_pane_mut();
    PaneId live = focused.compare_role->old_side ? focused.compare_role->partner : focused.id;
    PaneId snapshot = focused.compare_role->old_side ? focused.id : focused.compare_role->partner;
    EditorTab& tab = app.active_tab_mut();
    if (tab.panes.find(live) == nullptr)
        return;
    (void)app.perform_close(pane_target(snapshot));
    // The tab is fetched again because closing the pane may have changed it; the references taken
    // above must not be used any more.
    EditorTab& after = app.active_tab_mut();
    if (EditorPane* pane = after.panes.find_mut(live)) {
        // Without its role the live pane no longer counts as half of a pair, and with the focus it
        // is the pane the next open_gdiff starts from.
        pane->compare_role.reset();
        after.focused = live;
    }
}

} // namespace

// Only checks and queues. git runs on a worker, and the result comes back as a message that ends
// in gdiff_read.
Task open_gdiff(EditorApp& app, DiffKind kind) {
    if (app.tabs.empty() || app.active_is_host_tab() || !app.active_document().text())
        return Task::none();
    const DocumentState& doc = app.active_document();
    std::optional<std::string> path = doc.path;
    // A revision view has no path of its own, so the path of the file it was taken from is used.
    // This lets a diff be asked for from a view of a git version too.
    if (!path && doc.revision_view)
        path = doc.revision_view->path;
    if (!path) {
        app.set_status(Status::failure(compare::git::GitDiffError{compare::git::GitDiffError::Kind::NoPath}.message()));
        return Task::none();
    }
    PaneId pane = app.active_pane().id;
    // The worker gets copies of the kind, path and pane id and no reference to the app, which may
    // change while git runs.
    return gui::blocking(
        [kind, path = *path, pane] {
            compare_msg::GdiffRead read{kind, path, pane, {}, {}};
            // Head reads the HEAD version and Unstaged the index version. Staged reads the index
            // as first and HEAD as second, and skips HEAD when the index could not be read.
            read.first = read_version(path, kind != DiffKind::Head);
            if (kind == DiffKind::Staged && read.first.content)
                read.second = read_version(path, false);
            return read;
        },
        [](compare_msg::GdiffRead read) -> Message { return msg::Comparison{std::move(read)}; });
}

void gdiff_read(EditorApp& app, compare_msg::GdiffRead read) {
    // For Head and Unstaged the second version was never read. It has neither content nor a
    // failure text, so it does not count as an error.
    for (const auto* version : {&read.first, &read.second})
        if (!version->content && !version->failure.empty()) {
            app.set_status(Status::failure(version->failure));
            return;
        }
    // The pane the diff was asked from must still be the focused one.
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_pane().id != read.pane ||
        !app.active_document().text() || !read.first.content)
        return;
    const auto* language = language_of(app.active_document());
    EditorPane& from = app.active_pane_mut();
    // Head and Unstaged compare the live document, so its pane stays in its tab and a snapshot is
    // split in to its right. Staged compares two git versions and gets a tab of its own further
    // down.
    if (read.kind != DiffKind::Staged) {
        bool index = read.kind == DiffKind::Unstaged;
        DocumentId snapshot = install_revision(app, std::move(*read.first.content), language, {read.path, index});
        EditorPane& live = app.active_pane_mut();
        EditorPane right = app.diff_pane(snapshot, live.scroll_line, live.scroll_x, live.visible_lines,
                                         CompareRole{live.id, true, read.kind});
        // The live pane is linked only now, because the partner's id exists only once diff_pane
        // has built the right pane.
        live.compare_role = CompareRole{right.id, false, read.kind};
        PaneId right_id = right.id;
        std::optional<std::pair<EditorPane, PaneId>> leaf{std::pair(std::move(right), right_id)};
        EditorTab& tab = app.active_tab_mut();
        tab.panes.split_leaf(live.id, ui::panel::SplitAxis::LeftRight, leaf);
        config::recompute_visible_lines(app);
        return;
    }
    if (!read.second.content)
        return;
    std::size_t visible = from.visible_lines;
    // The index is the new side and HEAD the old one. Both are revision views, so neither can be
    // edited.
    DocumentId index_doc = install_revision(app, std::move(*read.first.content), language, {read.path, true});
    DocumentId head_doc = install_revision(app, std::move(*read.second.content), language, {read.path, false});
    // The ids are worked out in advance as in open_compare_diff: the index pane takes q, the HEAD
    // pane q + 1.
    PaneId q = app.next_pane_id;
    EditorPane index_pane = app.diff_pane(index_doc, 0, 0, visible, CompareRole{q + 1, false, DiffKind::Staged});
    EditorPane head_pane = app.diff_pane(head_doc, 0, 0, visible, CompareRole{q, true, DiffKind::Staged});
    std::string name = file_name_text(read.path).value_or("?");
    push_diff_tab(app, std::move(index_pane), std::move(head_pane), fmt::format("{} ({})", name, "HEAD \u2194 index"));
    config::recompute_visible_lines(app);
}

// Each call moves one step on: from no diff to HEAD, then unstaged, then staged, then back to
// HEAD. A pair of the comparison session is left alone.
Task git_diff_cycle(EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return Task::none();
    const EditorPane& focused = app.active_pane();
    if (!focused.compare_role)
        return open_gdiff(app, DiffKind::Head);
    switch (focused.compare_role->kind) {
    case DiffKind::Head:
        // The old pair has to go first. open_gdiff notes the id of the focused pane, which must be
        // the live one and not the snapshot being closed.
        unpair(app);
        return open_gdiff(app, DiffKind::Unstaged);
    case DiffKind::Unstaged:
        unpair(app);
        return open_gdiff(app, DiffKind::Staged);
    case DiffKind::Staged: {
        // Taken and cleared in one step, so that a later round cannot return to a place already
        // used.
        auto back = std::exchange(app.return_point, std::nullopt);
        Task closed = app.perform_close(tab_target(app.tabs.entries()[app.tabs.active()].id));
        if (app.tabs.empty())
            return closed;
        // The tab to return to may have been closed in the meantime; the last tab is then used. In
        // the same way the pane gets the focus only if it is still in that tab.
        auto index = back ? app.tabs.index_of(back->first) : std::nullopt;
        if (index) {
            app.tabs.set_active(*index);
            if (app.active_tab().panes.find(back->second))
                app.active_tab_mut().focused = back->second;
        } else {
            app.tabs.set_active(app.tabs.size() - 1);
        }
        // open_gdiff works on the active document, so it may be called only after the tab to
        // return to is active. The task from closing is passed on along with it.
        return Task::batch({std::move(closed), open_gdiff(app, DiffKind::Head)});
    }
    case DiffKind::Comparison:
        return Task::none();
    }
    return Task::none();
}

} // namespace editor::app
