#pragma once

// The editor's whole state in one value. Every operation runs on the interface thread, inside an
// update or a call from the host, and never touches the file system: reads and writes are queued
// as requests that the host carries out and answers with messages.

#include <editor/app/document.hpp>
#include <editor/app/host_request.hpp>
#include <editor/app/message.hpp>
#include <editor/app/pane.hpp>
#include <editor/comparison/diff/pair_diff.hpp>
#include <editor/comparison/flow/session.hpp>
#include <editor/help/rows.hpp>
#include <editor/io/records.hpp>
#include <editor/modes/edit_context.hpp>
#include <editor/modes/find_bar.hpp>
#include <editor/modes/key_press.hpp>
#include <editor/modes/standard.hpp>
#include <editor/settings/settings.hpp>
#include <editor/workspace/explorer.hpp>

#include <ui/tabs/drop.hpp>
#include <ui/tabs/strip.hpp>
#include <core/theme/theme.hpp>

#include <gui/event.hpp>
#include <gui/task.hpp>
#include <ui/menu.hpp>

#include <text/context/syntax_service.hpp>
#include <text/registers.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace editor::config {
struct EditorSession;
}

namespace editor::app {

using Task = gui::Task<Message>;
using TabId = ui::tabs::EntryId;
using Strip = ui::tabs::Strip<EditorTab>;
using io::CloseTarget;

inline CloseTarget tab_target(TabId id) {
    return {0, id};
}
inline CloseTarget pane_target(PaneId id) {
    return {1, id};
}

namespace prompt {
struct Open {
    std::string path;
};
struct Quit {
    bool kind = false;
};
struct Close {
    CloseTarget target;
};
struct SwitchWorkspace {
    std::uint64_t workspace = 0;
};
struct CreateWorkspace {};
} // namespace prompt
using Prompt =
    std::variant<prompt::Open, prompt::Quit, prompt::Close, prompt::SwitchWorkspace, prompt::CreateWorkspace>;

struct PendingPosition {
    PaneId pane = 0;
    std::size_t caret = 0;
    std::size_t scroll = 0;
    // A line and column asked for while the file was still being read; wins over caret and scroll.
    std::optional<io::LineColumn> at;
};

struct Rename {
    StripTarget target;
    std::string text;
};

enum class SidebarSection : std::uint8_t { Bookmarks, Files, Changes };

struct ColorMenu {
    StripTarget target;
    Point at;
    std::uint64_t highlighted = 0; // 0 automatic, n slot n - 1
};

struct StripDragState {
    bool group = false;
    std::uint64_t id = 0; // tab index or group id
    Point pressed_at;
};

// The wheel's glide: the pane it scrolls, the pixels still to go and the last frame it moved on.
struct PendingWheel {
    PaneId pane = 0;
    float amount = 0;
    std::optional<std::chrono::steady_clock::time_point> last;
};

struct HeldCompletion {
    io::ReadPurpose purpose;
    fs_agent::protocol::Completion completion;
};

enum class LegalPage : std::uint8_t { Closed, About, Licences };

class EditorApp {
  public:
    static EditorApp with_document(text::TextDocument document, std::optional<std::string> path);
    // The same with the theme names given, rather than listed from the configuration folder.
    static EditorApp with_document(text::TextDocument document, std::optional<std::string> path,
                                   std::vector<std::string> theme_names);

    EditorApp(EditorApp&&) noexcept = default;
    EditorApp& operator=(EditorApp&&) noexcept = default;

    // Documents
    std::map<DocumentId, DocumentState> documents;
    DocumentId next_document_id = 2;

    // Tabs and panes
    Strip tabs;
    PaneId next_pane_id = 2;
    std::map<TabId, std::string> host_tabs;
    std::map<TabId, std::uint64_t> tab_colors;
    std::set<PaneId> start_page_panes;
    std::set<PaneId> markdown_panes;
    std::map<PaneId, float> markdown_scroll;
    std::map<DocumentId, std::vector<PendingPosition>> pending_positions;

