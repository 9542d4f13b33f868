#pragma once

// What the dialog handlers and views share among themselves.

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/build/contract.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace studio::app::dialogs {

// The folder new projects go to: the trimmed setting when not blank, else "Tamlore Corvana" in Documents.
std::filesystem::path projects_folder(const std::optional<std::string>& setting);

// Whether the shared set-up names a real machine for a template's machine ("c64", "mega65", "amiga").
std::expected<bool, std::string> hardware_configured(const std::expected<::run::setup::Setup, std::string>& setup,
                                                     std::string_view machine);

// The Editor page's rows: font size, keymap, indentation, soft wrap, menu bar, BASIC line numbers.
enum class EditorRowKind : std::uint8_t { FontSize, Keymap, Indent, Wrap, MenuBar, BasicLineNumbers };
Task editor_row(StudioApp& app, std::uint8_t row, std::int8_t value);

// What the Settings dialog's messages do: its pages, the Target page's edits and the Machine page's jobs.
struct SettingsHandler {
    StudioApp& app;
    std::optional<SettingsModal>& modal = app.dialogs.settings;

    Task operator()(SettingsPageSelected m);
    Task operator()(SaveSettings);
    Task operator()(SettingsCommitted m);
    Task operator()(DismissSettings);
    Task operator()(ProjectNameChanged m);
    Task operator()(ProjectsDirBrowse);
    Task operator()(ProjectsDirBrowsed m);
    Task operator()(ProjectsDirReset);
    Task operator()(OpenProjectsFolder);
    Task operator()(ThemeSelected m);
    Task operator()(ThemeLoaded m);
    Task operator()(OpenThemesFolder);
    Task operator()(FolderShown m);
    Task operator()(SetCheck m);
    Task operator()(InstallsChecked m);
    Task operator()(SetBetas m);
    Task operator()(EditorRow m);
    Task operator()(EditTarget m);
    Task operator()(AddTarget);
    Task operator()(DuplicateTarget m);
    Task operator()(RemoveTarget m);
    Task operator()(MakeDefaultTarget m);
    Task operator()(TargetRenameStarted m);
    Task operator()(TargetRenameCancelled);
    Task operator()(TargetRenameInput m);
    Task operator()(TargetRenameSubmitted);
    Task operator()(TargetEntryChanged m);
    Task operator()(TargetEntryBrowse);
    Task operator()(TargetEntryPicked m);
    Task operator()(TargetToolchainChanged m);
    Task operator()(TargetRunChanged m);
    Task operator()(TargetRunArgumentsChanged m);
    Task operator()(TargetCommandChanged m);
    Task operator()(TargetCommandReset);
    Task operator()(TargetDistributionFormatChanged m);
    Task operator()(TargetDistributionNameChanged m);
    Task operator()(TargetDistributionIdChanged m);
    Task operator()(TargetDistributionProgramChanged m);
    Task operator()(TargetSettingChanged m);
    Task operator()(TargetSettingBrowse m);
    Task operator()(TargetSettingBrowsed m);
    Task operator()(IncludePaths m);
    Task operator()(DistributionInputs m);
    Task operator()(MachinePage m);
    Task operator()(SettingsRead m);
    Task operator()(MachineActionDone m);
    Task operator()(MachineToolChanged m);
    Task operator()(MachineToolBrowse m);
    Task operator()(MachineToolBrowsed m);
};

// What the messages of About, Keyboard Shortcuts, Open Recent, New Project and the confirmations do.
struct SmallDialogsHandler {
    StudioApp& app;
    DialogState& d = app.dialogs;

    Task operator()(ShortcutGroupSelected m);
    Task operator()(AboutToggled);
    Task operator()(ShowThirdPartyLicences);
    Task operator()(RecentToggled);
    Task operator()(RecentSelectionMoved m);
    Task operator()(NewProjectNameChanged m);
    Task operator()(NewProjectTemplateSelected m);
    Task operator()(NewProjectModeSelected m);
    Task operator()(NewProjectLocationBrowse);
    Task operator()(NewProjectLocationPicked m);
    Task operator()(CreateProject);
    Task operator()(ProjectCreated m);
    Task operator()(NewProjectClosed);
    Task operator()(ConfirmAccepted);
    Task operator()(ConfirmCancelled);
};

// The recent project folders that can still be opened, other than the open one.
std::vector<std::filesystem::path> openable_recent_projects(const StudioApp& app);

// The Target page's two preview lines for the current form: the build command and the Amiga deploy line.
struct Previews {
    std::expected<std::string, build::PlanError> command;
    std::expected<std::string, build::PlanError> deploy;
};
Previews target_previews(const StudioApp& app);

// The dialog scale for the studio's text size.
float dialog_scale(float text_size);

} // namespace studio::app::dialogs
