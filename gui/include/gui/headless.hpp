#pragma once

#include "gui/application.hpp"

#include <QImage>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gui {

// A host without a window: renders into an image, keeps its own clipboard and records what the
// application asked of the window.
class HeadlessHost final : public Host {
  public:
    explicit HeadlessHost(QSize size) : size_(size) {}
    QSize size() const override { return size_; }
    void set_title(const std::string& title) override { title_ = title; }
    void request_repaint() override { repaints_.push_back(std::nullopt); }
    void request_repaint_area(const QRectF& area) override { repaints_.push_back(area); }
    // The frames asked for since the last take, in order: an area, or none for the whole window.
    std::vector<std::optional<QRectF>> take_repaints() { return std::exchange(repaints_, {}); }
    void resize(QSize size) override;
    void close() override { closed_ = true; }
    void exit() override { exit_requested_ = true; }
    Clipboard& clipboard() override { return clipboard_; }
    void set_cursor_shape(CursorShape shape) override { cursor_shape_ = shape; }
    void set_input_method(const std::optional<InputMethodRequest>& request) override { input_method_ = request; }
    // Answers file dialogs with the paths a test set (none: cancelled) and records each dialog.
    std::vector<std::string> choose_files(const FileDialog& dialog) override {
        dialogs_.push_back(dialog);
        return dialog_answer_;
    }
    void set_file_dialog_answer(std::vector<std::string> paths) { dialog_answer_ = std::move(paths); }
    const std::vector<FileDialog>& dialogs() const { return dialogs_; }

    void set_runtime(Runtime* runtime) { runtime_ = runtime; }
    const std::string& title() const { return title_; }
    bool closed() const { return closed_; }
    bool exit_requested() const { return exit_requested_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    const std::optional<InputMethodRequest>& input_method() const { return input_method_; }

    class MemoryClipboard final : public Clipboard {
      public:
        std::optional<std::string> read() override { return text; }
        void write(std::string value) override { text = std::move(value); }
        std::optional<std::string> text;
    };
    MemoryClipboard& memory_clipboard() { return clipboard_; }

  private:
    QSize size_;
    std::string title_;
    bool closed_ = false;
    bool exit_requested_ = false;
    CursorShape cursor_shape_ = CursorShape::None;
    std::optional<InputMethodRequest> input_method_;
    MemoryClipboard clipboard_;
    std::vector<std::string> dialog_answer_;
    std::vector<FileDialog> dialogs_;
    std::vector<std::optional<QRectF>> repaints_;
    Runtime* runtime_ = nullptr;
};

// Runs an application without a window (QT_QPA_PLATFORM=offscreen): tests send events, read the
// messages they produced, read the state and layout, and render the view into an image.
class HeadlessDriver {
  public:
    // The runtime runs on a manual clock: timers, tooltips and other delays wait for `advance`.
    HeadlessDriver(Runtime::Program program, QSize size);
    ~HeadlessDriver();

    void start(std::vector<TaskAction> initial);
    QImage render();
    // Paints into an existing image of the host's size (the benchmark reuses one).
    void render_into(QImage& image);
    // Paints only `area` of an image that holds the last frame, as the window paints a repaint of an area.
    void render_area_into(QImage& image, const QRectF& area);
    void send(const Event& event);
    void move_to(QPointF position);
    void press(MouseButton button = MouseButton::Left);
    void release(MouseButton button = MouseButton::Left);
    void click(QPointF position, MouseButton button = MouseButton::Left);
    void scroll(QPointF position, ScrollDelta delta);
    void press_key(Key key, Modifiers modifiers = {}, std::string text = {});
    void type_text(std::string_view text);
    void preedit(std::string text);
    void commit(std::string text);
    // Runs the Qt event loop (finished jobs, stream items) until `done` holds or the real time is
    // up. The manual clock stands still meanwhile.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Moves the manual clock forward, firing every timer and delayed redraw due on the way in
    // order, and handles the events already queued. Nothing waits.
    void advance(std::chrono::milliseconds duration);
    // The same as advance: kept for tests written before the clock was manual.
    void run_for(std::chrono::milliseconds duration) { advance(duration); }
    ManualClock& clock() { return *clock_; }
    // The bounds of the widget with this id after the last layout, if it is in the view.
    std::optional<QRectF> bounds_of(const Id& id);

    Runtime& runtime() { return *runtime_; }
    HeadlessHost& host() { return host_; }

  private:
    HeadlessHost host_;
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Runtime> runtime_;
    QImage frame_;
};

template <class State, class Message> class Headless {
  public:
    Headless(State state, Application<State, Message> app, QSize size = {800, 600}, Task<Message> initial = {})
        : state_(std::make_unique<State>(std::move(state))),
          driver_(std::make_unique<HeadlessDriver>(erase_types(*state_, std::move(app)), size)) {
        driver_->runtime().set_message_observer([this](const std::any& message) {
            if (const auto* typed = std::any_cast<Message>(&message))
                messages_.push_back(*typed);
        });
        driver_->start(initial.actions());
    }

    State& state() { return *state_; }
    // Every message the update has seen, in order.
    const std::vector<Message>& messages() const { return messages_; }
    std::vector<Message> take_messages() { return std::exchange(messages_, {}); }
    void run_task(Task<Message> task) { driver_->runtime().run_task(task.actions()); }
    HeadlessDriver& driver() { return *driver_; }
    HeadlessDriver* operator->() { return driver_.get(); }

  private:
    std::unique_ptr<State> state_;
    std::vector<Message> messages_;
    std::unique_ptr<HeadlessDriver> driver_;
};

} // namespace gui