    // File requests
    std::vector<io::HostIoRequest> io_requests;
    std::map<io::IoTicket, io::ReadPurpose> pending_reads;
    std::map<io::IoTicket, io::SavePurpose> pending_writes;
    io::IoTicket next_ticket = 1;
    // Workspace 0 and no root (all bits set): never the scope a host gives a root, so reads outside
    // every root take turns apart from the roots' own and a dead folder out there stalls only them.
    fs_agent::FsScope default_scope{0, ~std::uint64_t{0}};

    // File-manager write locks
    std::vector<std::string> write_locks;
    std::set<DocumentId> locked_documents;
    std::vector<HeldCompletion> held_completions;

    // Hand-off to the host, oldest first.
    std::deque<HostRequest> host_requests;
    std::optional<std::uint64_t> host_save_all;
    std::optional<Prompt> prompt;
    bool host_owns_quit = false;
    // The host searches its project for definitions; without it a definition request is refused.
    bool host_finds_definitions = false;
    // The host's say over the help's rows: its own keys where it takes the editor's; none shows them as they are.
    help::HostRows host_help_rows;
    // The product and version the help's title names: the host's, when the editor is shown inside one.
    std::string help_title_product = "Tamlore Editor 1.5.0-alpha.15";
    // Where a relative path typed after ":e" or ":tabe" starts: the host's project folder; without one, the
    // focused file's folder (where ":w" with a relative name writes).
    std::optional<std::string> typed_path_base;
    bool keep_last_tab = false;

    std::optional<Status> status;
    // The tab that was in front when the status was set: the status line of another tab does not show it.
    std::optional<TabId> status_tab;
    // The document whose changed-on-disk Reload was asked for once by key while it held edits; the
    // second ask reloads, so one stray key never throws edits away.
    std::optional<DocumentId> reload_asked;

    // Look and preferences
    core::theme::Theme theme;
    std::vector<std::string> theme_names;
    float font_size = 15;
    std::pair<float, float> cell_size{0, 0};
    std::size_t indent_width = 4;
    KeymapProfile keymap_profile = KeymapProfile::Vim;
    bool wrap = false;
    bool basic_auto_line_numbers = true;
    bool menu_bar_shown = true;
    std::string machine = "c64";
    SyntaxRules syntax_rules;
    std::vector<std::string> recent_files;
    bool preferences_adopted = false;
    std::string preferences_file; // the file adopted, which saving writes

    // Services and shared editing state
    text::Registers registers;
    std::unique_ptr<text::context::SyntaxService> syntax_service;

    // Pointer, strip and dialog state
    Point pointer;
    std::optional<std::pair<PaneId, Point>> drag;
    bool pointer_down = false;
    std::optional<PendingWheel> pending_wheel;
    std::optional<StripDragState> strip_drag;
    std::optional<StripTarget> drop_target;
    std::optional<std::int64_t> strip_edge_zone;
    std::optional<ColorMenu> color_menu;
    std::optional<Rename> rename;
    std::optional<std::string> workspace_rename;
    std::optional<std::string> host_command_line;
    bool search_highlight = false;
    bool help_open = false;
    std::string help_page = "general";
    std::optional<float> window_height;
    // The editor area's width and height in pixels, once the host reported it (a window resize): the one
    // width every pane's columns are computed from.
    std::optional<std::pair<float, float>> region_size;
    // A skipped or failed preferences write is reported once.
    bool preferences_warned = false;
    LegalPage legal_page = LegalPage::Closed;
    // The editor's own settings overlay: shown, its page, and what Dismiss puts back.
    bool settings_shown = false;
    settings::SettingsPage settings_page = settings::SettingsPage::General;
    std::optional<settings::SettingsModal> settings_modal;

    // Comparison against git revisions
    std::optional<compare::Session> comparison;
    std::optional<compare::Picker> compare_picker;
    bool since_common_ancestor = false;
    std::optional<compare::RepoPicker> repo_picker;
    std::optional<std::string> compare_repository;
    std::vector<comparison::RepoCandidate> host_candidates;
    fs_agent::FsScope compare_scope{0x636f6d70, 1};
    // The tab and pane that were active before a diff tab opened.
    std::optional<std::pair<TabId, PaneId>> return_point;
    mutable compare::DiffMemo diff_memo;

