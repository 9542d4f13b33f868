#pragma once

// The messages of the studio's dialogs: Settings and its pages, the target form, the Machine page, themes,
// About, Keyboard Shortcuts, Open Recent, New Project and confirmations. The studio carries them in one
// message variant and hands them to dialogs::update.

#include <core/outlined_variant.hpp>
#include <core/theme/theme.hpp>
#include <studio/app/dialogs/state.hpp>
#include <studio/app/settings/machine/state.hpp>
#include <studio/project/list_editors.hpp>
#include <studio/app/settings/file/studio_config.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// A message that a background job sends back says so with `static constexpr bool answers_job = true;` in its
// struct: an open menu lets it through (`menu_bar::swallowed_by_menu`) instead of dropping it.
namespace studio::app::dialogs {

// Settings frame and General page
struct SettingsPageSelected {
    Page page = Page::General;
};
struct SaveSettings {};
struct DismissSettings {};
struct ProjectNameChanged {
    std::string text;
};
struct ProjectsDirBrowse {};
struct ProjectsDirBrowsed {
    std::optional<std::string> path;
};
struct ProjectsDirReset {};
struct OpenProjectsFolder {};
struct ThemeSelected {
    std::string name;
};
// A theme's job answered: the theme, or why it could not be loaded.
struct ThemeLoaded {
    static constexpr bool answers_job = true;
    std::string name;
    std::optional<core::theme::Theme> theme;
    std::string error;
};
struct OpenThemesFolder {};
// A job made a folder and asked the system's file manager to show it: the folder, or the sentence saying why
// not; whether it is shown; and for the themes folder of Settings, the theme names found there.
enum class FolderFault : std::uint8_t {
    ThemesUnavailable, // the themes folder could not be made or found
    CannotCreate,      // the projects folder could not be made
};
using FolderError = Error<FolderFault>;
struct FolderShown {
    static constexpr bool answers_job = true;
    enum class Asked : std::uint8_t { ThemesFolder, ThemesFromMenu, ProjectsFolder };
    Asked asked = Asked::ThemesFolder;
    std::expected<std::filesystem::path, FolderError> folder;
    bool revealed = false;
    std::optional<std::vector<std::string>> theme_names;
};
struct SetCheck {
    bool on = true;
};
struct SetBetas {
    bool on = false;
};
// The installed tool paths of the set-up that were not found.
struct InstallsChecked {
    static constexpr bool answers_job = true;
    std::set<std::string> missing;
};
struct EditorRow {
    std::uint8_t row = 0;
    std::int8_t value = 0;
}; // an Editor page choice
// Project page
struct EditTarget {
    std::string name;
};
struct AddTarget {};
struct DuplicateTarget {
    std::string name;
};
struct RemoveTarget {
    std::string name;
};
struct MakeDefaultTarget {
    std::string name;
};
struct TargetRenameStarted {
    std::string name;
};
struct TargetRenameInput {
    std::string name;
    std::string text;
};
struct TargetRenameSubmitted {};
// Escape in a target's name field: the typed name is dropped and the dialog stays.
struct TargetRenameCancelled {};
// Target page
struct TargetEntryChanged {
    std::string text;
};
struct TargetEntryBrowse {};
struct TargetEntryPicked {
    std::optional<std::string> path;
};
struct TargetToolchainChanged {
    std::string id;
};
struct TargetRunChanged {
    std::string id;
};
struct TargetRunArgumentsChanged {
    std::string text;
};
struct TargetCommandChanged {
    std::string text;
};
struct TargetCommandReset {};
struct TargetDistributionFormatChanged {
    std::string text;
};
struct TargetDistributionNameChanged {
    std::string text;
};
struct TargetDistributionIdChanged {
    std::string text;
};
struct TargetDistributionProgramChanged {
    std::string text;
};
struct TargetSettingChanged {
    std::string adapter;
    std::string key;
    std::string text;
};
struct TargetSettingBrowse {
    std::string adapter;
    std::string key;
};
struct TargetSettingBrowsed {
    std::string adapter;
    std::string key;
    std::optional<std::string> path;
};
struct IncludePaths {
    project::include_paths::Action action;
};
struct DistributionInputs {
    project::distribution_inputs::Action action;
};
// Machine page
struct MachinePage {
    machine_settings::Action action;
};
// The files the Settings dialog opens with, read by a job: the shared set-up (or its error) and the stored
// studio settings, with the page asked for.
struct SettingsRead {
    static constexpr bool answers_job = true;
    std::optional<Page> page;
    std::optional<::run::setup::Setup> setup;
    std::string error;
    settings::StudioConfig stored;
};
// Save's job answered: the shared set-up's failure, when its tools were to be written, and the project file's
// bytes as written or why not, when it was to be saved.
struct SettingsCommitted {
    static constexpr bool answers_job = true;
    bool tools_written = false;
    std::optional<std::string> tools_error;
    std::optional<std::expected<std::string, project::ProjectError>> project;
};
// A Machine page job's answer.
struct MachineActionDone {
    static constexpr bool answers_job = true;
    machine_settings::Request request;
    machine_settings::Result result;
};
struct MachineToolChanged {
    std::string tool;
    std::string key;
    std::string text;
};
struct MachineToolBrowse {
    std::string tool;
    std::string key;
};
struct MachineToolBrowsed {
    std::string tool;
    std::string key;
    std::optional<std::string> path;
};
// Other dialogs
struct ShortcutGroupSelected {
    std::string group;
};
struct AboutToggled {};
// About's "Third-Party Licences": About closes and the licence page opens in the editor area.
struct ShowThirdPartyLicences {};
struct RecentToggled {};
struct RecentSelectionMoved {
    std::int32_t step = 0;
};
struct NewProjectNameChanged {
    std::string text;
};
struct NewProjectTemplateSelected {
    std::size_t index = 0;
};
struct NewProjectModeSelected {
    bool existing = false;
};
struct NewProjectLocationBrowse {};
struct NewProjectLocationPicked {
    std::optional<std::string> path;
};
struct CreateProject {};
// A job made the new project's folder and files: its folder, or why it could not.
struct ProjectCreated {
    static constexpr bool answers_job = true;
    std::expected<std::filesystem::path, project::ProjectError> root;
};
struct NewProjectClosed {};
struct ConfirmAccepted {};
struct ConfirmCancelled {};

using MessageVariant = std::variant<
    SettingsPageSelected, SaveSettings, DismissSettings, ProjectNameChanged, ProjectsDirBrowse, ProjectsDirBrowsed,
    ProjectsDirReset, OpenProjectsFolder, ThemeSelected, ThemeLoaded, OpenThemesFolder, SetCheck, SetBetas,
    InstallsChecked, EditorRow, EditTarget, AddTarget, DuplicateTarget, RemoveTarget, MakeDefaultTarget,
    TargetRenameStarted, TargetRenameInput, TargetRenameSubmitted, TargetRenameCancelled, TargetEntryChanged,
    TargetEntryBrowse, TargetEntryPicked, TargetToolchainChanged, TargetRunChanged, TargetRunArgumentsChanged,
    TargetCommandChanged, TargetCommandReset, TargetDistributionFormatChanged, TargetDistributionNameChanged,
    TargetDistributionIdChanged, TargetDistributionProgramChanged, TargetSettingChanged, TargetSettingBrowse,
    TargetSettingBrowsed, IncludePaths, DistributionInputs, SettingsRead, MachinePage, MachineActionDone,
    SettingsCommitted, MachineToolChanged, MachineToolBrowse, MachineToolBrowsed, ShortcutGroupSelected, AboutToggled,
    ShowThirdPartyLicences, RecentToggled, RecentSelectionMoved, NewProjectNameChanged, NewProjectTemplateSelected,
    NewProjectModeSelected, NewProjectLocationBrowse, NewProjectLocationPicked, CreateProject, ProjectCreated,
    NewProjectClosed, ConfirmAccepted, ConfirmCancelled, FolderShown>;

// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct Message : core::Outlined<MessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace studio::app::dialogs

extern template class core::Outlined<studio::app::dialogs::MessageVariant>;
