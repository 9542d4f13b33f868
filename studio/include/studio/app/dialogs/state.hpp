#pragma once

// What the studio holds of its dialogs: the Settings dialog's drafts, the small dialogs' flags, the New
// Project form and the pending confirmation. Plain data; the handlers live in dialogs.hpp.

#include <studio/app/settings/target/target_form.hpp>
#include <studio/app/settings/machine/state.hpp>
#include <studio/project/manifest.hpp>

#include <editor/settings/preferences.hpp>
#include <editor/settings/settings.hpp>

#include <run/setup/setup.hpp>

#include <core/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace studio::app::dialogs {

enum class Page : std::uint8_t { General = 0, Editor = 1, Machine = 2, Project = 3, Target = 4 };

struct PendingRename {
    std::string old_name;
    std::string text;
};

// The open Settings dialog. Everything but the theme, the editor's preferences and the shared machines is a
// draft here until Save.
struct SettingsModal {
    editor::config::EditorConfig editor_snapshot;
    // The editor's own snapshot: what its rows change, the active file's syntax among them.
    editor::settings::SettingsSnapshot editor_settings;
    machine_settings::MachineSettings machines;
    std::string project_name;
    std::string theme_at_opening;
    std::optional<std::string> projects_dir;
    std::optional<TargetForm> form;
    std::optional<PendingRename> rename;
    std::optional<project::ProjectManifest> manifest_snapshot;
    std::optional<std::string> active_at_opening;
    std::set<std::pair<std::string, std::string>> changed_tools;
    core::json::Value::Object tool_drafts;
    core::json::Value::Object stored_tools;
    ::run::setup::Setup setup;
    bool studio_changed = false;
    bool project_changed = false;
    std::optional<bool> check_for_updates; // absent counts as on
    bool offer_betas = false;
    // The tool paths the set-up records as installed by the studio that were not found, looked up by a job
    // when the dialog opened (the view never touches the disk); none until the job answers.
    std::optional<std::set<std::string>> missing_installs;

    // Marks the field changed unless its draft equals the stored value again.
    void track_tool_change(std::string_view tool, std::string_view field);
};

struct NewProjectForm {
    enum class Tone : std::uint8_t { Good = 0, Attention = 1, Failure = 2 };
    std::string name;
    std::optional<std::filesystem::path> location;
    std::optional<std::pair<std::string, Tone>> status;
    std::size_t template_index = 0;
    bool existing = false;
    // Create was pressed and its job makes the folder.
    bool creating = false;
};

namespace confirm {
struct RemoveTarget {
    std::string name;
};
// The kinds other areas ask about; their handlers carry them out.
struct MoveToTrash {
    std::filesystem::path path;
};
struct Discard {
    std::filesystem::path path;
};
struct PowerOff {};
// Run found the emulator unable to start: its settings, by its tool id.
struct SetUpEmulator {
    std::string id;
};
using Action = std::variant<RemoveTarget, MoveToTrash, Discard, PowerOff, SetUpEmulator>;

struct Confirm {
    Action action;
    std::string title;
    std::string body;
    std::string button;
    std::string cancel = "Cancel (Esc)";
};
} // namespace confirm

struct DialogState {
    std::optional<SettingsModal> settings;
    // The one run adapter the Machine page alone shows, when the file manager asked for its set-up.
    std::optional<std::string> file_manager_focus;
    // The Machine page's writes to the shared set-up, which outlive the dialog.
    machine_settings::Jobs machine_jobs;
    // A Save whose job writes the shared set-up's tools and the project file: the dialog as it was saved (it
    // comes back when a write fails) and the manifest before the save, put back when the project file could not
    // be written.
    struct Committing {
        SettingsModal modal;
        std::filesystem::path project_root;
        std::optional<project::ProjectManifest> manifest_before;
    };
    std::optional<Committing> committing;
    bool about = false;
    bool shortcuts = false;
    std::string shortcut_group = "Project";
    bool recent = false;
    std::size_t recent_selection = 0;
    std::optional<NewProjectForm> new_project;
    std::optional<confirm::Confirm> confirm;
};

} // namespace studio::app::dialogs