    // Keyboard, pointer and the key maps' shared state
    gui::Modifiers modifiers;
    bool window_focused = true;
    // Raised by a host that gives the editor the keyboard (a standalone editor keeps it raised).
    bool keyboard_granted = true;
    bool sidebar_focused = false;
    // The bound workspace's explorer (absent without a workspace) and the sidebar section with the keys.
    std::optional<workspace::ExplorerState> explorer;
    SidebarSection sidebar_section = SidebarSection::Files;
    ui::menu::MenuBarState menu_state = ui::menu::bar_state::Closed{};
    std::optional<modes::FindBar> find_bar;
    std::optional<modes::standard::Prompt> standard_prompt;
    // The vim command line and search line share this text.
    std::string prompt_line;
    std::optional<std::string> last_search;
    // The wheel's horizontal remainder in columns.
    float wheel_columns = 0;
    // The anchor of a pointer drag in the focused pane.
    std::optional<text::CharOffset> drag_anchor;

    // Accessors
    const EditorTab& active_tab() const;
    EditorTab& active_tab_mut();
    std::optional<TabId> active_tab_id() const;
    bool active_is_host_tab() const;
    const EditorPane& active_pane() const;
    EditorPane& active_pane_mut();
    const DocumentState& active_document() const;
    DocumentState& active_document_mut();
    std::optional<std::string> active_file_path() const;
    bool is_welcome() const;
    bool has_open_document() const;
    bool has_unsaved_changes() const;
    std::vector<std::pair<DocumentId, text::Revision>> unsaved_changes() const;
    // Whether any pane of any tab shows the document.
    bool is_shown(DocumentId id) const;
    // Whether a pane other than `except` shows the document.
    bool shown_elsewhere(DocumentId id, PaneId except) const;
    const EditorPane* find_pane(PaneId id) const;
    EditorPane* find_pane_mut(PaneId id);
    std::optional<std::size_t> tab_index_of_pane(PaneId id) const;
    std::vector<DocumentId> documents_of_tab(std::size_t index) const;

    // Documents
    std::pair<DocumentId, text::Selection> install_document(io::LoadedDocument document);
    void replace_document(DocumentId id, io::LoadedDocument document);
    void drop_if_orphaned(DocumentId id);

    // Tabs and panes
    PaneId create_tab(io::LoadedDocument document, std::string title, bool nailed);
    PaneId create_new_tab();
    PaneId create_empty_tab();
    void replace_pane(PaneId pane, io::LoadedDocument document, std::optional<io::LineColumn> at, bool force);
    std::optional<DocumentId> document_of_tab(TabId id) const;
    bool tab_is_nailed(std::size_t index) const;
    bool focus_document(DocumentId id);
    bool focus_doc_tab(const std::string& title);
    Task close_tab_at(std::size_t index);
    void group_with_neighbour(int direction);
    // What releasing the button would do with the tab or group being dragged, over the hovered drop target.
    std::optional<ui::tabs::StripDrop> strip_drop() const;
    // The button came up: the dragged tab or group lands where strip_drop says, and the layout is saved.
    void finish_strip_drag();
    void apply_color(StripTarget target, std::optional<std::uint64_t> slot);
    bool color_target_alive(StripTarget target) const;
    std::optional<std::uint64_t> selected_slot(StripTarget target) const;
    Task commit_rename();
    void finish_rename(RenameOutcome outcome);
    Task settle_strip();
    // Scrolls the active tab's rendered page back to where it was read: the toolkit forgets the scroll of a
    // page it did not show.
    Task restore_active_markdown_scroll() const;

    // Bookkeeping
    void prune_dead_io();
    bool wants_read(const io::ReadPurpose& purpose) const;
    void set_status(Status s) {
        status = std::move(s);
        status_tab = active_tab_id();
    }
    // The status as the status line of the tab in front shows it: none when it belongs to another tab.
    const Status* shown_status() const;
    void leave_host_request(HostRequest request) { host_requests.push_back(std::move(request)); }
    std::vector<HostRequest> take_host_requests();
    std::vector<io::HostIoRequest> take_io_requests();
    bool io_pending() const {
        return !pending_reads.empty() || !pending_writes.empty() || (explorer && explorer->any_loading());
    }

