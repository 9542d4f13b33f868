#pragma once

// The whole state of the dual-pane file manager as the studio embeds it, and the one update through
// which every message changes it. It lives on the interface thread; source work runs as background
// tasks that answer with messages, and worker threads reach the host only through the approval
// boundary.

#include <file_manager/app/app_state.hpp>
#include <file_manager/app/settings/config_saver.hpp>
#include <file_manager/app/context/context_menu.hpp>
#include <file_manager/app/hex/hex_viewer.hpp>
#include <file_manager/app/host_request.hpp>
#include <file_manager/app/machines/machines.hpp>
#include <file_manager/app/machines/machines_tools.hpp>
#include <file_manager/app/message.hpp>
#include <file_manager/app/session.hpp>
#include <file_manager/config/config.hpp>
#include <file_manager/pane/folder_watch.hpp>
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/pane/pane_tasks.hpp>
#include <file_manager/queue/transfer_queue.hpp>
#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/router.hpp>

#include <core/theme/theme.hpp>
#include <run/credentials/keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <gui/clock.hpp>
#include <gui/event.hpp>
#include <gui/subscription.hpp>
#include <gui/task.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_manager::app {

using Task = gui::Task<Message>;

inline constexpr std::size_t notice_limit = 200;
inline constexpr float default_text_size = 15.0f;
inline constexpr float min_text_size = 8.0f;
inline constexpr float max_text_size = 40.0f;
inline constexpr std::string_view fallback_theme = "neon-retro";

class App {
  public:
    struct Built;

    // Settings, panes and services; the two first listings come back as the task.
    static Built build(SharedRouter router, Config config, std::optional<std::string> config_warning, Location left,
                       Location right, std::filesystem::path config_path, run::setup::SetupFile setup_file);

    Task update(Message message);
    // Window events while the file manager's tab has the input; at most one message each.
    Task handle_event(const gui::Event& event, gui::EventStatus status);
    Task handle_key(const gui::Key& key, std::uint32_t modifiers, gui::PhysicalKey physical = {});
    // The timers the host runs for the file manager, rebuilt from the state after every update.
    gui::Subscription<Message> subscription() const;
    Task queue_tick();
    void notify(std::string text, NoticeTone tone);
    void notify(Notice notice) { notify(std::move(notice.text), notice.tone); }

    PaneState& pane(PaneId id) { return id == PaneId::Left ? left : right; }
    const PaneState& pane(PaneId id) const { return id == PaneId::Left ? left : right; }
    std::uint64_t& serial(PaneId id) { return list_serial[static_cast<std::size_t>(id)]; }

    // Pane and dialog operations.
    Task go_to(PaneId pane, LocationId location);
    Task reload(PaneId pane);
    // The same reload, the pane's listing selecting and showing `reveal` once it arrives, unless the cursor has
    // left `cursor_before` by then.
    Task reload_revealing(PaneId pane, std::optional<EntryId> reveal, std::optional<EntryId> cursor_before);
    Task navigated(PaneId pane);
    // Watches the local folders the panes show (and those opened in place); run after every message.
    void watch_shown_folders();
    // Follows those folders and reloads a pane whose folders changed on disk, one listing at a time per pane;
    // none when nothing is to be listed. Run when the watch's notices arrive (the host tick) and when a
    // listing made for a change is back.
    Task follow_folders();
    Task begin_create(PaneId pane, CreateKind kind);
    Task confirm_mutation_dialog();
    void save_config();
    // Which saved SSHFS connections are mounted, asked of the mounts table by a job.
    Task refresh_sshfs_mounted() const;
    std::optional<machines::RetroTarget> retro_target(std::string_view id) const;
    // The machines of the shared set-up. It may sit on a slow mount and another program may hold its lock,
    // so it is read and written off the interface thread, each within its limit of `job_limits`.
    Task refresh_setup();
    // What the connections card waits for; one at a time, a newer look replaces it.
    Task look_for_card(machines::CardLook look);
    // Whether the file manager's own state lets it write the set-up; a refusal is put on the card. The
    // set-up's own check comes with the job that writes or waits.
    bool save_guard_allows();
    Task save_machine(run::setup::Kind kind, std::optional<std::string> address, std::string name,
                      std::optional<std::string> tool_path);
    // Saves the etherload location or the Apollo deploy drawer when its field changed, as saving a machine
    // does: the file manager's own check here, the set-up's own with the job.
    Task save_tool(machines::ToolToSave::Field field);
    Task start_mega65(bool save);
    machines::SaveGuard save_guard() const { return {config_path, config_warning, migration_error}; }

    // The close handshake and the host's side of the approval boundary.
    bool request_close();
    Task confirm_close();
    void finish_close();
    bool close_blocked() const;
    std::optional<HostRequest> take_host_request();
    void answer_filesystem(std::uint64_t number, Verdict verdict);

