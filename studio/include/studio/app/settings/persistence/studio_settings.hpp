#pragma once

// The studio state's side of its settings file: what a save copies out of the live state, and what a
// start or a project switch takes back from the stored record.

#include <studio/app/studio_app.hpp>
#include <studio/app/settings/file/start_values.hpp>
#include <studio/app/settings/file/studio_config.hpp>

namespace studio::app {

// Copies the live state into a loaded record; keys the state does not hold keep their stored values.
void fill_studio_config(const StudioApp& app, settings::StudioConfig& config);

// Panel sizes, visibility and choices taken from the start values.
void apply_start_values(StudioApp& app, const settings::StartValues& start);

// The project's stored memory, or none.
const settings::ProjectConfig* stored_project(const settings::StudioConfig& config, const project::Project& project);

// The session remembered for the project when its target still exists, else the project's own default.
project::ProjectSession restored_session(const project::Project& project, const settings::StudioConfig& config);

// What the studio takes back of one project when it opens it: its session, its editor (the saved tabs,
// or the active target's entry file without saved tabs) and the memory the studio keeps for it.
struct RestoredProject {
    project::ProjectSession session;
    editor::app::EditorApp editor;
    editor::workspace::BookmarkList bookmarks;
    std::optional<std::string> compare_repository;
    std::optional<core::json::Value> file_manager_session;
};
// Puts a restored project's memory into the state (the session and editor are the caller's).
void adopt_project_memory(StudioApp& app, RestoredProject& restored);
// What the documentation pages of restored tabs are found with: the active target's catalog, made as a build
// context of the project with this keychain and set-up sees it, and made only when a saved tab shows a page.
struct CatalogSources {
    std::shared_ptr<const ::run::credentials::Keychain> keychain;
    ::run::setup::Setup setup;
};
RestoredProject restore_project(const project::Project& project, const settings::StudioConfig& config,
                                const StudioPaths& paths, const CatalogSources& catalog);

// After a project was closed: the fill, then no last project. A failure is shown every time.
void forget_last_project(StudioApp& app);

// Reads the settings file silently: the defaults on any failure.
settings::StudioConfig stored_settings(const StudioApp& app);

} // namespace studio::app
