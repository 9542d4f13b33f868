#include "gui/runtime.hpp"

#include "gui/font.hpp"
#include "gui/log.hpp"
#include "gui/paragraph.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

namespace gui {
namespace {

std::any map_message(const AnyMapper& mapper, std::any message) {
  return mapper ? mapper(std::move(message)) : message;
}

// The text being composed, shown at the caret of the widget that asked for the input method.
void draw_composition(QPainter& painter, const InputMethodRequest& request) {
  if (!request.preedit || request.preedit->text.empty()) return;
  TextParams params;
  params.size = request.text_size.value_or(default_text_size);
  params.wrapping = Wrapping::None;
  Span composing(request.preedit->text);
  composing.underline = true;
  const Paragraph paragraph({composing}, params);
  const QPointF at = request.cursor.topLeft();
  const QRectF box(at, paragraph.min_bounds());
  painter.fillRect(box, QColor(255, 255, 255));
  paragraph.draw(painter, at, Color::black());
  painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 1), QColor(0, 0, 0));
}

std::vector<std::any> one(std::any message) {
  std::vector<std::any> messages;
  messages.push_back(std::move(message));
  return messages;
}

}  // namespace

Runtime::Runtime(Program program, Host& host)
    : program_(std::move(program)), host_(host), receiver_(std::make_unique<QObject>()),
      pool_(std::make_unique<QThreadPool>()), redraw_timer_(std::make_unique<QTimer>()) {
  register_hack_faces();
  // The pool grows with the work: a blocking job never waits for another to finish.
  pool_->setMaxThreadCount(256);
  pool_->setExpiryTimeout(10000);
  redraw_timer_->setSingleShot(true);
  redraw_timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(redraw_timer_.get(), &QTimer::timeout, receiver_.get(), [this] {
    redraw_due_.reset();
    relayout();
    host_.request_repaint();
  });
}

Runtime::~Runtime() {
  timers_.clear();
  pool_->waitForDone();
  // Results that arrived after the last event loop turn are dropped with the receiver.
  receiver_.reset();
}

void Runtime::start(std::vector<TaskAction> initial) {
  refresh_view();
  refresh_subscriptions();
  run_task(std::move(initial));
}

void Runtime::refresh_view() {
  ui_.rebuild(program_.view());
  relayout();
  if (program_.title) host_.set_title(program_.title());
  while (!pending_operations_.empty()) {
    auto operation = std::move(pending_operations_.front());
    pending_operations_.pop_front();
    auto messages = ui_.operate(std::move(operation));
    relayout();
    if (!messages.empty()) process(std::move(messages));
  }
  host_.request_repaint();
}

void Runtime::relayout() {
  ui_.layout(QSizeF(host_.size()), cursor_);
  host_.set_cursor_shape(ui_.mouse_interaction(cursor_));
}

void Runtime::resized(QSize size) {
  (void)size;
  relayout();
  handle_event(window::Resized{size});
}

void Runtime::paint(QPainter& painter) {
  // Widgets see the redraw request first (input-method anchors place the candidate window).
  const auto outcome = ui_.dispatch(window::RedrawRequested{}, cursor_, host_.clipboard(), Clock::now());
  host_.set_input_method(outcome.input_method);
  ui_.draw(painter, cursor_, Clock::now());
  if (outcome.input_method) draw_composition(painter, *outcome.input_method);
  if (outcome.redraw_at) schedule_redraw(*outcome.redraw_at);
}

void Runtime::handle_event(const Event& event) {
  if (const auto* moved = event_as<mouse::CursorMoved>(event)) cursor_ = Cursor{moved->position};
  if (event_as<mouse::CursorLeft>(event)) cursor_ = Cursor::unavailable();
  auto outcome = ui_.dispatch(event, cursor_, host_.clipboard(), Clock::now());
  for (const auto& recipe : subscriptions_) {
    const auto* listen = std::get_if<SubscriptionRecipe::Listen>(&recipe.kind);
    if (listen == nullptr) continue;
    if (auto message = listen->listener(event, outcome.status))
      outcome.messages.push_back(map_message(recipe.mapper, std::move(*message)));
  }
  after_event(outcome);
}

void Runtime::after_event(const UserInterface::Outcome& outcome) {
  if (outcome.redraw_at) schedule_redraw(*outcome.redraw_at);
  if (!outcome.messages.empty()) {
    process(outcome.messages);
    return;
  }
  // Widget state may have changed (hover, scroll, cursor): lay out and draw again.
  relayout();
  host_.request_repaint();
}

