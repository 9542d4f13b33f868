// The workspace explorer inside the editor: binding a workspace, the tree's messages, and its listings
// travelling as host reads.

#include "explorer_glue.hpp"
#include "app/keys/input.hpp"

#include <editor/render/geometry.hpp>

#include <core/overloaded.hpp>

#include <cmath>

namespace editor::app {

namespace {

// Opens the file an activation names, nailed when kept is set and as a preview otherwise. An empty
// activation, or one that is not a file, opens nothing, so callers can pass on whatever the
// explorer returned.
void open_activated(EditorApp& app, const std::optional<workspace::Activation>& activated, bool kept) {
    const auto* file = activated ? std::get_if<workspace::activation::OpenFile>(&*activated) : nullptr;
    if (file == nullptr)
        return;
    if (kept)
        app.open_file_nailed(file->path.native());
    else
        app.open_file_preview(file->path.native());
}

} // namespace

void EditorApp::bind_workspace(workspace::ExplorerState state) {
    // The new state must be in place before the viewport is synced, since the page size depends on
    // its number of bookmarks.
    explorer.emplace(std::move(state));
    sidebar_section = SidebarSection::Files;
    sync_explorer_viewport();
}

void EditorApp::unbind_workspace() {
    explorer.reset();
    // Without an explorer the sidebar has no tree or bookmarks to take keys. The section is left
    // alone here, as bind_workspace sets it back to Files.
    sidebar_focused = false;
}

void EditorApp::drain_explorer_wants() {
    if (!explorer)
        return;
    // Taking the wants hands each one over once. The path travels twice: in the List operation for
    // the host, and in the purpose, from which the answer functions below learn which folder the
    // reply belongs to.
    for (workspace::ListingWant& want : explorer->take_wants()) {
        std::string path = want.path.native();
        queue_read(fs_agent::FsScope{want.workspace, want.root}, fs_agent::read_op::List{fs_agent::WirePath{path}},
                   io::read_purpose::ListFolder{path});
    }
}

void EditorApp::sync_explorer_viewport() {
    // Without a known window height there is nothing to compute from, and the last page size
    // stays.
    if (!explorer || !window_height)
        return;
    const float scale = render::interface_scale(font_size);
    const float menu_bar = menu_bar_shown ? 26 * scale : 0;
    const std::size_t pins = explorer->bookmarks().entries().size();
    const float bookmarks = pins > 0 ? 30 * static_cast<float>(pins) + 16 : 0;
    // The window height is brought back to unscaled units before the fixed heights are taken off.
    // At scale 1, a height of 800 with the menu bar and two pins gives 774 - 120 - 76 - 20 = 558,
    // and 558 / 25 rounds down to 22 rows.
    const float rows = std::floor(((*window_height - menu_bar) / scale - 120 - bookmarks - 20) / 25);
    // The tests come before the cast, because converting a negative, infinite or NaN float to
    // size_t is undefined. Tiny windows still get a page of one row, and the cap keeps huge ones
    // in range.
    explorer->set_page(std::isfinite(rows) && rows > 1 ? static_cast<std::size_t>(std::min(rows, 1e6f)) : 1);
}

Task explorer_update(EditorApp& app, ExplorerMessage message) {
    namespace m = explorer_msg;
    // The stop tells the host even without an explorer, so that it can let go of the read.
    if (auto* stop = std::get_if<m::Stop>(&message)) {
        // A stop that arrives after the listing did leaves the answer in place.
        if (app.explorer) {
            // Only the id is filled in, since the message carries nothing else about the row.
            workspace::Row row;
            row.id = stop->row;
            if (auto folder = app.explorer->stop_target(row); folder && app.explorer->loading(*folder))
                app.explorer->apply_stopped(*folder);
        }
        app.io_requests.push_back(io::request::LoadingStopped{});
        return Task::none();
    }
    if (std::holds_alternative<m::Refresh>(message)) {
        // The reader is told to refresh even when no workspace is bound.
        app.io_requests.push_back(io::request::RefreshReader{});
        if (app.explorer)
            app.explorer->refresh();
        return Task::none();
    }
    if (!app.explorer)
        return Task::none();
    workspace::ExplorerState& explorer = *app.explorer;
    // The visitor has to cover every alternative of the message, which is why the two already
    // handled still have empty entries at the end.
    std::visit(core::Overloaded{
                   [&](const m::Tick& tick) { (void)explorer.tick(tick.now); },
                   [&](const m::Clicked& click) {
                       // Both fields are needed for the keys to follow the click:
                       // files_section_key answers only when the sidebar has focus and its section
                       // is Files.
                       app.sidebar_focused = true;
                       app.sidebar_section = SidebarSection::Files;
                       open_activated(app, explorer.activate_id(click.row), false);
                   },
                   [&](const m::DoubleClicked& click) { open_activated(app, explorer.activate_id(click.row), true); },
                   [&](const m::Move& move) {
                       // Only the sign of the step counts: a step of 5 still moves one row. Page
                       // works the same way.
                       if (move.step >= 0)
                           explorer.select_next();
                       else
                           explorer.select_previous();
                   },
                   [&](const m::Page& page) {
                       if (page.step >= 0)
                           explorer.page_down();
                       else
                           explorer.page_up();
                   },
                   [&](const m::Expand&) { explorer.expand(); },
                   [&](const m::Collapse&) { explorer.collapse(); },
                   [&](const m::Activate&) { open_activated(app, explorer.activate(), true); },
                   [&](const m::Wheel& wheel) { explorer.scroll_by(wheel.rows); },
                   [&](const m::RevealActiveFile&) {
                       // With no active file nothing happens; the notice is only for a file that
                       // the tree could not reveal.
                       const auto path = app.active_file_path();
                       if (path && !explorer.reveal(*path))
                           explorer.notice = workspace::ExplorerNotice{"The active file is outside this workspace",
                                                                       workspace::NoticeKind::Info};
                   },
                   // Both were answered above, before the explorer was needed.
                   [](const m::Stop&) {},
                   [](const m::Refresh&) {},
               },
               message);
    return Task::none();
}

void explorer_listed(EditorApp& app, const io::read_purpose::ListFolder& purpose, fs_agent::Listing listing) {
    // The answer may arrive after the workspace was unbound, and is then dropped.
    if (app.explorer)
        app.explorer->apply_listing(purpose.path, std::move(listing));
}

void explorer_list_failed(EditorApp& app, const io::read_purpose::ListFolder& purpose, fs_agent::IoKind kind,
                          const std::string& message) {
    if (!app.explorer)
        return;
    // A read that was cancelled or whose helper stopped is shown as stopped, not as a failure of
    // the folder.
    if (kind == fs_agent::IoKind::Cancelled || kind == fs_agent::IoKind::HelperStopped)
        app.explorer->apply_stopped(purpose.path);
    else
        app.explorer->apply_error(purpose.path, kind, message);
}

void explorer_list_refused(EditorApp& app, const io::read_purpose::ListFolder& purpose, std::string reason) {
    if (app.explorer)
        app.explorer->apply_refusal(purpose.path, std::move(reason));
}

std::optional<Task> files_section_key(EditorApp& app, const ui::keys::KeyPress& key) {
    using gui::NamedKey;
    namespace m = explorer_msg;
    if (!app.explorer || !app.sidebar_focused || app.sidebar_section != SidebarSection::Files)
        return std::nullopt;
    workspace::ExplorerState& explorer = *app.explorer;
    // Keys become the same messages the tree's other input sends, so both go through
    // explorer_update and behave alike. Enter, for example, opens the file kept, just as a double
    // click does.
    const std::vector<std::pair<NamedKey, ExplorerMessage>> moves{
        {NamedKey::Enter, m::Activate{}},    {NamedKey::ArrowDown, m::Move{1}},    {NamedKey::ArrowUp, m::Move{-1}},
        {NamedKey::ArrowRight, m::Expand{}}, {NamedKey::ArrowLeft, m::Collapse{}}, {NamedKey::PageDown, m::Page{1}},
        {NamedKey::PageUp, m::Page{-1}},
    };
    for (const auto& [named, message] : moves)
        if (key.is(named))
            return explorer_update(app, message);
    if (key.is(NamedKey::End)) {
        explorer.select_last();
    } else if (key.is(NamedKey::Home)) {
        explorer.select_first();
    } else if (key.is(NamedKey::Tab)) {
        // Tab skips sections with nothing to show: bookmarks come first if there are some, then
        // the changes of a comparison. With neither, the focus stays in the tree.
        if (!explorer.bookmarks().entries().empty()) {
            app.sidebar_section = SidebarSection::Bookmarks;
            explorer.select_bookmark(explorer.bookmark_selected());
        } else if (app.comparison) {
            app.sidebar_section = SidebarSection::Changes;
        }
    } else if (key.character() == "p" || key.character() == "P") {
        const workspace::Row* row = explorer.selected_row();
        // A path exists only when a row is selected, so row is not null inside this block.
        if (auto path = row ? explorer.row_path(*row) : std::nullopt) {
            if (auto pin = explorer.pinned(*path))
                explorer.unpin(*pin);
            else
                explorer.pin(*path, row->folder ? workspace::BookmarkKind::Folder : workspace::BookmarkKind::File);
        }
    } else if (key.is(NamedKey::Escape)) {
        app.sidebar_focused = false;
    }
    // Keys without a binding also end here as handled, so they do not reach the text while the
    // tree has the keyboard.
    return Task::none();
}

} // namespace editor::app
