/*
 * Keeps the sidebar's panels in step with the project and opens what is pressed in them. A sync
 * takes in answered folder listings, replaces the Explorer when the roots differ, rebuilds its
 * rows and queues the folders those rows still lack. The queue reaches the read helper later,
 * through ExplorerReadsDue, and answers are matched to folders by the id given at submission. Tree
 * rows and bookmarks open through the editor, with OpenMode telling a preview from a kept or new
 * tab. Bookmarks are first checked by a background job, whose answer is tested against the current
 * project and pins.
 */
#include <studio/app/sidebar/handler.hpp>
#include <studio/app/editor_host/editor_host.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/app/sidebar/outline.hpp>
#include <studio/app/sidebar/view_parts.hpp>
#include <studio/app/source_control/ops.hpp>

#include <studio/app/workbench/workbench.hpp>
#include <studio/docs/catalog_for_context.hpp>
#include <studio/project/bookmark_pins.hpp>
#include <studio/project/explorer_folders.hpp>
#include <studio/project/folders.hpp>

#include <editor/render/pane_tree.hpp>
#include <editor/workspace/bookmark_labels.hpp>

#include <core/debug_text.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace studio::app::sidebar {
namespace fs = std::filesystem;

namespace {

Task sidebar_editor_task(editor::app::Task task) {
    // The editor's messages are wrapped so that they come back through the studio's own update and
    // reach the editor from there.
    return task.map([](editor::app::Message m) { return Message(msg::Editor{std::move(m)}); });
}

// The inline field is committed by the workbench services; a press while it is open only asks for that.
std::optional<Task> commit_edit_first(StudioApp& app) {
    if (!app.sidebar.edit)
        return std::nullopt;
    return update_inner(app, msg::TreeEditSubmit{});
}

Task activate_row(StudioApp& app, std::size_t index, OpenMode mode) {
    StudioTree* tree = panel_tree(app);
    // The index comes from a press on rows that may have been rebuilt since, so it is checked
    // against the present ones. Selection comes first because activate takes no index and works on
    // the selected row.
    if (!tree || index >= tree->rows().size())
        return Task::none();
    tree->set_selected(index);
    auto activation = tree->activate();
    if (!activation)
        return Task::none();
    return perform_activation(app, *activation, mode);
}

std::vector<fs::path> project_roots(const StudioApp& app) {
    if (!app.has_project())
        return {};
    return project::folders::roots(*app.project);
}

// The read helper's answer for a folder the Explorer asked about.
void take_answer(Explorer& explorer, const fs::path& folder, editor::fs_agent::protocol::Completion& done) {
    using editor::fs_agent::IoKind;
    if (done.result) {
        if (auto* listing = std::get_if<editor::fs_agent::Listing>(&*done.result))
            (void)explorer.listings.apply_listing(folder, std::move(*listing));
        return;
    }
    // Forgetting a folder leaves it without a listing, so the next rebuild puts it in the missing
    // list if its row is open, and the sync asks for it again. The other two branches record a
    // state that stays until a refresh or the listings themselves change it.
    const auto* error = std::get_if<editor::fs_agent::FsError>(&done.result.error());
    if (error == nullptr)
        return;
    // A read withdrawn with the editor's (another project opens) is asked again while its folder shows.
    if (error->kind == IoKind::Cancelled)
        explorer.listings.forget(folder);
    else if (error->kind == IoKind::HelperStopped)
        explorer.listings.apply_stopped(folder);
    else
        explorer.listings.apply_error(folder, error->kind, error->message);
}

// Takes in the listings the read helper answered; true when the Explorer's rows may have changed. Answers for
// an Explorer that was replaced meanwhile are dropped.
bool take_answers(StudioApp& app) {
    // Answers are taken even when there is no Explorer, so they do not pile up for a later one.
    auto answers = app.io->take_host_answers();
    auto& explorer = app.sidebar.explorer;
    bool changed = false;
    for (auto& done : answers) {
        if (!explorer)
            continue;
        // A replaced Explorer starts with an empty map, so ids handed out to the old one are not
        // found here.
        auto read = explorer->reads.find(done.id);
        if (read == explorer->reads.end())
            continue;
        const fs::path folder = std::move(read->second);
        explorer->reads.erase(read);
        take_answer(*explorer, folder, done);
        // Errors count as a change too, since a root that failed to list is shown as unavailable.
        changed = true;
    }
    return changed;
}

bool being_read(const Explorer& explorer, const fs::path& folder) {
    return std::ranges::any_of(explorer.reads, [&](const auto& read) { return read.second == folder; });
}

// Whether a hand-over would give the read helper anything: a queued folder not being read already.
bool reads_to_hand_over(const Explorer& explorer) {
    // While a hand-over is pending no second one is posted. With A queued and A also being read
    // the result is false, and once that read is answered the next sync finds A free to send.
    return !explorer.handing_over &&
           std::ranges::any_of(explorer.queued, [&](const fs::path& folder) { return !being_read(explorer, folder); });
}

// Hands the queued folders to the read helper while its client takes them; a folder already being read waits
// for that answer. A read the client refuses outright shows as refused.
bool send_reads(StudioApp& app, Explorer& explorer) {
    bool refused = false;
    std::vector<fs::path> held;
    // For a queue of A, B, C, D where A is being read, B is accepted and C finds the client full,
    // reads gains B and the queue becomes A, C, D in the same order.
    for (std::size_t i = 0; i < explorer.queued.size(); ++i) {
        fs::path& folder = explorer.queued[i];
        if (being_read(explorer, folder)) {
            held.push_back(std::move(folder));
            continue;
        }
        auto sent = app.io->submit_host_read(editor::fs_agent::read_op::List{{folder.native()}});
        if (sent) {
            // The path is moved out only once the client has accepted the read, because the
            // failure branches below still need it.
            explorer.reads.emplace(*sent, std::move(folder));
            continue;
        }
        if (sent.error().kind == editor::fs_agent::SubmitError::Kind::Full) {
            explorer.client_full = true;
            for (; i < explorer.queued.size(); ++i)
                held.push_back(std::move(explorer.queued[i]));
            break;
        }
        // A refused folder leaves the queue. The true result tells the caller to rebuild the rows,
        // as no answer will arrive to cause it.
        explorer.listings.apply_refusal(folder, sent.error().text());
        refused = true;
    }
    explorer.queued = std::move(held);
    return refused;
}

Task sync_explorer(StudioApp& app) {
    auto& state = app.sidebar;
    bool changed = take_answers(app);
    std::vector<fs::path> roots = project_roots(app);
    // Leaving here keeps relist set, so the request holds until there is an Explorer to refresh.
    if (roots.empty()) {
        state.explorer.reset();
        return Task::none();
    }
    // The comparison includes order, so rearranged roots build a new Explorer as well. The hovered
    // index and the drag refer to the old rows and go with them.
    if (!state.explorer || state.explorer->data->roots != roots) {
        state.explorer.emplace(std::move(roots));
        state.hovered.reset();
        state.drag.reset();
    }
    if (std::exchange(state.relist, false))
        refresh_explorer(app);
    Explorer& explorer = *state.explorer;
    // A full client makes this sync skip the hand-over, and clearing the flag lets the following
    // one try. Without the pause, a sync would post a new hand-over at once for folders the client
    // had just turned away.
    const bool client_was_full = std::exchange(explorer.client_full, false);
    // tick stands on the left of the || so that it runs even when answers have already changed
    // something.
    changed = explorer.listings.tick(explorer.listings.now()) || changed;
    // The rebuild comes before the loop over missing, because building the rows is what fills that
    // list. The reveal runs in between, so a folder it expands can be asked for in this same sync.
    if (changed) {
        ++explorer.revision;
        explorer.tree.rebuild();
        explorer_listed(app);
    }
    for (const fs::path& folder : explorer.data->missing)
        explorer.listings.ask(folder, false);
    // A folder can be wanted while it still waits from an earlier sync or a refresh, so duplicates
    // are left out of the queue.
    for (auto& want : explorer.listings.take_wants())
        if (std::ranges::find(explorer.queued, want.path) == explorer.queued.end())
            explorer.queued.push_back(std::move(want.path));
    // The folders go to the read helper as work the update asks for, once it is over; updates that ask again
    // meanwhile add to the same hand-over. Folders the client had no room for wait for the next update.
    if (client_was_full || !reads_to_hand_over(explorer))
        return Task::none();
    explorer.handing_over = true;
    return Task::done(Message(msg::ExplorerReadsDue{}));
}

Task open_file(StudioApp& app, const fs::path& path, OpenMode mode) {
    switch (mode) {
    case OpenMode::Preview:
        app.editor.open_file_preview(path.string());
        break;
    case OpenMode::Keep:
        app.editor.open_file_nailed(path.string());
        break;
    case OpenMode::NewTab:
        app.editor.open_file_in_new_tab(path.string());
        break;
    }
    return Task::none();
}

void forget_catalog(SidebarState& state) {
    // The tree is built from the catalog and the key says which target it belongs to, so the three
    // are dropped together. The query text is kept for the next catalog.
    state.catalog.reset();
    state.docs_tree.reset();
    state.catalog_key.reset();
}

// The catalog follows the active target's machine and toolchain. It is made only when `wanted` (the Docs panel
// shows or a page is asked for): building its pages takes longer than a frame, and most starts never look at them.
void sync_catalog(StudioApp& app, bool wanted) {
    auto& state = app.sidebar;
    if (!app.has_project()) {
        forget_catalog(state);
        return;
    }
    const auto& target = app.active_target();
    std::pair<std::string, std::string> key{target.machine, target.toolchain};
    // A catalog that still fits the target is kept while the Docs panel is hidden, so showing the
    // panel again costs nothing.
    if (state.catalog_key == key && state.catalog)
        return;
    // The target has changed but nobody is looking: the old pages are dropped now, and the new
    // ones are built when they are wanted.
    if (!wanted) {
        forget_catalog(state);
        return;
    }
    auto context = app.build_context();
    // Without a build context the machine and toolchain names alone choose the catalog. The key is
    // moved from two lines below, so it has to be read here first.
    docs::Catalog catalog = context ? docs::catalog_for_context(*context) : docs::catalog_for(key.first, key.second);
    state.catalog = std::make_shared<const docs::Catalog>(std::move(catalog));
    state.catalog_key = std::move(key);
    state.docs_tree.emplace(docs::docs_tree(state.catalog, state.docs_query));
}

// A documentation page opens as a read-only rendered document; a page already open is brought forward.
Task open_doc(StudioApp& app, const project::OpenDoc& doc, OpenMode mode) {
    // A page can be asked for while the Docs panel is hidden, in which case the catalog may not
    // have been built yet. An unknown page opens nothing.
    sync_catalog(app, true);
    const auto& catalog = app.sidebar.catalog;
    const docs::CatalogEntry* entry = catalog ? docs::find_page(*catalog, doc.page) : nullptr;
    if (!entry)
        return Task::none();
    return open_page(app, {entry->title, entry->text, doc.page, doc.line}, mode);
}

} // namespace

