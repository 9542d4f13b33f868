#pragma once

// The dual-pane file manager inside the studio's window, as the editor's host tab "studio-file-manager":
// created for the open project on first use, fed the keys, pointer events and messages of its tab, its
// requests carried out (approvals through the gate, files opened in the editor, runs started), and asked
// to let go before a project switch, a project close or quitting goes ahead.
//
// Every message of the file manager travels with the instance number current when its task was made; a
// project switch or close starts a new instance, so late answers of the old one are dropped unread.

#include <studio/app/message.hpp>

#include <editor/app/editor_app.hpp>

#include <core/json/value.hpp>

#include <gui/element.hpp>
#include <gui/event.hpp>
#include <gui/task.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_manager::app {
class App;
struct Message;
} // namespace file_manager::app

namespace run {
struct RunPlan;
}

namespace studio::app {

struct StudioApp;

namespace file_manager_tab {

inline constexpr std::string_view tab_key = "studio-file-manager";
inline constexpr std::string_view tab_title = "File Manager";

struct AppDeleter {
    void operator()(::file_manager::app::App* app) const;
};

// The studio's slot for the file manager. Its session lives in `StudioApp::file_manager_session` (the
// form the settings keep), its approvals in `StudioApp::file_gate`, a parked switch, close or quit in
// `StudioApp::pending_transition`.
struct State {
    std::unique_ptr<::file_manager::app::App, AppDeleter> app;
    // Bumped at every reset: messages of an earlier file manager carry an older number.
    std::uint64_t instance = 0;
    // What the editor had unsaved when quitting was asked; the quit goes ahead only if nothing changed since.
    decltype(std::declval<const editor::app::EditorApp&>().unsaved_changes()) quit_snapshot;
    // Whether the tab was in front at the end of the last update.
    bool in_front = false;
    // A run the file manager handed over that the run service is still starting: what to say once it has.
    struct RunLaunched {
        std::optional<std::string> label;
        bool deploy = false;
        // The run service's outcome when an emulator already running picked the program up, and the words
        // said instead.
        std::optional<std::pair<std::string, std::string>> picked_up;
    };
    std::optional<RunLaunched> run_launched;
};

using Task = gui::Task<Message>;

// Creates the file manager when a project is open and there is none; a failure is the notice.
Task ensure(StudioApp& app);
// File Manager in the menus: the file manager, then its tab opened or selected.
Task open(StudioApp& app);
bool active(const StudioApp& app);
// Run at the end of every update: when the tab comes to the front again, the panes over remote sources (a
// network mount, a machine), which no folder watch follows, list their places afresh.
Task follow_front(StudioApp& app);
// Whether a prompt, dialog, picker or menu of the file manager holds every key.
bool owns_keyboard(const StudioApp& app);
// Whether the file manager has transfers or a dialog's operation under way, whose workers may wait for the
// studio's approval: the studio's tick keeps running until they end.
bool working(const ::file_manager::app::App& fm_app);

// A keyboard event of the central area while the tab is active: the editor's tab-strip chords to the
// editor, everything else to the file manager.
Task central_key(StudioApp& app, const gui::keyboard::Event& event);
// A pointer event the workbench took, passed on only while nothing of the studio's is in front.
Task captured_pointer(StudioApp& app, const gui::mouse::Event& event);
// A window event for the file manager; its requests are carried out afterwards.
Task event(StudioApp& app, const gui::Event& event, bool captured);
// A message of the file manager instance `instance`; an older instance's is dropped.
Task forward(StudioApp& app, std::uint64_t instance, ::file_manager::app::Message message);
// Carries out every request the file manager left.
Task drain(StudioApp& app);
// The identities an approval request needed came back: the request is decided and the file manager answered.
Task approval_resolved(StudioApp& app, const msg::ApprovalResolved& resolved);
// The identities of written destinations waiting for approvals came back: those no longer covered reload.
Task written_resolved(StudioApp& app, const msg::WrittenResolved& resolved);
// The studio tick: transfers move on, approvals waiting in the boundary are answered, and a run handed over is
// said once the run service has started it.
Task tick(StudioApp& app);

// Starts a run plan on the run service's own thread; once it has started, with a label the notice names it
// and the Build tab shows.
void execute_run_plan(StudioApp& app, const ::run::RunPlan& plan, std::optional<std::string> label);

// Parks `StudioApp::pending_transition` until the file manager agrees to close; at once when it can.
Task transition(StudioApp& app);
// Finishes the parked transition.
Task resume(StudioApp& app);
// A fresh slot for the project now open (after a switch or close).
void restore(StudioApp& app);
// Whether a window point lies on the file manager's panes.
bool over_panes(const StudioApp& app, float x, float y);
// Keeps the file manager's pane rectangle on the editor area below the tab strip.
void geometry(StudioApp& app);

// The session to save with the project: the live file manager's, else what the slot holds.
std::optional<core::json::Value> session_to_save(const StudioApp& app);

// What the tab shows below the editor's tab strip.
gui::Element<Message> content(const StudioApp& app);

} // namespace file_manager_tab
} // namespace studio::app
