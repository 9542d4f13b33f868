#pragma once

// The studio's dialogs over its state: opening, saving and dismissing Settings, the target edits on the open
// project, the handlers of every dialog message, Esc's order and the modal layers the workbench draws.

#include <studio/app/dialogs/message.hpp>
#include <studio/app/update.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace studio::app::dialogs {

// The page the studio keeps selected (persisted as its settings_page text).
Page selected_page(const StudioApp& app);
void select_page(StudioApp& app, Page page);

// Opens the Settings dialog once a job has read the shared set-up and the stored settings (`SettingsRead`).
Task open_settings(StudioApp& app, std::optional<Page> page);
Task settings_read(StudioApp& app, SettingsRead read);
Task commit_settings(StudioApp& app);
void settings_committed(StudioApp& app, SettingsCommitted done);
Task dismiss_settings(StudioApp& app);

// Loads the theme in a job (a user's theme is a file in the configuration folder); its answer gives it to
// the studio and the editor. A failure is written to standard error and keeps the theme shown.
Task select_theme(StudioApp& app, std::string_view name);
Task next_theme(StudioApp& app);
void theme_loaded(StudioApp& app, ThemeLoaded loaded);

// Target edits on the open project's manifest in memory.
struct Renamed {
    std::string old_name;
    std::string new_name;
};
std::expected<std::optional<Renamed>, project::ProjectError> commit_target_rename(StudioApp& app);
std::expected<void, project::ProjectError> flush_target_form(StudioApp& app);
std::expected<std::string, project::ProjectError> finish_target_edit(StudioApp& app, const std::string& name);
std::optional<TargetForm> target_form_named(const StudioApp& app, std::string_view name);
void remove_target(StudioApp& app, const std::string& name);
std::optional<std::string> apply_settings_to_manifest(project::ProjectManifest& manifest, const SettingsModal& modal);

// Every dialog message.
Task update(StudioApp& app, Message message);
// The New Project form as the studio's New Project command opens it; its task gives the Name field the keys.
Task open_new_project(StudioApp& app);
// The widget ids of the New Project dialog's template list, Create button and Name field.
inline constexpr const char* new_project_template_id = "new-project-template";
inline constexpr const char* new_project_create_id = "new-project-create";
inline constexpr const char* new_project_name_id = "new-project-name";

// What Esc closes first, as the message that closes it; none when no dialog is open.
std::optional<app::Message> close_message(const StudioApp& app);
// Whether a dialog takes the keyboard away from the workbench.
bool any_open(const StudioApp& app);
// Arrow keys and Enter inside the open dialog; none when the dialog does not take them.
std::optional<app::Message> dialog_key(const StudioApp& app, const gui::keyboard::KeyPressed& press);

// The open dialogs, bottom to top, for the workbench's modal layers: Settings, Keyboard Shortcuts, New
// Project, Open Recent Project, About and Report a Problem. The confirmation goes above the editor's own
// overlay, so it is apart.
std::vector<gui::Element<app::Message>> layers(const StudioApp& app);
std::optional<gui::Element<app::Message>> confirmation_layer(const StudioApp& app);

// The container that holds the dialog on top, whose fields Tab and Shift+Tab walk.
inline constexpr std::string_view focus_scope = "studio-dialog";
// Tab and Shift+Tab in an open dialog (no confirmation over it) move the focus to its next or previous field.
std::optional<Task> focus_key(const StudioApp& app, const gui::keyboard::KeyPressed& press);

// Wraps a dialog message into the studio's.
app::Message wrap(Message message);

} // namespace studio::app::dialogs
