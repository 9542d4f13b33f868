#pragma once

// The studio's one application state. Built once before the first frame; changed only by the update.

#include <studio/app/dialogs/state.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/message.hpp>
#include <studio/error.hpp>
#include <studio/app/settings/persistence/quitting.hpp>
#include <studio/app/projects/recent_checking.hpp>
#include <studio/app/search_in_files/panel.hpp>
#include <studio/app/settings/persistence/editor_preferences_saving.hpp>
#include <studio/app/settings/persistence/settings_saving.hpp>
#include <studio/app/settings/persistence/setup_reads.hpp>
#include <studio/app/sidebar/state.hpp>
#include <studio/app/source_control/source_control.hpp>
#include <studio/app/terminal/manager.hpp>
#include <studio/build/build_context.hpp>
#include <studio/build/build_service.hpp>
#include <studio/build/machine.hpp>
#include <studio/app/workbench/workbench.hpp>
#include <studio/project/project.hpp>
#include <studio/project/session.hpp>
#include <studio/report/report.hpp>
#include <studio/services/gate.hpp>
#include <studio/releases/check.hpp>

#include <editor/app/editor_app.hpp>
#include <editor/io/editor_io.hpp>
#include <editor/workspace/bookmark_list.hpp>

#include <run/credentials/keychain.hpp>
#include <run/service/run_service.hpp>
#include <run/setup/setup_file.hpp>

#include <ui/menu.hpp>

#include <core/channel.hpp>
#include <core/json/value.hpp>
#include <core/theme/theme.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace studio::app {

// The one line in the status row; a new notice replaces the shown one.
using build::Notice;
using build::Tone;

inline Notice notice_good(std::string text) {
    return {std::move(text), Tone::Good};
}
inline Notice notice_attention(std::string text) {
    return {std::move(text), Tone::Attention};
}
inline Notice notice_failure(std::string text) {
    return {std::move(text), Tone::Failure};
}

// A divider being dragged: where the pointer and the divider's size were when the drag began.
struct DividerDrag {
    geometry::Divider divider = geometry::Divider::Sidebar;
    float start_x = 0;
    float start_y = 0;
    float start_size = 0;
};

enum class AfterBuild : std::uint8_t { Nothing, Run, Image };

// What waits for the embedded tools to let go before it happens.
enum class Transition : std::uint8_t { TabClosed, SwitchProject, CloseProject, Quit };

// Where the studio keeps what it reads and writes at start; tests point these into a temporary folder.
struct StudioPaths {
    std::filesystem::path settings; // the studio's settings file
    std::filesystem::path setup;    // the shared set-up file
    std::string helper_executable;  // this program, started again as the editor's read helper
    // The user's editor preferences, which every editor the studio makes adopts; empty: editors keep
    // their defaults and write no preferences.
    std::filesystem::path editor_preferences;
    // The editor's theme names as listed once; none: an editor made lists them from the configuration folder.
    std::optional<std::vector<std::string>> editor_theme_names;
};

// What a worker was doing when it failed.
enum class WorkerFault : std::uint8_t {
    Image,  // making a distribution image
    Assets, // sending the assets to the machine
};
using WorkerError = Error<WorkerFault>;

// A worker's one result: a text for the notice, or why it failed.
using WorkerResult = std::expected<std::string, WorkerError>;

struct StudioApp {
    StudioApp(editor::app::EditorApp editor, StudioPaths paths, std::shared_ptr<::run::credentials::Keychain> keychain);
    StudioApp(StudioApp&&) = delete;

    editor::app::EditorApp editor;
    StudioPaths paths;
    ::run::setup::SetupFile setup_file;
    // The shared set-up as last read, which Build, Run and the machine actions use.
    setup_reads::State setup;
    std::shared_ptr<::run::credentials::Keychain> keychain;
    TerminalManager terminals;
    // The first terminal, shown while its shell waits for the window's first frame to start (see
    // StartOptions::first_shell).
    std::optional<ShellStart> first_shell;
    // The terminal being renamed in the list and the text typed so far.
    std::optional<TerminalRename> terminal_rename;
    // The Source Control tab's git working tree.
    source_control::GitService git;
    // The prompt count each terminal (by its session id) had when the tick last looked: a new prompt in the
    // project reads the git status again.
    std::map<std::uint32_t, std::uint64_t> terminal_prompts;
    // The File Manager operations under way; the studio's own changes wait for them.
    services::gate::State file_gate;
    // The Search tab of the dock.
    search_in_files::Panel search;
    core::theme::Theme theme;
    std::vector<std::string> theme_names;
    // The theme being loaded by a job, the latest one asked for; its answer is dropped for any other.
    std::optional<std::string> theme_asked;