    // Opening
    void open_file(const std::string& path) { open_file_nailed(path); }
    void open_file_nailed(const std::string& path);
    void open_file_preview(const std::string& path);
    void open_file_in_new_tab(const std::string& path);
    void open_file_at(const std::string& path, std::size_t line, std::size_t column);
    void open_file_in_new_tab_at(const std::string& path, std::size_t line, std::size_t column);
    void open_guarded(const std::string& path);
    // A path typed after ":e" or ":tabe" made absolute (see typed_path_base); none, with the reason in the
    // status, when a relative path has nothing to start from.
    std::optional<std::string> typed_path(std::string_view typed);
    void open_path_into_active(const std::string& path, bool discard);
    bool focus_open_path(const std::string& path);
    bool focus_open_canonical_except(const std::string& path, bool exclude, DocumentId id);
    void record_recent(const std::string& path);
    void goto_line(std::size_t line);
    void goto_position(std::size_t line, std::size_t column);

    // File requests and completions
    io::IoTicket take_ticket();
    io::IoTicket queue_read(fs_agent::FsScope scope, fs_agent::ReadOp op, io::ReadPurpose purpose);
    io::IoTicket queue_file_read(const std::string& path, io::ReadPurpose purpose);
    io::IoTicket queue_metadata(const std::string& path, io::ReadPurpose purpose);
    Task complete_host_io(io::HostIoCompletion completion);
    void check_on_disk(const std::vector<DocumentId>& ids);
    void check_files_on_disk();

    // File-manager write locks
    bool path_locked(const std::string& path) const;
    bool document_write_locked(DocumentId id) const;
    bool refuse_external_write(const std::string& path);
    void set_external_write_locks(std::vector<std::string> paths);
    std::vector<std::string> open_document_paths() const;
    void notify_destination_written(const std::string& path);
    void note_deleted_files(const std::vector<std::string>& paths);
    void close_unedited_files_under(const std::string& folder);
    void relocate_documents(const std::string& from, const std::string& to);

    // Saving
    std::optional<io::WriteRefusal> write_refusal_for(DocumentId id) const;
    std::expected<io::IoTicket, io::WriteRefusal> submit_write(DocumentId id, std::optional<std::string> target,
                                                               io::AfterSave then,
                                                               core::Replace replace = core::Replace::Yes);
    Task request_save(io::AfterSave then);
    bool save_document_as(DocumentId id, const std::string& path, io::AfterSave then);
    Task save_all_and_continue(io::AfterSave then);
    Task continue_save(io::AfterSave then);
    bool save_all_files(std::uint64_t token);
    bool step_host_save_all(std::uint64_t token);
    void advance_host_save_all(std::optional<std::string> failure);
    void write_to_named_path(const std::string& typed);
    void named_write_checked(DocumentId id, const std::string& path, bool exists);
    bool refuse_while_saving(std::string_view action);
    void fail_save(const io::SavePurpose& purpose, const std::string& message, bool remember);
    Task resolve_guard_with_save();
    Task resolve_guard_with_discard();
    void resolve_external_reload();
    // Reload by key: a buffer with edits needs the key twice in a row.
    void reload_by_key();
    void resolve_external_keep_mine();
    std::expected<Task, io::RenameRefusal> rename_document(DocumentId id, const std::string& name);

    // Closing and quitting
    Task request_close(CloseTarget target);
    std::vector<DocumentId> abandoned_documents(CloseTarget target) const;
    std::string close_prompt(CloseTarget target) const;
    Task save_closing_and_continue(CloseTarget target);
    Task perform_close(CloseTarget target);
    Task exit_saving(bool quit);
    bool defer_host_close(CloseTarget target);

    // Host pages, reference pages and the start page
    Task open_or_activate_host_tab(const std::string& key, const std::string& title);
    Task complete_host_tab_close(const std::string& key);
    std::optional<std::string> active_host_tab() const;
    bool host_tab_exists(const std::string& key) const;
    DocumentId install_host_page(const std::string& key, const std::string& markdown);
    void mark_host_page(DocumentId id, const std::string& key);
    PaneId open_start_page_tab() { return create_empty_tab(); }
    bool is_start_page_active() const { return is_welcome(); }

