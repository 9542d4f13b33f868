#pragma once

// Showing a folder in the system's file manager: the themes folder (from Settings or the Help menu) and the
// projects folder. Making the folder and starting the file manager can wait, so a job does both and answers with
// `FolderShown`, whose notice says where the folder is.

#include <studio/app/dialogs/message.hpp>

#include <gui/task.hpp>

#include <filesystem>

namespace studio::app {
struct StudioApp;
struct Message;
} // namespace studio::app

namespace studio::app::dialogs {

using Task = gui::Task<app::Message>;

Task show_themes_folder(FolderShown::Asked asked);
Task show_projects_folder(const std::filesystem::path& folder);
void folder_shown(StudioApp& app, FolderShown shown);

} // namespace studio::app::dialogs
