// The workspace's bookmarks as the editor drives them: pinning the active file, the sidebar's bookmark
// keys and opening a bookmark.

#include "app/keys/input.hpp"

#include <editor/app/editor_app.hpp>

#include <algorithm>

namespace editor::app {

namespace {

using gui::NamedKey;

// The explorer must be bound, as it is dereferenced without a check; activate_bookmark returns
// early without one.
void warn(EditorApp& app, std::string text) {
    app.explorer->notice = workspace::ExplorerNotice{std::move(text), workspace::NoticeKind::Warning};
}

} // namespace

void select_bookmark(EditorApp& app, std::size_t index) {
    if (!app.explorer)
        return;
    app.explorer->select_bookmark(index);
    app.sidebar_section = SidebarSection::Bookmarks;
}

Task activate_bookmark(EditorApp& app) {
    if (!app.explorer)
        return Task::none();
    const auto& entries = app.explorer->bookmarks().entries();
    const std::size_t selected = app.explorer->bookmark_selected();
    // The selection can lie outside the list, for instance when there are no bookmarks at all.
    if (selected >= entries.size())
        return Task::none();
    // A copy, so that the id and kind stay usable whatever resolving does to the list.
    const workspace::Bookmark bookmark = entries[selected];
    const auto path = app.explorer->resolve_bookmark(bookmark.id);
    if (!path) {
        warn(app, "That bookmark's root is unavailable");
        return Task::none();
    }
    if (bookmark.kind == workspace::BookmarkKind::Folder) {
        // The folder tree shows a folder of its roots; one outside them has gone from the workspace.
        if (!app.explorer->root_of(*path))
            warn(app, "That folder is no longer in this workspace");
        return Task::none();
    }
    app.open_file_nailed(path->string());
    return Task::none();
}

void toggle_pin_active_file(EditorApp& app) {
    const auto path = app.active_file_path();
    if (!path || !app.explorer)
        return;
    // The id of an existing pin decides the direction: found, it is removed; not found, the file
    // is pinned.
    if (auto id = app.explorer->pinned(*path))
        app.explorer->unpin(*id);
    else
        app.explorer->pin(*path, workspace::BookmarkKind::File);
}

void remove_bookmark(EditorApp& app, std::uint64_t id) {
    if (app.explorer)
        app.explorer->unpin(id);
}

void move_bookmark(EditorApp& app, std::uint64_t id, std::int64_t step) {
    if (!app.explorer)
        return;
    const auto index = app.explorer->bookmarks().position(id);
    if (!index)
        return;
    // Signed arithmetic lets a step go below zero before the clamp. With four entries, index 1 and
    // step -3 gives -2, clamped to 0, and step 5 gives 6, clamped to 3. The id was found, so count
    // is at least 1 and the clamp bounds are in order.
    const auto count = static_cast<std::int64_t>(app.explorer->bookmarks().entries().size());
    const std::int64_t target = std::clamp(static_cast<std::int64_t>(*index) + step, std::int64_t{0}, count - 1);
    app.explorer->move_bookmark(id, static_cast<std::size_t>(target));
}

// None means the section does not have the keyboard and the key is free for others. Once it has,
// even a key without a binding returns a task and counts as handled.
std::optional<Task> bookmark_section_key(EditorApp& app, const ui::keys::KeyPress& key) {
    if (!app.explorer || !app.sidebar_focused || app.sidebar_section != SidebarSection::Bookmarks)
        return std::nullopt;
    workspace::ExplorerState& explorer = *app.explorer;
    const std::size_t selected = explorer.bookmark_selected();
    if (key.is(NamedKey::Enter))
        return activate_bookmark(app);
    if (key.is(NamedKey::Tab)) {
        app.sidebar_section = app.comparison ? SidebarSection::Changes : SidebarSection::Files;
    } else if (key.is(NamedKey::ArrowDown) || key.is(NamedKey::ArrowUp)) {
        // Moving up stops at 0, because the unsigned index would wrap below it. Moving down may
        // ask for one past the last entry. With Alt held the bookmark itself moves instead of the
        // selection.
        const int step = key.is(NamedKey::ArrowDown) ? 1 : -1;
        if (key.held.alt)
            explorer.nudge_bookmark(step);
        else
            explorer.select_bookmark(step > 0 ? selected + 1 : (selected == 0 ? 0 : selected - 1));
    } else if (key.character() == "p" || key.character() == "P") {
        const auto& entries = explorer.bookmarks().entries();
        if (selected < entries.size())
            explorer.unpin(entries[selected].id);
    } else if (key.is(NamedKey::Escape)) {
        // Only the keyboard is given up; the section stays chosen.
        app.sidebar_focused = false;
    }
    return Task::none();
}

} // namespace editor::app