Task open_page(StudioApp& app, const Page& page, OpenMode mode) {
    auto& editor = app.editor;
    // An open page is looked for by its title, not by its id. NewTab skips the search through the
    // ||, so it can show the same page twice.
    if (mode == OpenMode::NewTab || !editor.focus_doc_tab(page.title)) {
        const auto pane =
            editor.create_tab(editor::io::LoadedDocument{editor::app::display_document(page.text), std::nullopt,
                                                         std::nullopt, editor::io::load::Loaded{}, std::nullopt},
                              page.title, mode != OpenMode::Preview);
        editor.markdown_panes.insert(pane);
        if (const auto* shown = editor.find_pane(pane))
            editor.mark_host_page(shown->document, page.id);
    }
    std::vector<editor::app::Task> tasks{editor.settle_strip()};
    if (page.line > 1)
        tasks.push_back(editor::render::scroll_view_pane_to_line(editor.active_pane().id, page.line));
    return sidebar_editor_task(editor::app::Task::batch(std::move(tasks)));
}

Task sync(StudioApp& app) {
    std::vector<Task> tasks;
    tasks.push_back(sync_explorer(app));
    sync_catalog(app, app.sidebar_visible && app.sidebar_panel == SidebarPanel::Docs);
    tasks.push_back(sync_outline(app));
    return Task::batch(std::move(tasks));
}

