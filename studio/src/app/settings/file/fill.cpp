/*
 * Copies the running studio's state into a StudioConfig ahead of saving. Fields not assigned here
 * keep the values the config already had.
 */
#include <studio/app/settings/file/fill.hpp>

#include <studio/app/settings/file/settings_file.hpp>

namespace studio::settings {

void fill(StudioConfig& config, const LiveSettings& live) {
    // Both sides must be positive; a size such as 0 by 600 leaves the stored pair whole instead of
    // mixing old and new.
    if (live.window_width > 0 && live.window_height > 0) {
        config.window_width = live.window_width;
        config.window_height = live.window_height;
    }
    config.focus = live.panels.focus;
    config.sidebar_visible = live.panels.sidebar_visible;
    config.terminal_visible = live.panels.terminal_visible;
    config.terminal_manager_visible = live.panels.terminal_manager_visible;
    config.output_visible = live.panels.output_visible;
    config.bottom_tab = live.panels.bottom_tab;
    config.settings_page = live.panels.settings_page;
    config.sidebar_panel = live.panels.sidebar_panel;
    config.sidebar_width = live.sidebar_width;
    config.tool_rows = live.tool_rows;
    config.output_body_height = live.output_body_height;
    config.tool_rows_before_maximize = live.tool_rows_before_maximize;
    config.theme = live.theme;
    // Emptied first, so the stored list matches the live one in content and order instead of
    // growing with each call.
    config.recent_projects.clear();
    for (const auto& recent : live.recent_projects) {
        config.recent_projects.push_back(path_text(recent));
    }
    // Without an open project, last_project and the stored project entries stay as they were.
    if (!live.project) {
        return;
    }
    const LiveProject& project = *live.project;
    std::string key = project_key(project.folder);
    config.last_project = key;
    // Creates the entry on a project's first save; other projects' entries are untouched.
    ProjectConfig& entry = config.projects[key];
    entry.bookmarks = project.bookmarks;
    entry.compare_repository = project.compare_repository;
    entry.active_target = project.active_target;
    entry.editor_session = project.editor_session;
    entry.file_manager_session = project.file_manager_session;
}

} // namespace studio::settings