    std::optional<project::Project> project;
    std::optional<project::ProjectSession> session;
    // The open project's pinned locations, and what the settings file keeps for it on behalf of parts
    // that are not open (written back unchanged by every save).
    editor::workspace::BookmarkList bookmarks;
    std::optional<core::json::Value> file_manager_session;
    // The embedded file manager, once its tab was first used.
    file_manager_tab::State file_manager;
    std::optional<Notice> notice;
    bool save_failure_reported = false;
    settings_saving::State settings_saves;
    editor_preferences::State editor_preferences_saves;
    std::vector<std::filesystem::path> recent_projects;
    recent_checking::State recent_checks;
    std::optional<std::filesystem::path> projects_dir;

    build::BuildService build;
    ::run::RunService run;
    std::unique_ptr<editor::io::EditorIo> io;

    // Monospace metrics of the editor's font size.
    float font_size = 15;
    float cell_width = 0;
    float cell_height = 0;

    // Ticks since background activity was last seen; the tick runs fast while this is below 90.
    std::uint32_t idle = 0;
    // A project's saved tabs were restored: the next tick scrolls the rendered page in front back to where it
    // was read, once the page has been laid out.
    bool restore_markdown_scroll = false;

    // Layout values.
    float window_width = 0;
    float window_height = 0;
    float sidebar_width = 240;
    float output_body_height = 180;
    std::uint16_t tool_rows = 12;
    std::optional<std::uint16_t> tool_rows_before_maximize;
    bool sidebar_visible = true;
    bool terminal_visible = false;
    bool terminal_manager_visible = true;
    bool output_visible = false;
    Region focus = Region::Editor;
    SidebarPanel sidebar_panel = SidebarPanel::Explorer;
    BottomTab bottom_tab = BottomTab::Build;
    std::string settings_page = "general";
    // The last pointer position in window coordinates.
    float cursor_x = 0;
    float cursor_y = 0;
    std::optional<DividerDrag> divider_drag;

    // Build and run flow.
    AfterBuild after_build = AfterBuild::Nothing;
    std::uint64_t save_ticket = 0;
    std::optional<std::uint64_t> pending_build;
    std::optional<core::Receiver<WorkerResult>> image_result;
    std::optional<core::Receiver<WorkerResult>> asset_result;
    // Put Assets' job is looking at the files to send.
    bool assets_planning = false;
    std::size_t diagnostic_cursor = 0;
    build::machine::State machine;

    ui::menu::MenuBarState menu_bar = ui::menu::bar_state::Closed{};
    // The sidebar's trees, hover, drag, inline field, pin cursor and Docs filter.
    sidebar::SidebarState sidebar;
    dialogs::DialogState dialogs;
    wizard_flow::State setup_wizard;

    // The release check of this run, and the problem report while its dialog is open.
    update::UpdateCheck updates{true, false};
    std::optional<report::Report> report;

    std::optional<Transition> pending_transition;
    quitting::State quitting;
    // The project a parked switch will open.
    std::optional<project::Project> switch_to;

    bool has_project() const { return project.has_value() && session.has_value(); }

    // The workbench's numbers and what decides which bands show, for the geometry's arithmetic.
    geometry::Workbench workbench() const;
    geometry::Presence presence() const;
    geometry::Layout layout() const { return geometry::layout(workbench(), presence()); }
    // 0 elsewhere, 1 the terminal area, 2 the sidebar.
    std::uint8_t region_at(float x, float y) const;
    // Stores a divider's proposed size within its limits; whether it changed (by a pixel, or a row).
    bool set_divider_size(geometry::Divider divider, float size);
    bool over_terminal_viewport(float x, float y) const;
    // The active terminal's cell under a window point, when there is one.
    std::optional<term::GridPoint> terminal_grid_point(float x, float y) const;
    void set_notice(Notice n) { notice = std::move(n); }
    const project::Target& active_target() const;

    // Everything a build, run or machine operation needs, from the set-up as last read; or the notice that
    // refuses it.
    std::expected<build::BuildContext, Notice> build_context() const;
};

} // namespace studio::app