std::uint64_t explorer_revision(const StudioApp& app) {
    return app.sidebar.explorer ? app.sidebar.explorer->revision : 0;
}

void refresh_explorer(StudioApp& app) {
    auto& explorer = app.sidebar.explorer;
    if (!explorer)
        return;
    namespace dir_state = editor::workspace::dir_state;
    // A shown listing keeps its rows until the new one comes; a stopped or refused folder is asked again; the
    // listings of folders no longer shown are dropped, so they are read afresh when they show again.
    std::unordered_set<std::string> shown;
    std::vector<fs::path> again;
    // The paths are those of the rows plus the roots, and files drop out because they have no
    // listing. Say docs is folded after docs/api was read: docs still has a row and is queued
    // again, while docs/api has none and is forgotten below.
    for (const auto& [id, path] : explorer->data->paths) {
        const auto* listing = explorer->listings.listing(path);
        if (listing == nullptr)
            continue;
        // The listings are keyed by the normal form of a path, so the raw path would not match in
        // the search for folders no longer shown.
        shown.insert(editor::workspace::normal_form(path));
        // A folder still being read is read once more after that answer, which may predate the change.
        if (std::holds_alternative<dir_state::Stopped>(*listing) ||
            std::holds_alternative<dir_state::Refused>(*listing))
            again.push_back(path);
        else if (std::ranges::find(explorer->queued, path) == explorer->queued.end())
            explorer->queued.push_back(path);
    }
    // The folders are gathered first and forgotten afterwards, so the map is not changed while it
    // is being walked.
    std::vector<fs::path> gone;
    for (const auto& [form, listing] : explorer->data->listed->listings)
        if (!shown.contains(form))
            gone.emplace_back(form);
    for (const fs::path& folder : gone)
        explorer->listings.forget(folder);
    for (const fs::path& folder : again)
        explorer->listings.ask(folder, false);
    // Rebuilding fills the missing list afresh, which sync_explorer reads next to ask for folders
    // left without a listing.
    explorer->tree.rebuild();
}

