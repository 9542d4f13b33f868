#pragma once

// Everything that happens to the studio arrives as one Message: a window or keyboard event no widget
// took, a timer, a finished picker, a command, or a message for the embedded editor.

#include <core/outlined_variant.hpp>
#include <studio/app/search_in_files/message.hpp>
#include <studio/app/source_control/action.hpp>
#include <studio/app/dialogs/message.hpp>
#include <studio/app/dialogs/update_message.hpp>
#include <studio/app/wizard/state.hpp>
#include <studio/build/asset_plan.hpp>
#include <studio/build/machine.hpp>
#include <studio/app/workbench/divider.hpp>
#include <studio/menus/studio_menus.hpp>
#include <studio/project/explorer_folders.hpp>
#include <studio/project/project.hpp>
#include <studio/app/settings/file/settings_error.hpp>
#include <studio/app/settings/file/studio_config.hpp>

#include <editor/workspace/bookmark_list.hpp>

#include <editor/app/message.hpp>

#include <run/run_plan.hpp>
#include <run/setup/setup.hpp>

#include <gui/event.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace file_manager::app {
struct Message;
}

namespace term {
struct StartedShell;
}

namespace studio::services::file_effects {
struct ApprovalAsked;
struct WrittenResolved;
} // namespace studio::services::file_effects

