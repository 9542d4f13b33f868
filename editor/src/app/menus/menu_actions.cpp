// What the File, View and Tabs menus' own entries do beyond the key maps: reload, Markdown preview and the
// active tab's group.

#include "app/keys/input.hpp"

#include <ui/tabs/drop.hpp>

namespace editor::app {

namespace {

// The active tab's group, while it exists.
std::optional<ui::tabs::GroupId> active_group(const EditorApp& app) {
    if (app.tabs.empty())
        return std::nullopt;
    const auto group = app.tabs.entries()[app.tabs.active()].group;
    if (!group || app.tabs.group(*group) == nullptr)
        return std::nullopt;
    return group;
}

} // namespace

bool can_reload_from_disk(const EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab())
        return false;
    const DocumentState& doc = app.active_document();
    return doc.path.has_value() && (doc.is_bytes() || !doc.is_modified());
}

Task reload_from_disk(EditorApp& app) {
    if (can_reload_from_disk(app))
        app.resolve_external_reload();
    return Task::none();
}

Task toggle_markdown_preview(EditorApp& app) {
    if (app.tabs.empty() || app.active_is_host_tab() || app.active_document().text() == nullptr)
        return Task::none();
    const PaneId pane = app.active_pane().id;
    if (app.markdown_panes.erase(pane) > 0)
        return Task::none();
    app.markdown_panes.insert(pane);
    // The page keeps the place it was read at before.
    return app.restore_active_markdown_scroll();
}

Task toggle_active_group(EditorApp& app) {
    if (auto group = active_group(app))
        return update(app, msg::ToggleGroupCollapsed{*group});
    return Task::none();
}

Task ungroup_active_tab(EditorApp& app) {
    const auto group = active_group(app);
    if (!group)
        return Task::none();
    const auto span = app.tabs.group_span(*group);
    if (!span)
        return Task::none();
    const auto entry = app.tabs.entries()[app.tabs.active()].id;
    ui::tabs::apply_drop(app.tabs, ui::tabs::StripDrop{ui::tabs::drop::LeaveGroup{entry, span->second}});
    app.save_config();
    return Task::none();
}

Task rename_active_group(EditorApp& app) {
    if (auto group = active_group(app))
        return update(app, msg::BeginRename{StripTarget{TargetKind::Group, *group}});
    return Task::none();
}

} // namespace editor::app