Task perform_activation(StudioApp& app, const project::Activation& activation, OpenMode mode) {
    if (const auto* file = std::get_if<project::OpenFile>(&activation))
        return open_file(app, file->path, mode);
    if (const auto* line = std::get_if<project::GoToLine>(&activation)) {
        app.editor.goto_line(static_cast<std::size_t>(line->line));
        return Task::none();
    }
    // OpenDoc is what remains after the two tests above. A further kind of activation needs its
    // own branch before this line, since std::get throws when the variant holds something else.
    return open_doc(app, std::get<project::OpenDoc>(activation), mode);
}

Task Handler::operator()(msg::SidebarToggled) {
    app.sidebar_visible = !app.sidebar_visible;
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::SidebarPanelToggled m) {
    // The panel's chord hides the sidebar showing it, and otherwise shows that panel with the focus.
    if (!app.sidebar_visible || app.sidebar_panel != m.panel)
        return (*this)(msg::SidebarPanelSelected{m.panel});
    // The focus goes back to the editor along with hiding, so that keys are not sent to a panel
    // out of sight.
    app.sidebar_visible = false;
    app.focus = Region::Editor;
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::SidebarPanelSelected m) {
    app.sidebar_visible = true;
    app.sidebar_panel = m.panel;
    // The hovered row is an index into the previous panel's rows and means nothing in the new one.
    app.sidebar.hovered.reset();
    if (app.has_project())
        app.focus = Region::Sidebar;
    save_studio_config(app);
    // A narrow column shows part of the strip: the chosen tab is brought into view.
    const float along = tab_strip_fraction(app.sidebar_width, geometry::chrome_scale(app.font_size), m.panel);
    // The editor's size is synced as well, because showing the sidebar changes the room left
    // beside it.
    return Task::batch({sync_editor_size(app),
                        Task(gui::snap_to(gui::Id("studio-sidebar-tabs"), gui::RelativeOffset{.x = along, .y = {}}))});
}

Task Handler::operator()(msg::SidebarTabsScrolled m) {
    return Task(gui::scroll_by(gui::Id("studio-sidebar-tabs"), QPointF(m.dx, 0)));
}

Task Handler::operator()(msg::TreeRowPressed m) {
    app.focus = Region::Sidebar;
    // With an inline edit open, the press ends here: it submits the edit and neither selects nor
    // opens the row.
    if (auto committed = commit_edit_first(app))
        return std::move(*committed);
    if (app.sidebar_panel == SidebarPanel::Explorer && app.sidebar.explorer) {
        // A press already starts a possible drag, without a target. The path is stored instead of
        // the index, since the rows may change before the release.
        if (auto path = app.sidebar.explorer->path_of(m.index))
            app.sidebar.drag = TreeDrag{*path, std::nullopt};
    }
    return activate_row(app, m.index, OpenMode::Preview);
}

