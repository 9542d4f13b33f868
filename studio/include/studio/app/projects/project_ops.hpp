#pragma once

// Opening, switching and closing the studio's one project, and the editor made for a project.

#include <studio/app/update.hpp>

#include <chrono>
#include <functional>

namespace studio::app::project_ops {

// "cannot open project: …" for a broken project file, "not a Studio project — …" for a folder without one.
std::expected<project::Project, project::ProjectError> open_picked_project(const std::filesystem::path& path);

// Opens a project on a helper thread and gives up waiting after `limit`, so a folder on a dead network
// mount cannot keep the window away; the helper thread is left to finish on its own.
using ProjectOpener =
    std::function<std::expected<project::Project, project::ManifestError>(const std::filesystem::path&)>;
std::expected<project::Project, project::ManifestError> open_with_limit(
    const std::filesystem::path& path, std::chrono::milliseconds limit, bool& timed_out,
    ProjectOpener opener = [](const std::filesystem::path& p) { return project::Project::open(p); });

editor::app::EditorApp empty_editor(const StudioPaths& paths);
// An editor for the project showing the active target's entry file.
editor::app::EditorApp project_editor(const project::Project& project, const project::ProjectSession& session,
                                      const StudioPaths& paths);

std::optional<std::string> switch_refusal(const StudioApp& app);

Task open_project_dialog(StudioApp& app);
// Opening a project reads its file, the shared set-up and the stored settings: each in a job whose answer
// (`msg::ProjectRead`, then `msg::SwitchRead`) takes the next step.
Task switch_project(StudioApp& app, const std::filesystem::path& path);
Task project_read(StudioApp& app, std::expected<project::Project, project::ProjectError> opened);
Task switch_read(StudioApp& app, msg::SwitchRead read);
Task close_project(StudioApp& app);
Task next_target(StudioApp& app);
// Makes the active editor tab's file the active target's entry and saves the project file.
Task use_active_file_as_entry(StudioApp& app);
// A job writes the project's manifest as it is now (`msg::ProjectFileWritten`); a failure puts `previous` back.
// Quitting waits for it.
Task save_project_file(StudioApp& app, project::ProjectManifest previous, std::string saved);
// The write answered; quitting goes on when it was the last write it waited for.
Task project_file_written(StudioApp& app, msg::ProjectFileWritten written);
// The parked switch or close, once nothing holds it back.
Task finish_transition(StudioApp& app, Transition transition);

// Puts the folder first in the recent list (paths compare component by component), ten at most.
void record_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& folder);

// Hands the editor its file-access roots and, as the folders "Compare Against…" surveys, every explorer root.
void sync_editor_roots(StudioApp& app);
std::vector<editor::comparison::RepoCandidate> compare_candidates(const StudioApp& app);
void apply_active_machine(StudioApp& app);

} // namespace studio::app::project_ops
