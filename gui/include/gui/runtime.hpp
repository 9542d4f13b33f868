#pragma once

#include "gui/subscription.hpp"
#include "gui/task.hpp"
#include "gui/user_interface.hpp"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <any>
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
  virtual void resize(QSize size) = 0;
  virtual void close() = 0;
  virtual void exit() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual void set_cursor_shape(CursorShape shape) = 0;
  // The input method for the coming frame: enabled with a request, disabled without.
  virtual void set_input_method(const std::optional<InputMethodRequest>& request) = 0;
  // Shows a file dialog and waits for the user's choice; empty when cancelled.
  virtual std::vector<std::string> choose_files(const FileDialog& dialog) = 0;
};

// The message loop without types: the typed front ends (gui::run, gui::Headless) wrap it.
// Everything here runs on the thread that owns the QGuiApplication.
class Runtime {
 public:
  struct Program {
    std::function<std::vector<TaskAction>(std::any)> update;
    std::function<WidgetPtr()> view;
    std::function<std::vector<SubscriptionRecipe>()> subscription;
    std::function<std::string()> title;
  };

  Runtime(Program program, Host& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Builds the first view and runs the start-up task.
  void start(std::vector<TaskAction> initial);
  // An event from the host. The pointer position is tracked from the pointer events.
  void handle_event(const Event& event);
  void run_task(std::vector<TaskAction> task);
  void resized(QSize size);
  // Draws the current view onto a painter covering the host's size.
  void paint(QPainter& painter);

  const UserInterface& user_interface() const { return ui_; }
  UserInterface& user_interface() { return ui_; }
  const Cursor& cursor() const { return cursor_; }
  // Background jobs still running.
  int pending_jobs() const { return pending_jobs_; }
  // Called with every message before the update sees it (the headless runner records them).
  void set_message_observer(std::function<void(const std::any&)> observer) { observer_ = std::move(observer); }

 private:
  void process(std::vector<std::any> messages);
  void perform(TaskAction action);
  void refresh_view();
  void relayout();
  void refresh_subscriptions();
  void schedule_redraw(Clock::time_point at);
  void after_event(const UserInterface::Outcome& outcome);
  void job_finished(std::any message, AnyMapper mapper);

  Program program_;
  Host& host_;
  UserInterface ui_;
  Cursor cursor_;
  std::vector<SubscriptionRecipe> subscriptions_;
  std::deque<std::shared_ptr<Operation>> pending_operations_;
  std::function<void(const std::any&)> observer_;
  std::unique_ptr<QObject> receiver_;
  std::unique_ptr<QThreadPool> pool_;
  std::map<std::pair<long long, int>, std::unique_ptr<QTimer>> timers_;
  std::unique_ptr<QTimer> redraw_timer_;
  std::optional<Clock::time_point> redraw_due_;
  int pending_jobs_ = 0;
  bool processing_ = false;
};

}  // namespace gui