Task Handler::operator()(msg::TreeRowEntered m) {
    auto& state = app.sidebar;
    state.hovered = m.index;
    if (!state.drag)
        return Task::none();
    // The old target is cleared on entering a row, so a row that cannot take the drop leaves the
    // drag without one.
    state.drag->target.reset();
    if (!state.explorer || !app.has_project() || app.sidebar_panel != SidebarPanel::Explorer)
        return Task::none();
    const auto& rows = state.explorer->tree.rows();
    auto path = state.explorer->path_of(m.index);
    // path_of gives a value only for an index within the rows, which is why it is tested before
    // rows[m.index] is read.
    if (!path || !rows[m.index].folder || *path == state.drag->source)
        return Task::none();
    const auto roots = project::folders::roots(*app.project);
    auto root_of = [&](const fs::path& p) { return project::explorer_folders::root_of(roots, p); };
    // Drops stay within one root: with roots /a and /b, dragging /a/x over /b/src sets no target,
    // while over /a/lib it sets /a/lib.
    if (root_of(*path) == root_of(state.drag->source))
        state.drag->target = *path;
    return Task::none();
}

Task Handler::operator()(msg::TreeRowExited m) {
    // The exit from row 3 may arrive after the entry into row 4. Comparing the index keeps row 4
    // hovered in that case.
    if (app.sidebar.hovered == m.index)
        app.sidebar.hovered.reset();
    return Task::none();
}

Task Handler::operator()(msg::TreeRowDoubleClicked m) {
    return activate_row(app, m.index, OpenMode::Keep);
}

Task Handler::operator()(msg::TreeRowMiddleClicked m) {
    app.focus = Region::Sidebar;
    if (auto committed = commit_edit_first(app))
        return std::move(*committed);
    if (app.sidebar_panel == SidebarPanel::Outline)
        return Task::none();
    return activate_row(app, m.index, OpenMode::NewTab);
}

Task Handler::operator()(msg::ExplorerRefresh) {
    refresh_explorer(app);
    source_control::refresh(app);
    return Task::none();
}

Task Handler::operator()(msg::ExplorerTogglePin) {
    auto& state = app.sidebar;
    if (!app.has_project() || !app.sidebar_visible || app.sidebar_panel != SidebarPanel::Explorer || !state.explorer)
        return Task::none();
    auto index = state.explorer->selected();
    if (!index)
        return Task::none();
    auto path = state.explorer->path_of(*index);
    if (!path)
        return Task::none();
    const fs::path& root = app.project->root;
    // One message serves both ways: a pinned entry is unpinned, and another is pinned as a folder
    // or a file according to its row.
    if (auto pinned = project::bookmarks::pinned(app.bookmarks, root, *path))
        app.bookmarks.unpin(*pinned);
    else
        project::bookmarks::pin(app.bookmarks, root, *path,
                                state.explorer->tree.rows()[*index].folder ? project::bookmarks::BookmarkKind::Folder
                                                                           : project::bookmarks::BookmarkKind::File);
    const auto count = app.bookmarks.entries().size();
    // The cursor goes to the last bookmark after pinning and unpinning alike: 3 entries give 2,
    // and an empty list gives 0.
    state.bookmark_cursor = count == 0 ? 0 : count - 1;
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::TreeEditInput m) {
    if (app.sidebar.edit) {
        app.sidebar.edit->text = std::move(m.text);
        // The error was about the text before this change, so it goes as soon as something is
        // typed.
        app.sidebar.edit->error.reset();
    }
    return Task::none();
}

Task Handler::operator()(msg::TreeEditCancelled) {
    app.sidebar.edit.reset();
    return Task::none();
}

namespace {

void bookmark_unreachable(StudioApp& app, std::size_t index, const editor::workspace::RootLookup& lookup) {
    const auto labels = editor::workspace::display_labels(app.bookmarks, lookup);
    // The index can lie beyond the labels, and a general name then stands in for the missing one.
    const std::string name = index < labels.size() ? labels[index] : std::string("That bookmark");
    app.set_notice(notice_failure(fmt::format("{} is not reachable right now.", name)));
}

// Where the pinned entry is, whether it is there, and for a folder whether a root holds it are looked for by a
// job (`msg::BookmarkChecked`), which then opens it.
Task open_bookmark(StudioApp& app, std::size_t index, OpenMode mode) {
    const auto& entries = app.bookmarks.entries();
    if (index >= entries.size() || !app.has_project())
        return Task::none();
    app.sidebar.bookmark_cursor = index;
    // The job works on copies, so the project and the pins may change while it runs. The root and
    // the bookmark's id travel with the answer, to be checked against what is open by then.
    return gui::blocking(
        [project = *app.project, bookmark = entries[index], index, keep = mode == OpenMode::Keep] {
            msg::BookmarkChecked checked{project.root, bookmark.id, index, std::nullopt, false, keep};
            auto path = editor::workspace::resolve(bookmark, project::bookmarks::root_lookup(project.root));
            // With the error code, a failed check does not throw and counts as absent. The answer
            // then carries no path, which its handler reports as unreachable.
            std::error_code error;
            if (!path || !std::filesystem::exists(*path, error))
                return checked;
            checked.in_roots = bookmark.kind == project::bookmarks::BookmarkKind::Folder &&
                               project::folders::owner(project, *path).has_value();
            checked.path = std::move(*path);
            return checked;
        },
        [](msg::BookmarkChecked checked) { return Message(std::move(checked)); });
}

} // namespace