    // The context menu and opening files.
    Task context_message(ContextMessage message);
    Task context_key(const gui::Key& key);
    // What opening an entry led to: entered like a folder (`enter`), refused, or a head read.
    struct OpenAnswer {
        bool enter = false;
        Task task;
    };
    OpenAnswer open_file(PaneId pane, const EntryId& entry, OpenMode mode);
    Task open_in_default_app(std::filesystem::path path, std::string name);
    // The background check of whether the opener may have the active pane's cursor entry, when that
    // entry changed since the last one; the menu bar offers "Open with Default App" from its answer.
    Task check_cursor_opener();

    // Embedding in the host: created at once over two folders, drawn in the host's theme, its places and
    // bookmarks kept per project by the host. The task reads the user's preferences and finds what the two
    // folders are (each answer fills in the file manager as it comes) and then lists them.
    static Built embedded(const std::filesystem::path& left, const std::filesystem::path& right);
    void adopt_theme(core::theme::Theme host_theme);
    Task restore_session(const FileManagerSession& session);
    FileManagerSession capture_session() const;

    // Services and shared handles.
    SharedRouter router;
    std::shared_ptr<LocalProvider> local;
    std::shared_ptr<run::credentials::Keychain> keychain;
    run::setup::SetupFile setup_file;
    HostBoundary host_boundary;
    MutationGate boundary_channel;
    std::deque<HostRequest> host_requests;
    std::uint64_t operations_in_flight = 0;

    // Panes.
    PaneState left;
    PaneState right;
    PaneId active = PaneId::Left;
    std::array<std::uint64_t, 2> list_serial{0, 0};
    std::array<std::optional<gui::Clock::time_point>, 2> scrolled_at;
    std::array<PaneScroll, 2> list_scroll;
    FolderWatch folder_watch;
    std::array<bool, 2> folder_changed{false, false}; // seen since the pane's last listing started
    std::array<bool, 2> following{false, false};      // a listing for a change is on its way
    std::uint32_t modifiers = 0;
    // The chords (symbol labels such as "⌘R") that the host answers itself while the file manager is in front;
    // its card and menus leave them out, as they do nothing here. Empty: every chord is the file manager's.
    std::function<bool(std::string_view)> host_chord;
    bool host_takes(std::string_view chord) const;

    // Transfers and files.
    queue::TransferQueue queue;
    std::string conflict_name;
    std::optional<MutationDialog> dialog;
    Config config;
    std::filesystem::path config_path;
    std::optional<std::string> config_warning;
    std::shared_ptr<ConfigSaver> config_saver;
    // The embedded file manager's settings are on their way: nothing is written before they are read, and a
    // save asked meanwhile is made once they are.
    bool config_pending = false;
    bool config_save_waiting = false;

    // Look.
    core::theme::Theme theme;
    std::vector<std::string> theme_names;
    float text_size = default_text_size;
    Size window_size{1100.0f, 780.0f};
    Bounds window_bounds{0.0f, 0.0f, 1100.0f, 780.0f};
    Point cursor;
    std::optional<ColumnResize> resize;
    Card card = Card::None;
    std::uint8_t settings_section = 0;
    ConnectionsSection connections_section = ConnectionsSection::Sshfs;
    DockTab dock_tab = DockTab::Notices;
    bool dock_hidden = false;
    CloseFlags close_prompt;

    std::vector<Notice> notices;
    std::uint64_t notices_recorded = 0; // every notice counts, those dropped past the limit too
    std::optional<Picker> picker;

    // Connection forms.
    std::string sshfs_remote;
    std::string sshfs_mount_point;
    bool sshfs_connecting = false;
    bool sshfs_save = false;
    std::optional<Notice> sshfs_status;
    std::vector<bool> sshfs_mounted;
    // The machines of the shared set-up, the retro forms and the connected retro targets.
    machines::MachinesState retro;
    std::uint8_t mega65_warning = 2; // 0 or 1: a MEGA65 connect waits on the warning, with this save flag
    std::optional<std::string> migration_error;
    std::optional<DisconnectPrompt> disconnect;

    std::optional<ContextMenu> context_menu;
    std::optional<hex::HexView> hex;
    std::uint64_t hex_serial = 0;
    RunState run;
    // How long background work on the keychain and the shared set-up may take.
    background::Limits job_limits;
    // The last opener check of the active cursor entry: the entry and, once answered, the verdict.
    std::optional<std::pair<EntryId, std::optional<context::OpenerRefusal>>> cursor_opener;

  private:
    App(SharedRouter router, Config config, std::optional<std::string> config_warning, Location left, Location right,
        std::filesystem::path config_path, run::setup::SetupFile setup_file);
};

struct App::Built {
    App app;
    Task task;
};

// Where a delete in the pane goes, from what its place offers.
DeleteMode delete_mode_for(const PaneState& pane);
// "'{name}' cannot {verb}." when the pane's place does not offer `capability`.
std::optional<std::string> refused(const PaneState& pane, Capability capability, std::string_view verb);
// The home folder, or "/" without one.
Location home_location(const LocalProvider& local);

namespace persist {
// The user's preferences (theme, text size, columns, SSHFS connections, MEGA65 and run choices); places
// and the menu-bar choice stay the target's.
void copy_preferences(Config& target, const Config& source);
} // namespace persist

} // namespace file_manager::app