namespace studio::app {

struct Message;

namespace sidebar {
struct OutlineResult;
struct TreeChangeDone;
} // namespace sidebar

// The keyboard belongs to one workbench region at a time.
enum class Region : std::uint8_t { Editor = 0, Terminal = 1, Sidebar = 2 };

enum class BottomTab : std::uint8_t { Build = 0, SourceControl = 1, Search = 2 };

enum class SidebarPanel : std::uint8_t { Explorer = 0, Docs = 1, Outline = 2 };

// A message that a background job sends back says so with `static constexpr bool answers_job = true;` in its
// struct: an open menu lets it through (`menu_bar::swallowed_by_menu`) instead of dropping it.
namespace msg {
// Update cycle
struct Editor {
    editor::app::Message message;
};
struct Tick {};
struct Quit {};
struct Noop {};
// Input routing
struct Event {
    gui::Event event;
};
struct Cancel {};
struct FocusRegion {
    Region region = Region::Editor;
};
enum class ZoomStep : std::uint8_t { Larger = 0, Smaller = 1, Default = 2 };
struct Zoom {
    ZoomStep step = ZoomStep::Larger;
};
// Workbench
struct SidebarToggled {};
struct SidebarPanelToggled {
    SidebarPanel panel = SidebarPanel::Explorer;
};
struct DockToggled {};
struct DockTabSelected {
    BottomTab tab = BottomTab::Build;
};
struct TerminalToggled {};
struct TerminalNew {};
struct TerminalSelected {
    std::size_t index = 0;
};
struct TerminalClosed {
    std::size_t index = 0;
};
struct CursorBlink {};
struct TerminalManagerToggled {};
struct TerminalMaximizeToggled {};
struct TerminalRenameStarted {
    std::size_t index = 0;
};
struct TerminalRenameInput {
    std::string text;
};
struct TerminalRenameSubmitted {};
struct TerminalRenameCancelled {};
struct TerminalPasted {
    std::optional<std::string> text;
};
// The window's first frame is on the screen: the first terminal's shell starts now (see
// StartOptions::first_shell).
struct FirstFrameShown {};
// A job started the shell of the terminal with this number (see terminal_ops::open_new).
struct TerminalStarted {
    static constexpr bool answers_job = true;
    std::uint32_t number = 0;
    std::shared_ptr<term::StartedShell> shell;
};
// Source control
struct Git {
    source_control::GitAction action;
};
struct GitMessageChanged {
    std::string text;
};
struct GitFileOpened {
    std::string path;
};
struct GitMarkToggled {
    std::string path;
    source_control::List list = source_control::List::Changes;
};
struct GitMarksToggled {
    source_control::List list = source_control::List::Changes;
};
struct DividerPressed {
    geometry::Divider divider = geometry::Divider::Sidebar;
};
struct DividerDoubleClicked {
    geometry::Divider divider = geometry::Divider::Sidebar;
};
struct DividerNudged {
    geometry::Divider divider = geometry::Divider::Sidebar;
    std::int8_t step = 0;
};
// A pointer event a widget took: a divider drag follows it, and the embedded file manager learns of it.
struct CapturedPointer {
    gui::mouse::Event event;
};
// Projects
struct OpenProject {};
struct ProjectPicked {
    std::optional<std::string> path;
};
struct OpenRecentProject {
    std::string path;
};
struct CloseProject {};
struct NextTarget {};
struct UseActiveFileAsEntry {};
struct NewProject {};
// Settings and themes
// The page byte 255, no page of its own, keeps the page the dialog showed last.
inline constexpr dialogs::Page remembered_settings_page = static_cast<dialogs::Page>(255);
struct OpenSettings {
    dialogs::Page page = remembered_settings_page;
};
struct ShortcutsToggled {};
struct NextTheme {};
// Build, run and machines
struct Build {};
struct Run {};
struct BuildAndRun {};
struct BuildDistribution {};
struct SendAssets {};
struct MachineAction {
    studio::build::machine::Message action;
};
struct NextDiagnostic {};
struct DiagnosticPressed {
    std::size_t index = 0;
};
// Search
struct SearchInFiles {};
struct Search {
    search_in_files::PanelMessage message;
};
// Menu bar
struct MenuOpen {
    std::optional<std::size_t> menu;
};
struct MenuHoverTitle {
    std::size_t menu = 0;
};
struct MenuHoverItem {
    std::size_t entry = 0;
};
struct MenuCommand {
    menus::Command command = menus::Command::Quit;
}; // menu items with no message of their own
// Dialogs and their pages
struct Dialog {
    dialogs::Message message;
};
// Report a Problem and the update check's notice
struct ReportToggled {};
struct OpenReportDraft {};
struct CopyReport {};
struct Update {
    updates::UpdateMessage message;
};
// The Set Up Machine wizard, its machine chooser and their jobs
struct Wizard {
    wizard_flow::Message message;
};
// Sidebar: panels, trees, the Explorer's toolbar and inline field, pins and the Docs filter
struct SidebarPanelSelected {
    SidebarPanel panel = SidebarPanel::Explorer;
};
struct SidebarTabsScrolled {
    float dx = 0;
};
struct TreeRowPressed {
    std::size_t index = 0;
};
struct TreeRowEntered {
    std::size_t index = 0;
};
struct TreeRowExited {
    std::size_t index = 0;
};
struct TreeRowDoubleClicked {
    std::size_t index = 0;
};
struct TreeRowMiddleClicked {
    std::size_t index = 0;
};
// The left button came up over a row, or over a widget that took the release: a drag ends there.
struct TreeDragReleased {};
struct ExplorerNewFile {};
struct ExplorerNewFolder {};
struct ExplorerRename {};
struct ExplorerDelete {};
struct ExplorerRefresh {};
struct ExplorerTogglePin {};
struct ExplorerFolders {
    project::explorer_folders::Action action;
};
struct TreeEditInput {
    std::string text;
};
struct TreeEditSubmit {};
struct TreeEditCancelled {};
struct BookmarkPressed {
    std::size_t index = 0;
};
struct BookmarkDoubleClicked {
    std::size_t index = 0;
};
struct BookmarkMoved {
    editor::workspace::BookmarkId id = 0;
    std::int64_t step = 0;
};
struct BookmarkUnpinned {
    editor::workspace::BookmarkId id = 0;
};
struct DocsQueryChanged {
    std::string text;
};
// A message of the embedded file manager, with the number of the instance whose task produced it.
struct FileManager {
    std::uint64_t instance = 0;
    std::shared_ptr<const file_manager::app::Message> message;
};
// The identities an approval request of the file manager instance `instance` needs, resolved on the pool.
struct ApprovalResolved {
    static constexpr bool answers_job = true;
    std::uint64_t instance = 0;
    std::shared_ptr<const services::file_effects::ApprovalAsked> asked;
};
// The identities of written destinations whose reload waits for the approvals that cover them.
struct WrittenResolved {
    static constexpr bool answers_job = true;
    std::uint64_t instance = 0;
    std::shared_ptr<const services::file_effects::WrittenResolved> resolved;
};
// The chosen menu item's own message.
struct MenuChosen {
    std::shared_ptr<const Message> message;
};
// The project file of a project being opened was read: the project, or why it cannot be opened.
struct ProjectRead {
    static constexpr bool answers_job = true;
    std::expected<project::Project, project::ProjectError> project;
};
// What switching to that project reads besides: the shared set-up (or why it cannot be read), under the number
// of its read (see setup_reads), and the stored settings (none when they cannot be used).
struct SwitchRead {
    static constexpr bool answers_job = true;
    std::uint64_t setup_number = 0;
    std::expected<::run::setup::Setup, std::string> setup;
    std::optional<settings::StudioConfig> stored;
};
// A job read the shared set-up (see setup_reads).
struct SetupRead {
    static constexpr bool answers_job = true;
    std::uint64_t number = 0;
    std::expected<::run::setup::Setup, std::string> setup;
};
// A job looked at the files Put Assets sends: the plan of the copy, or the notice that refuses it.
struct AssetsPlanned {
    static constexpr bool answers_job = true;
    std::expected<build::etherload::AssetsPlan, build::Notice> plan;
    // The shared set-up as the job read it afresh.
    std::optional<SetupRead> setup_read;
};
// A job read the shared set-up afresh for a machine action: the action then runs on what it read.
struct MachineSetupRead {
    static constexpr bool answers_job = true;
    SetupRead read;
    studio::build::machine::Message action;
    // Power Off, already confirmed by the user.
    bool confirmed = false;
};
// A job found the program Run starts and planned its run: the plan for the run service, or the notice that
// refuses it.
struct RunPlanned {
    static constexpr bool answers_job = true;
    std::expected<::run::RunPlan, build::Notice> plan;
    // The shared set-up as the job read it afresh.
    std::optional<SetupRead> setup_read;
    // The tool id of the emulator that cannot start yet ("vice-x64sc"), when that refused the run.
    std::optional<std::string> emulator_not_set_up;
};
// A job wrote the project file after an edit: the bytes written or why not, the manifest put back when it
// failed, and what a success says.
struct ProjectFileWritten {
    static constexpr bool answers_job = true;
    std::filesystem::path root;
    project::ProjectManifest previous;
    std::expected<std::string, project::ProjectError> written;
    std::string saved;
};
// Quitting wrote what was left to write: the failure sentences, if any.
struct QuitWritten {
    static constexpr bool answers_job = true;
    std::vector<std::string> failures;
};
// Of the recent projects asked about, those that still hold their project file (see recent_checking).
struct RecentChecked {
    static constexpr bool answers_job = true;
    std::vector<std::filesystem::path> asked;
    std::vector<std::filesystem::path> holding;
};
// A save of the editor's preferences ended: the failure sentence, when it failed.
struct EditorPreferencesWritten {
    static constexpr bool answers_job = true;
    std::optional<std::string> failure;
};
// A save of the settings file ended (see settings_saving).
struct SettingsWritten {
    static constexpr bool answers_job = true;
    std::expected<void, settings::SettingsError> outcome;
};
struct OutlineBuilt {
    static constexpr bool answers_job = true;
    std::shared_ptr<const sidebar::OutlineResult> result;
};
// The Explorer's folders asked for since the last hand-over go to the read helper.
struct ExplorerReadsDue {
    static constexpr bool answers_job = true;
};
// A job attached or detached an Explorer folder on a copy of the project (see sidebar_file_ops): the project's
// folder, its folders and project file bytes after the edit, and what the edit asks of the studio.
struct ExplorerFoldersEdited {
    static constexpr bool answers_job = true;
    std::filesystem::path root;
    std::vector<std::filesystem::path> folders;
    std::optional<std::string> disk_text;
    project::explorer_folders::Outcome outcome;
};
// A job looked for a pinned entry on disk: where it is (none: not reachable), whether a pinned folder lies in the
// Explorer's roots, and how it opens (a kept tab or a preview).
struct BookmarkChecked {
    static constexpr bool answers_job = true;
    std::filesystem::path root;
    editor::workspace::BookmarkId id = 0;
    std::size_t index = 0;
    std::optional<std::filesystem::path> path;
    bool in_roots = false;
    bool keep = false;
};
// A job carried out a change of files the Explorer asked for (see services/tree_edits.cpp).
struct TreeChanged {
    static constexpr bool answers_job = true;
    std::shared_ptr<const sidebar::TreeChangeDone> done;
};
} // namespace msg

using MessageVariant = std::variant<
    msg::Editor, msg::Tick, msg::Quit, msg::Noop, msg::Event, msg::Cancel, msg::FocusRegion, msg::Zoom,
    msg::SidebarToggled, msg::SidebarPanelToggled, msg::DockToggled, msg::DockTabSelected, msg::TerminalToggled,
    msg::TerminalNew, msg::TerminalSelected, msg::TerminalClosed, msg::CursorBlink, msg::DividerNudged,
    msg::DividerPressed, msg::DividerDoubleClicked, msg::CapturedPointer, msg::OpenProject, msg::ProjectPicked,
    msg::OpenRecentProject, msg::CloseProject, msg::NextTarget, msg::UseActiveFileAsEntry, msg::NewProject,
    msg::OpenSettings, msg::ShortcutsToggled, msg::NextTheme, msg::Build, msg::Run, msg::BuildAndRun,
    msg::BuildDistribution, msg::SendAssets, msg::MachineAction, msg::NextDiagnostic, msg::DiagnosticPressed,
    msg::SearchInFiles, msg::TerminalManagerToggled, msg::TerminalMaximizeToggled, msg::TerminalRenameStarted,
    msg::TerminalRenameInput, msg::TerminalRenameSubmitted, msg::TerminalRenameCancelled, msg::TerminalPasted, msg::Git,
    msg::GitMessageChanged, msg::GitFileOpened, msg::GitMarkToggled, msg::GitMarksToggled, msg::MenuOpen,
    msg::MenuHoverTitle, msg::MenuHoverItem, msg::MenuChosen, msg::MenuCommand, msg::Dialog, msg::Search, msg::Wizard,
    msg::SidebarPanelSelected, msg::SidebarTabsScrolled, msg::TreeRowPressed, msg::TreeRowEntered, msg::TreeRowExited,
    msg::TreeRowDoubleClicked, msg::TreeRowMiddleClicked, msg::TreeDragReleased, msg::ExplorerNewFile,
    msg::ExplorerNewFolder, msg::ExplorerRename, msg::ExplorerDelete, msg::ExplorerRefresh, msg::ExplorerTogglePin,
    msg::ExplorerFolders, msg::TreeEditInput, msg::TreeEditSubmit, msg::TreeEditCancelled, msg::BookmarkPressed,
    msg::BookmarkDoubleClicked, msg::BookmarkMoved, msg::BookmarkUnpinned, msg::DocsQueryChanged, msg::OutlineBuilt,
    msg::ExplorerReadsDue, msg::FileManager, msg::ReportToggled, msg::OpenReportDraft, msg::CopyReport, msg::Update,
    msg::SettingsWritten, msg::EditorPreferencesWritten, msg::ProjectRead, msg::SwitchRead, msg::RecentChecked,
    msg::QuitWritten, msg::ProjectFileWritten, msg::SetupRead, msg::MachineSetupRead, msg::AssetsPlanned,
    msg::RunPlanned, msg::ExplorerFoldersEdited, msg::BookmarkChecked, msg::TerminalStarted, msg::TreeChanged,
    msg::ApprovalResolved, msg::WrittenResolved, msg::FirstFrameShown>;

// Copied, moved and destroyed out of line, in message.cpp (see core::Outlined).
struct Message : core::Outlined<MessageVariant> {
    using Outlined::Outlined;
    using Outlined::operator=;
};

} // namespace studio::app

extern template class core::Outlined<studio::app::MessageVariant>;