void Runtime::process(std::vector<std::any> messages) {
  std::deque<std::any> queue(std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
  if (processing_) {
    // A message produced while updating (a task that finished at once) joins the current round.
    for (auto& m : queue) {
      if (observer_) observer_(m);
      for (auto& action : program_.update(std::move(m))) perform(std::move(action));
    }
    return;
  }
  processing_ = true;
  while (!queue.empty()) {
    std::any message = std::move(queue.front());
    queue.pop_front();
    if (observer_) observer_(message);
    for (auto& action : program_.update(std::move(message))) perform(std::move(action));
  }
  processing_ = false;
  refresh_view();
  refresh_subscriptions();
}

void Runtime::run_task(std::vector<TaskAction> task) {
  const bool was = processing_;
  processing_ = true;
  for (auto& action : task) perform(std::move(action));
  processing_ = was;
  if (!was) {
    refresh_view();
    refresh_subscriptions();
  }
}

void Runtime::perform(TaskAction action) {
  const AnyMapper mapper = action.mapper;
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, TaskAction::Emit>) {
          process(one(map_message(mapper, std::move(kind.message))));
        } else if constexpr (std::is_same_v<Kind, TaskAction::Blocking>) {
          ++pending_jobs_;
          QObject* receiver = receiver_.get();
          pool_->start([this, receiver, job = std::move(kind.job), mapper]() mutable {
            std::optional<std::any> result;
            try {
              result = job();
            } catch (const std::exception& error) {
              log_line(std::string("a background task failed: ") + error.what());
            } catch (...) {
              log_line("a background task failed with an unknown error");
            }
            QMetaObject::invokeMethod(
                receiver,
                [this, result = std::move(result), mapper]() mutable {
                  --pending_jobs_;
                  if (result) job_finished(std::move(*result), mapper);
                },
                Qt::QueuedConnection);
          });
        } else if constexpr (std::is_same_v<Kind, TaskAction::Operate>) {
          // Operations run on the view the update is about to build.
          struct Mapped final : Operation {
            std::shared_ptr<Operation> inner;
            AnyMapper mapper;
            void traverse(const std::function<void(Operation&)>& children) override { inner->traverse(children); }
            void container(const std::optional<Id>& id, const QRectF& b) override { inner->container(id, b); }
            void scrollable(const std::optional<Id>& id, const QRectF& b, const QRectF& c, QPointF t,
                            ScrollTarget& s) override {
              inner->scrollable(id, b, c, t, s);
            }
            void focusable(const std::optional<Id>& id, const QRectF& b, FocusTarget& f) override {
              inner->focusable(id, b, f);
            }
            void text_input(const std::optional<Id>& id, const QRectF& b, TextEditTarget& t) override {
              inner->text_input(id, b, t);
            }
            void text(const std::optional<Id>& id, const QRectF& b, std::string_view s) override { inner->text(id, b, s); }
            OperationOutcome finish() override {
              OperationOutcome outcome = inner->finish();
              for (auto& m : outcome.messages) m = map_message(mapper, std::move(m));
              if (outcome.chain) {
                auto next = std::make_shared<Mapped>();
                next->inner = std::move(outcome.chain);
                next->mapper = mapper;
                outcome.chain = std::move(next);
              }
              return outcome;
            }
          };
          auto mapped = std::make_shared<Mapped>();
          mapped->inner = std::move(kind.operation);
          mapped->mapper = mapper;
          pending_operations_.push_back(std::move(mapped));
          if (!processing_) refresh_view();
        } else if constexpr (std::is_same_v<Kind, TaskAction::ClipboardRead>) {
          process(one(map_message(mapper, kind.to_message(host_.clipboard().read()))));
        } else if constexpr (std::is_same_v<Kind, TaskAction::ClipboardWrite>) {
          host_.clipboard().write(std::move(kind.text));
        } else if constexpr (std::is_same_v<Kind, TaskAction::ResizeWindow>) {
          host_.resize(kind.size);
        } else if constexpr (std::is_same_v<Kind, TaskAction::QueryWindowSize>) {
          process(one(map_message(mapper, kind.to_message(host_.size()))));
        } else if constexpr (std::is_same_v<Kind, TaskAction::CloseWindow>) {
          host_.close();
        } else if constexpr (std::is_same_v<Kind, TaskAction::Exit>) {
          host_.exit();
        } else if constexpr (std::is_same_v<Kind, TaskAction::ChooseFiles>) {
          // A modal dialog runs an event loop of its own: never in the middle of an update.
          QTimer::singleShot(0, receiver_.get(), [this, dialog = std::move(kind.dialog),
                                                  to_message = std::move(kind.to_message), mapper] {
            process(one(map_message(mapper, to_message(host_.choose_files(dialog)))));
          });
        }
      },
      action.kind);
}

void Runtime::job_finished(std::any message, AnyMapper mapper) { process(one(map_message(mapper, std::move(message)))); }

void Runtime::refresh_subscriptions() {
  if (!program_.subscription) return;
  subscriptions_ = program_.subscription();
  // Timers are keyed by interval and their order among timers of that interval, so a timer
  // that the new subscription still asks for keeps its phase.
  std::map<std::pair<long long, int>, std::function<std::any(Clock::time_point)>> wanted;
  std::map<long long, int> seen;
  for (const auto& recipe : subscriptions_) {
    const auto* every = std::get_if<SubscriptionRecipe::Every>(&recipe.kind);
    if (every == nullptr) continue;
    const long long ms = std::max<long long>(1, every->interval.count());
    const auto key = std::make_pair(ms, seen[ms]++);
    wanted[key] = [to_message = every->to_message, mapper = recipe.mapper](Clock::time_point at) {
      return map_message(mapper, to_message(at));
    };
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    it = wanted.contains(it->first) ? std::next(it) : timers_.erase(it);
  }
  for (auto& [key, to_message] : wanted) {
    auto& timer = timers_[key];
    if (!timer) {
      timer = std::make_unique<QTimer>();
      timer->setInterval(static_cast<int>(key.first));
      timer->setTimerType(Qt::PreciseTimer);
      timer->start();
    }
    QObject::disconnect(timer.get(), &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer.get(), &QTimer::timeout, receiver_.get(),
                     [this, to_message] { process(one(to_message(Clock::now()))); });
  }
}

void Runtime::schedule_redraw(Clock::time_point at) {
  if (redraw_due_ && *redraw_due_ <= at && redraw_timer_->isActive()) return;
  redraw_due_ = at;
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
  redraw_timer_->start(static_cast<int>(std::max<long long>(0, delay) + 2));
}

}  // namespace gui