Task Handler::operator()(msg::BookmarkPressed m) {
    app.focus = Region::Sidebar;
    return open_bookmark(app, m.index, OpenMode::Preview);
}

Task Handler::operator()(msg::BookmarkChecked m) {
    // A pin of a project that is no longer open, or unpinned meanwhile, opens nothing.
    if (!app.has_project() || app.project->root != m.root)
        return Task::none();
    const auto* bookmark = app.bookmarks.get(m.id);
    if (bookmark == nullptr)
        return Task::none();
    if (!m.path) {
        // The pin is found by id and its position looked up anew, as it may have moved since the
        // press. If it was pressed at 2 and now stands at 0, the notice uses label 0.
        bookmark_unreachable(app, app.bookmarks.position(m.id).value_or(m.index),
                             project::bookmarks::root_lookup(app.project->root));
        return Task::none();
    }
    if (bookmark->kind == project::bookmarks::BookmarkKind::File)
        return open_file(app, *m.path, m.keep ? OpenMode::Keep : OpenMode::Preview);
    // A pinned folder is shown in the Explorer: its row expanded and selected when it is listed.
    app.sidebar_visible = true;
    app.sidebar_panel = SidebarPanel::Explorer;
    // The Explorer is already showing at this point, so the notice appears beside the roots it
    // speaks of.
    if (!m.in_roots) {
        app.set_notice(notice_attention(fmt::format("{} is not in the Explorer's roots.", core::path_text(*m.path))));
        return Task::none();
    }
    auto& explorer = app.sidebar.explorer;
    if (explorer) {
        const std::string id = core::tree::path_to_id(*m.path);
        explorer->tree.expand_id(id);
        explorer->tree.select_id(id);
    }
    return Task::none();
}

Task Handler::operator()(msg::BookmarkDoubleClicked m) {
    return open_bookmark(app, m.index, OpenMode::Keep);
}

Task Handler::operator()(msg::BookmarkMoved m) {
    // A move that changes nothing returns before the config is saved.
    if (!project::bookmarks::nudge(app.bookmarks, m.id, m.step))
        return Task::none();
    // The cursor follows the moved bookmark, so repeated moves keep acting on the same entry.
    if (auto position = app.bookmarks.position(m.id))
        app.sidebar.bookmark_cursor = *position;
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::BookmarkUnpinned m) {
    if (!app.bookmarks.unpin(m.id))
        return Task::none();
    const auto count = app.bookmarks.entries().size();
    // The cursor is pulled back when the list gets shorter: at 4 of 5 entries it becomes 3, while
    // at 1 it stays. The test for 0 avoids wrapping in count - 1.
    app.sidebar.bookmark_cursor = count == 0 ? 0 : std::min(app.sidebar.bookmark_cursor, count - 1);
    save_studio_config(app);
    return Task::none();
}

Task Handler::operator()(msg::ExplorerReadsDue) {
    auto& explorer = app.sidebar.explorer;
    if (!explorer)
        return Task::none();
    // Cleared before sending, so that folders left in the queue can get a later hand-over. If the
    // Explorer was replaced after the message was posted, the new one's queue is sent instead.
    explorer->handing_over = false;
    if (send_reads(app, *explorer)) {
        ++explorer->revision;
        explorer->tree.rebuild();
    }
    return Task::none();
}

Task Handler::operator()(msg::DocsQueryChanged m) {
    // The query is stored even without a catalog, and sync_catalog applies it when it builds the
    // tree.
    app.sidebar.docs_query = std::move(m.text);
    if (app.sidebar.catalog)
        app.sidebar.docs_tree.emplace(docs::docs_tree(app.sidebar.catalog, app.sidebar.docs_query));
    else
        app.sidebar.docs_tree.reset();
    return Task::none();
}

} // namespace studio::app::sidebar