    // Sessions
    void restore_session_with_hosts(const config::EditorSession& session,
                                    const std::function<std::optional<std::string>(const std::string&)>& pages,
                                    const std::function<bool(const std::string&)>& host_allowed);

    // Syntax
    bool sync_syntax();
    bool syntax_pending() const;
    // Every pane's folds follow its text after an update; none hides the caret or the top line.
    void settle_folds();

    // Keyboard ownership and the mode keys
    bool has_modal() const;
    bool owns_keyboard() const;
    bool document_owns_keyboard() const;
    // The editing context of the focused text pane; only for text documents.
    modes::EditContext context(bool extend = false);
    bool enter_insert_mode();
    void leave_insert_mode();
    void insert_editing_key(const ui::keys::KeyPress& key);
    void clear_pending_input();
    void enter_visual_for_drag();
    bool handle_byte_navigation(const ui::keys::KeyPress& key);
    bool active_document_locked() const;

    // Viewport
    std::size_t visible_columns_for_pane(const EditorPane& pane) const;
    std::size_t byte_columns_for_pane(const EditorPane& pane) const;
    void auto_scroll();

    // The workspace explorer, present while a workspace is bound
    void bind_workspace(workspace::ExplorerState state);
    void unbind_workspace();
    // Queues one folder listing read per listing the explorer wants.
    void drain_explorer_wants();
    // The explorer's page from the window height, the menu bar and the bookmark rows.
    void sync_explorer_viewport();

    // Comparison
    std::optional<std::vector<compare::Row>> comparison_rows() const;
    std::optional<std::string> comparison_label() const;
    // Git work finished (a commit, a pull): the open comparison's revision is resolved again, and when it now
    // names another commit the comparison, its caption and its open tabs follow that commit.
    void follow_comparison_revision();
    void set_compare_candidates(std::vector<comparison::RepoCandidate> candidates);
    void set_compare_repository(std::optional<std::string> root);
    // A pane for an open text document with the next pane number and the caret at the start.
    EditorPane diff_pane(DocumentId document, std::size_t first_line, float scroll_x, std::size_t visible_lines,
                         CompareRole role);
    void sync_diff_scroll();

    // Writes the preferences file once the user's preferences were adopted.
    void save_config();

    // Settings: the rows any host dialog shows, its snapshot, and the editor's own overlay
    std::vector<settings::SettingRow> settings_schema() const { return settings::schema(*this); }
    settings::SettingsSnapshot capture_settings() const { return settings::capture(*this); }
    void restore_settings(const settings::SettingsSnapshot& snapshot) { settings::restore(*this, snapshot); }
    void open_settings();
    void save_settings();
    void dismiss_settings();
    // The host's theme, not saved; a theme by name, saved.
    void set_theme(core::theme::Theme next);
    void apply_theme(const std::string& name);
    void set_machine(std::string_view id);
    // Detects every document's language again when the preferred language changes; an unknown id
    // changes nothing, an empty one prefers none.
    void set_language(std::string_view id);

  private:
    EditorApp() = default;
    std::vector<DocumentId> dirty_abandoned(CloseTarget target) const;
    void complete_read(io::ReadPurpose purpose, fs_agent::protocol::Completion completion);
    void read_failed(const io::ReadPurpose& purpose, fs_agent::IoKind kind, const std::string& message);
    void read_refused(const io::ReadPurpose& purpose, const std::string& message);
    Task complete_save(io::SavePurpose purpose, io::completion::Saved saved);
    void restore_loaded_positions(DocumentId id);
};

// A text for display: every CR LF and lone CR becomes a line feed.
text::TextDocument display_document(std::string_view text);

// The single entry point for messages: dispatch, then the bookkeeping every message needs.
Task update(EditorApp& app, Message message);
Task dispatch(EditorApp& app, Message message);

// Paths compare by components: repeated and trailing separators and inner "." make no difference.
bool same_path(const std::string& a, const std::string& b);
// Moves the pane's caret to a 1-based line and column, clamped to the text, and scrolls it into view.
void place_caret_at_line(EditorPane& pane, const text::TextBuffer& buffer, std::size_t line, std::size_t column);
// Whether `path` is `folder` or lies under it, component by component.
bool path_under(const std::string& path, const std::string& folder);

} // namespace editor::app
