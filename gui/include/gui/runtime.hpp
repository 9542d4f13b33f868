#pragma once

#include "gui/clock.hpp"
#include "gui/subscription.hpp"
#include "gui/task.hpp"
#include "gui/user_interface.hpp"

#include <QObject>
#include <QTimer>

#include <any>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gui {

// What the runtime needs of the place it draws to: a real window or an image in tests.
class Host {
  public:
    virtual ~Host() = default;
    virtual QSize size() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void request_repaint() = 0;
    // Only this area (window coordinates) needs painting anew; the rest of the last frame stands.
    virtual void request_repaint_area(const QRectF& area) {
        (void)area;
        request_repaint();
    }
    virtual void resize(QSize size) = 0;
    virtual void close() = 0;
    virtual void exit() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual void set_cursor_shape(CursorShape shape) = 0;
    // The input method for the coming frame: enabled with a request, disabled without.
    virtual void set_input_method(const std::optional<InputMethodRequest>& request) = 0;
    // Shows a file dialog and waits for the user's choice; empty when cancelled.
    virtual std::vector<std::string> choose_files(const FileDialog& dialog) = 0;
    // Whether a frame was asked for that the host will paint by itself and has not painted yet. A host that
    // paints only when told (a headless window) has none.
    virtual bool frame_pending() const { return false; }
    // The frame asked for is painted as soon as the events already read are handled.
    virtual void paint_soon() {}
    // Whether a frame painted now would reach the screen: a window the platform has not exposed yet says no.
    virtual bool shows_frames() const { return true; }
};

class JobPool;

// The message loop without types: the typed front ends (gui::run, gui::Headless) wrap it.
// Everything here runs on the thread that owns the QGuiApplication.
class Runtime {
  public:
    struct Program {
        std::function<std::vector<TaskAction>(std::any)> update;
        std::function<WidgetPtr()> view;
        std::function<std::vector<SubscriptionRecipe>()> subscription;
        std::function<std::string()> title;
        // True for a message of the application's type; anything else is dropped at the boundary.
        std::function<bool(const std::any&)> accepts;
        // Messages for work the making started that has already finished when the window starts (a file read
        // answered meanwhile): the update takes them in before the first view is built, so that the first frame
        // shows what they bring. Asked once, on this thread; it only looks, never waits.
        std::function<std::vector<std::any>()> finished_before_start;
        // A message the update takes once the first frame has gone to the screen, for work that the first frame
        // does not show and that would only compete with it for the processor (optional).
        std::function<std::any()> after_first_frame;
    };

    // Without a clock the runtime runs on the system clock.
    Runtime(Program program, Host& host, std::shared_ptr<TimeSource> clock = nullptr);
    // Waits up to the shutdown grace for running jobs, then abandons them.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Takes in the work finished before the start, builds the first view and runs the start-up task.
    void start(std::vector<TaskAction> initial);
    // An event from the host. The pointer position is tracked from the pointer events.
    void handle_event(const Event& event);
    void run_task(std::vector<TaskAction> task);
    void resized(QSize size);
    // Draws the current view onto a painter covering the host's size; with an area, only what lies in it
    // (the painter is clipped to it by the caller).
    void paint(QPainter& painter, std::optional<QRectF> area = std::nullopt);

    const UserInterface& user_interface() const { return ui_; }
    UserInterface& user_interface() { return ui_; }
    const Cursor& cursor() const { return cursor_; }
    const TimeSource& clock() const { return *clock_; }
    // Background jobs still running.
    int pending_jobs() const { return pending_jobs_; }
    // Views built so far (tests check that unchanged updates and pointer moves build none).
    long long views_built() const { return views_built_; }
    // Called with every message before the update sees it (the headless runner records them).
    void set_message_observer(std::function<void(const std::any&)> observer) { observer_ = std::move(observer); }
    // How long quitting waits for running jobs before it abandons them.
    void set_shutdown_grace(std::chrono::milliseconds grace) { shutdown_grace_ = grace; }

    // The host's turn to paint is over, with a frame or without one (nothing to paint, nowhere to show it):
    // the paced streams held for it go on, and after the first frame the program hears that it is out.
    void frame_done();
    // Builds a view held back for the first frame, for a host that will not paint soon after all (a window left
    // unexposed at the start); such a host says from then on that it shows frames.
    void build_waiting_view();

    // The earliest time a timer or a delayed redraw is due, if any.
    std::optional<Clock::time_point> next_wake() const;
    // Fires the timers and delayed redraws that are due by the clock's present.
    void wake();

  private:
    struct Timer {
        std::chrono::milliseconds interval;
        Clock::time_point next;
        std::function<std::any(Clock::time_point)> to_message;
    };
    struct Stream;
    struct Mailbox;

    void process(std::vector<std::any> messages);
    void update_with(std::any message);
    void perform(TaskAction action);
    void start_job(TaskAction::Blocking job, AnyMapper mapper);
    void refresh_view();
    void build_view();
    // Asks the host for the frame the updates since the last one need: the areas they named, or all.
    void request_frame();
    void run_pending_operations();
    void relayout();
    void refresh_subscriptions();
    void refresh_streams();
    void drain_stream(const void* key, const std::shared_ptr<Stream>& stream);
    void schedule_redraw(Clock::time_point at);
    void arm_wake_timer();
    void after_event(const Event& event, const UserInterface::Outcome& outcome);

    Program program_;
    Host& host_;
    std::shared_ptr<TimeSource> clock_;
    UserInterface ui_;
    Cursor cursor_;
    std::vector<SubscriptionRecipe> subscriptions_;
    std::deque<std::shared_ptr<Operation>> pending_operations_;
    std::function<void(const std::any&)> observer_;
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<JobPool> pool_;
    std::map<std::pair<long long, int>, Timer> timers_;
    std::map<const void*, std::pair<std::shared_ptr<Stream>, AnyMapper>> streams_;
    std::vector<std::pair<const void*, std::shared_ptr<Stream>>> held_streams_;
    std::unique_ptr<QTimer> wake_timer_;
    std::optional<Clock::time_point> redraw_due_;
    std::map<std::uint64_t, CancelToken> running_jobs_;
    std::uint64_t next_job_ = 0;
    std::chrono::milliseconds shutdown_grace_{500};
    int pending_jobs_ = 0;
    long long views_built_ = 0;
    bool processing_ = false;
    bool view_stale_ = false;
    // What the updates since the last frame changed: only these areas, unless one of them changed more.
    std::optional<QRectF> round_area_;
    bool round_full_ = false;
    // A frame was drawn, and the program was told of the first one.
    bool painted_ = false;
    // A view asked for before the first frame while the host showed none: built once, by the first paint.
    bool view_waits_for_paint_ = false;
    bool first_frame_told_ = false;
};

} // namespace gui
