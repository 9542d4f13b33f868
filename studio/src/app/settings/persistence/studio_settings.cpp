/*
 * Carries state between the running studio and its settings record. On the way out, live_settings
 * takes a snapshot and save_studio_config queues a change that fills the record from it. On the
 * way in, apply_start_values sets the window's layout, while restore_project builds a project's
 * session and editor and adopt_project_memory moves the rest into the app. stored_settings reads
 * the record with the changes not yet written laid over it.
 */
#include <studio/app/projects/project_ops.hpp>
#include <studio/app/settings/persistence/studio_settings.hpp>
#include <studio/app/update.hpp>

#include <studio/app/settings/file/fill.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <studio/docs/catalog_for_context.hpp>

#include <editor/settings/session.hpp>

#include <array>
#include <string_view>

namespace studio::app {

namespace {

// A name's position is its SettingsPageConfig value, and the code casts in both directions. The
// order must match that enumeration, and each enumerator needs a name, because apply_start_values
// indexes without a check.
constexpr std::array<std::string_view, 5> settings_pages{"general", "editor", "machine", "project", "target"};

// "machine" stands at index 2 and gives the enumerator of value 2; a name not in the list gives
// General.
settings::SettingsPageConfig page_config(std::string_view page) {
    for (std::size_t i = 0; i < settings_pages.size(); ++i)
        if (settings_pages[i] == page)
            return static_cast<settings::SettingsPageConfig>(i);
    return settings::SettingsPageConfig::General;
}

settings::PanelChoices panel_choices(const StudioApp& app) {
    settings::PanelChoices panels;
    // Only the terminal is told apart; focus in any other region is stored as the editor.
    panels.focus = app.focus == Region::Terminal ? settings::FocusConfig::Terminal : settings::FocusConfig::Editor;
    panels.sidebar_visible = app.sidebar_visible;
    panels.terminal_visible = app.terminal_visible;
    panels.terminal_manager_visible = app.terminal_manager_visible;
    panels.output_visible = app.output_visible;
    // The live enumerations list their choices in the record's order.
    panels.bottom_tab = static_cast<settings::BottomTabConfig>(app.bottom_tab);
    panels.sidebar_panel = static_cast<settings::SidebarPanelConfig>(app.sidebar_panel);
    panels.settings_page = page_config(app.settings_page);
    return panels;
}

// Copies the values out of the app, so the snapshot can be written later while the app goes on
// changing.
settings::LiveSettings live_settings(const StudioApp& app) {
    settings::LiveSettings live;
    live.window_width = app.window_width;
    live.window_height = app.window_height;
    live.panels = panel_choices(app);
    live.sidebar_width = app.sidebar_width;
    live.tool_rows = app.tool_rows;
    if (app.tool_rows_before_maximize)
        live.tool_rows_before_maximize = *app.tool_rows_before_maximize;
    live.output_body_height = app.output_body_height;
    live.theme = app.theme.name;
    live.recent_projects = app.recent_projects;
    // Without an open project live.project stays empty. With one, app.session must be set too, as
    // it is read unchecked.
    if (app.has_project()) {
        settings::LiveProject project;
        project.folder = app.project->root;
        project.bookmarks = app.bookmarks;
        project.compare_repository = app.editor.compare_repository;
        project.active_target = app.session->active;
        project.editor_session = editor::config::capture_session(app.editor);
        project.file_manager_session = file_manager_tab::session_to_save(app);
        live.project = std::move(project);
    }
    return live;
}

// Reopens the stored tabs, or makes the project's usual new editor when nothing was stored or the
// stored session has no tabs.
editor::app::EditorApp editor_for(const project::Project& project, const project::ProjectSession& session,
                                  const settings::ProjectConfig* stored, const StudioPaths& paths,
                                  const CatalogSources& sources) {
    if (!stored || !stored->editor_session || stored->editor_session->tabs.empty())
        return project_ops::project_editor(project, session, paths);
    auto editor = project_ops::empty_editor(paths);
    // A documentation tab asks the active target's catalog for its page by the page's identifier; a page the
    // catalog no longer has leaves its tab out. The File Manager's tab comes back, and the first update makes
    // its file manager.
    std::optional<docs::Catalog> catalog;
    auto page = [&](const std::string& id) -> std::optional<std::string> {
        // Built for the first documentation tab that asks and kept for the others, so a session
        // without such tabs does not pay for a catalog.
        if (!catalog)
            catalog = docs::catalog_for_context(
                build::BuildContext(project.root, session.active_target(project), sources.keychain, sources.setup));
        const docs::CatalogEntry* entry = docs::find_page(*catalog, id);
        return entry ? std::optional(entry->text) : std::nullopt;
    };
    editor.restore_session_with_hosts(*stored->editor_session, page,
                                      [](const std::string& key) { return key == file_manager_tab::tab_key; });
    return editor;
}

} // namespace

void fill_studio_config(const StudioApp& app, settings::StudioConfig& config) {
    settings::fill(config, live_settings(app));
}

void save_studio_config(StudioApp& app) {
    auto live = live_settings(app);
    // The key has to be taken before live is moved into the change below. As the change's fill_of
    // it lets ask replace a waiting fill of the same project, while a fill for another project
    // keeps its own entry.
    std::string project = live.project ? settings::project_key(live.project->folder) : std::string();
    settings_saving::ask(app,
                         {[live = std::move(live)](settings::StudioConfig& config) { settings::fill(config, live); },
                          std::move(project)});
}

void forget_last_project(StudioApp& app) {
    save_studio_config(app);
    // Asked after the save, since changes apply in the order asked and the clear must have the
    // last word. With nullopt as its fill_of it is neither merged into an earlier fill nor
    // replaced by a later one.
    settings_saving::ask(app, {settings::clear_last_project, std::nullopt});
}

settings::StudioConfig stored_settings(const StudioApp& app) {
    auto loaded = settings::load_at(app.paths.settings);
    // A file that cannot be used gives plain defaults, and the unwritten changes are not applied
    // to them.
    if (loaded.reason)
        return {};
    settings_saving::apply_unwritten(app, loaded.value);
    // A member of a local is not moved on return by itself; without the move the whole config
    // would be copied.
    return std::move(loaded.value);
}

void apply_start_values(StudioApp& app, const settings::StartValues& start) {
    app.sidebar_width = start.sidebar_width;
    app.output_body_height = start.output_body_height;
    app.tool_rows = static_cast<std::uint16_t>(start.tool_rows);
    // Reset first, so a value from before does not survive when the start values have none.
    app.tool_rows_before_maximize.reset();
    if (start.tool_rows_before_maximize)
        app.tool_rows_before_maximize = static_cast<std::uint16_t>(*start.tool_rows_before_maximize);
    app.sidebar_visible = start.panels.sidebar_visible;
    app.terminal_visible = start.panels.terminal_visible;
    app.terminal_manager_visible = start.panels.terminal_manager_visible;
    app.output_visible = start.panels.output_visible;
    app.focus = start.panels.focus == settings::FocusConfig::Terminal ? Region::Terminal : Region::Editor;
    // These casts reverse the ones in panel_choices and rest on the same matching order of the
    // enumerations.
    app.sidebar_panel = static_cast<SidebarPanel>(start.panels.sidebar_panel);
    app.bottom_tab = static_cast<BottomTab>(start.panels.bottom_tab);
    app.settings_page = std::string(settings_pages[static_cast<std::size_t>(start.panels.settings_page)]);
}

// The pointer leads into config, so it holds only while config lives and keeps that entry. Null
// means nothing is stored for this project.
const settings::ProjectConfig* stored_project(const settings::StudioConfig& config, const project::Project& project) {
    auto found = config.projects.find(settings::project_key(project.root));
    return found == config.projects.end() ? nullptr : &found->second;
}

// Begins on the manifest's default target and asks for the stored one only if there is one.
project::ProjectSession restored_session(const project::Project& project, const settings::StudioConfig& config) {
    project::ProjectSession session{project.manifest.default_target};
    const settings::ProjectConfig* stored = stored_project(config, project);
    if (stored && stored->active_target)
        session.set_active_target(project, *stored->active_target);
    return session;
}

RestoredProject restore_project(const project::Project& project, const settings::StudioConfig& config,
                                const StudioPaths& paths, const CatalogSources& catalog) {
    const settings::ProjectConfig* stored = stored_project(config, project);
    // The session comes before the editor because documentation tabs are looked up in the active
    // target's catalog.
    project::ProjectSession session = restored_session(project, config);
    RestoredProject restored{
        session, editor_for(project, session, stored, paths, catalog), {}, std::nullopt, std::nullopt};
    // For a project not seen before, the bookmarks stay empty and the two optionals unset.
    if (stored) {
        restored.bookmarks = stored->bookmarks;
        restored.compare_repository = stored->compare_repository;
        restored.file_manager_session = stored->file_manager_session;
    }
    return restored;
}

// Empties these fields of restored. The compare repository goes to the editor that app holds now,
// so the restored editor must already be in place or the value is lost when it is replaced.
void adopt_project_memory(StudioApp& app, RestoredProject& restored) {
    app.bookmarks = std::move(restored.bookmarks);
    app.editor.set_compare_repository(std::move(restored.compare_repository));
    app.file_manager_session = std::move(restored.file_manager_session);
}

} // namespace studio::app
