#include "gui/runtime.hpp"

#include "gui/font.hpp"
#include "gui/log.hpp"
#include "gui/paragraph.hpp"
#include "gui/window_thread.hpp"
#include "job_pool.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace gui {
namespace {

// A mapper that meets a message of another type (a custom widget publishing the wrong one)
// drops it with one line instead of throwing through the event loop.
std::any map_message(const AnyMapper& mapper, std::any message) {
    if (!mapper || !message.has_value())
        return message;
    try {
        return mapper(std::move(message));
    } catch (const std::bad_any_cast&) {
        log_line("a message of the wrong type was dropped on its way to the update");
        return {};
    }
}

// The text being composed, shown at the caret of the widget that asked for the input method.
void draw_composition(QPainter& painter, const InputMethodRequest& request) {
    if (!request.preedit || request.preedit->text.empty())
        return;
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

// What the user does: not what the platform says of the window itself (its size, its focus, a frame wanted),
// nor where the pointer is, which before a frame only sets a hover nobody sees.
bool acts_on_view(const Event& event) {
    if (const auto* about_window = std::get_if<window::Event>(&event))
        return std::holds_alternative<window::FileDropped>(*about_window);
    if (const auto* pointer = std::get_if<mouse::Event>(&event))
        return !std::holds_alternative<mouse::CursorMoved>(*pointer) &&
               !std::holds_alternative<mouse::CursorEntered>(*pointer) &&
               !std::holds_alternative<mouse::CursorLeft>(*pointer);
    return true;
}

bool is_pointer_move(const Event& event) {
    return event_as<mouse::CursorMoved>(event) != nullptr || event_as<mouse::CursorLeft>(event) != nullptr;
}

// Jobs wait on files, folders and peers far more than they use a core, so the bound is set for waiting: a few
// listings stuck on a hung network mount must leave threads for everything else, even on a two-core machine.
int pool_size() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(4 * cores, 16, 64);
}

} // namespace

// Where other threads hand results to the interface thread; empty once the runtime is gone.
struct Runtime::Mailbox {
    std::mutex mutex;
    QObject* receiver = nullptr;

    template <class F> bool post(F f) {
        std::lock_guard lock(mutex);
        if (receiver == nullptr)
            return false;
        QMetaObject::invokeMethod(receiver, std::move(f), Qt::QueuedConnection);
        return true;
    }
};

// Items of one stream on their way to the interface thread. The stream's thread waits while
// `capacity` items are queued, so a flood stays in its source.
struct Runtime::Stream {
    static constexpr std::size_t capacity = 256;
    std::mutex mutex;
    std::condition_variable space;
    std::deque<std::any> inbox;
    bool posted = false;
    std::atomic<bool> stopped{false};
    bool paced = false;
    // On the interface thread only: a paced stream's messages wait for the frame (held), and once a frame is
    // out, the next batch goes in whatever was asked for since (released), so a frame asked for on every turn
    // cannot starve it.
    bool held = false;
    bool released = false;

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
            inbox.clear();
        }
        space.notify_all();
    }
};

Runtime::Runtime(Program program, Host& host, std::shared_ptr<TimeSource> clock)
    : program_(std::move(program)), host_(host), clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      receiver_(std::make_unique<QObject>()), mailbox_(std::make_shared<Mailbox>()),
      pool_(std::make_unique<JobPool>(pool_size())), wake_timer_(std::make_unique<QTimer>()) {
    register_hack_faces();
    mailbox_->receiver = receiver_.get();
    wake_timer_->setSingleShot(true);
    wake_timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(wake_timer_.get(), &QTimer::timeout, receiver_.get(), [this] { wake(); });
}

Runtime::~Runtime() {
    wake_timer_.reset();
    timers_.clear();
    for (auto& [key, stream] : streams_)
        stream.first->stop();
    streams_.clear();
    for (auto& [id, token] : running_jobs_)
        token.cancel();
    pool_->shutdown(shutdown_grace_);
    // Results that arrive later (or were queued after the last event loop turn) are dropped.
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->receiver = nullptr;
    }
    receiver_.reset();
}

void Runtime::start(std::vector<TaskAction> initial) {
    if (program_.finished_before_start) {
        // One round with the first view: what the updates ask for runs on the view built next.
        processing_ = true;
        for (auto& message : program_.finished_before_start())
            update_with(std::move(message));
        processing_ = false;
    }
    round_full_ = true;
    // A window not yet on the screen builds its first view when it is first painted (or when input comes first).
    refresh_view();
    refresh_subscriptions();
    if (!initial.empty())
        run_task(std::move(initial));
}

void Runtime::refresh_view() {
    // Until the window is first on the screen, every message that came meanwhile would build a view nobody
    // sees: the first paint builds the one it shows.
    if (!painted_ && !host_.shows_frames()) {
        view_waits_for_paint_ = true;
        request_frame();
        return;
    }
    view_waits_for_paint_ = false;
    build_view();
    request_frame();
}

void Runtime::build_view() {
    view_stale_ = false;
    {
        // The lazy parts of the view are built while the tree is rebuilt.
        UpdateOrViewScope marked;
        ui_.rebuild(program_.view());
    }
    ++views_built_;
    relayout();
    if (program_.title)
        host_.set_title(program_.title());
    run_pending_operations();
}

void Runtime::request_frame() {
    if (round_area_ && !round_full_)
        host_.request_repaint_area(*round_area_);
    else
        host_.request_repaint();
    round_area_.reset();
    round_full_ = false;
}

void Runtime::run_pending_operations() {
    while (!pending_operations_.empty()) {
        auto operation = std::move(pending_operations_.front());
        pending_operations_.pop_front();
        auto messages = ui_.operate(std::move(operation));
        relayout();
        host_.request_repaint();
        if (!messages.empty())
            process(std::move(messages));
    }
}

void Runtime::relayout() {
    ui_.layout(QSizeF(host_.size()), cursor_);
    host_.set_cursor_shape(ui_.mouse_interaction(cursor_));
}

void Runtime::resized(QSize size) {
    relayout();
    handle_event(window::Resized{size});
}

void Runtime::build_waiting_view() {
    if (std::exchange(view_waits_for_paint_, false))
        build_view();
}

void Runtime::paint(QPainter& painter, std::optional<QRectF> area) {
    painted_ = true;
    build_waiting_view();
    // Widgets see the redraw request first (input-method anchors place the candidate window).
    const auto outcome = ui_.dispatch(window::RedrawRequested{}, cursor_, host_.clipboard(), clock_->now());
    if (outcome.redraw) {
        relayout();
        // A widget changed on the way to this frame: what it changed may lie outside the area.
        if (area)
            host_.request_repaint();
    }
    host_.set_input_method(outcome.input_method);
    ui_.draw(painter, cursor_, clock_->now(), area);
    if (outcome.input_method)
        draw_composition(painter, *outcome.input_method);
    if (outcome.redraw_at)
        schedule_redraw(*outcome.redraw_at);
}

void Runtime::handle_event(const Event& event) {
    // Input acts on the view of the present state, even before the window is first shown (keys typed ahead).
    if (view_waits_for_paint_ && acts_on_view(event))
        build_waiting_view();
    if (const auto* moved = event_as<mouse::CursorMoved>(event))
        cursor_ = Cursor{moved->position};
    if (event_as<mouse::CursorLeft>(event))
        cursor_ = Cursor::unavailable();
    auto outcome = ui_.dispatch(event, cursor_, host_.clipboard(), clock_->now());
    for (const auto& recipe : subscriptions_) {
        const auto* listen = std::get_if<SubscriptionRecipe::Listen>(&recipe.kind);
        if (listen == nullptr)
            continue;
        if (auto message = listen->listener(event, outcome.status))
            outcome.messages.push_back(map_message(recipe.mapper, std::move(*message)));
    }
    after_event(event, outcome);
}

void Runtime::after_event(const Event& event, const UserInterface::Outcome& outcome) {
    if (outcome.redraw_at)
        schedule_redraw(*outcome.redraw_at);
    const long long built = views_built_;
    if (!outcome.messages.empty())
        process(outcome.messages);
    if (views_built_ != built)
        return; // the new view is laid out and painted already
    // A key that no widget redrew for and whose messages changed nothing shown (a release, a modifier on its
    // own) changes neither the layout nor the frame.
    if (std::holds_alternative<keyboard::Event>(event) && !outcome.redraw)
        return;
    // A pointer move that changed no widget's state changes no layout: only the hover look and
    // the cursor shape follow it.
    if (outcome.redraw || !is_pointer_move(event)) {
        relayout();
    } else {
        host_.set_cursor_shape(ui_.mouse_interaction(cursor_));
    }
    host_.request_repaint();
}

void Runtime::update_with(std::any message) {
    if (!message.has_value())
        return;
    if (program_.accepts && !program_.accepts(message)) {
        log_line(std::string("a message of the wrong type (") + message.type().name() +
                 ") was dropped before the update");
        return;
    }
    if (observer_)
        observer_(message);
    std::vector<TaskAction> actions;
    {
        UpdateOrViewScope marked;
        actions = program_.update(std::move(message));
    }
    bool keeps_view = false;
    std::optional<QRectF> area;
    for (const auto& action : actions) {
        keeps_view = keeps_view || std::holds_alternative<TaskAction::KeepView>(action.kind);
        if (const auto* repaint = std::get_if<TaskAction::RepaintArea>(&action.kind))
            area = area ? area->united(repaint->area) : repaint->area;
    }
    if (!keeps_view) {
        view_stale_ = true;
        if (area)
            round_area_ = round_area_ ? round_area_->united(*area) : *area;
        else
            round_full_ = true;
    }
    for (auto& action : actions)
        perform(std::move(action));
}

void Runtime::process(std::vector<std::any> messages) {
    if (processing_) {
        // A message produced while updating (a task that finished at once) joins the current round.
        for (auto& m : messages)
            update_with(std::move(m));
        return;
    }
    processing_ = true;
    std::deque<std::any> queue(std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
    while (!queue.empty()) {
        std::any message = std::move(queue.front());
        queue.pop_front();
        update_with(std::move(message));
    }
    processing_ = false;
    if (view_stale_) {
        refresh_view();
        refresh_subscriptions();
    } else {
        run_pending_operations();
    }
}

void Runtime::run_task(std::vector<TaskAction> task) {
    const bool was = processing_;
    processing_ = true;
    // A task from outside counts as an update's answer: it changed the state unless it says not.
    if (std::none_of(task.begin(), task.end(),
                     [](const TaskAction& a) { return std::holds_alternative<TaskAction::KeepView>(a.kind); })) {
        view_stale_ = true;
        round_full_ = true;
    }
    for (auto& action : task)
        perform(std::move(action));
    processing_ = was;
    if (was)
        return;
    if (view_stale_) {
        refresh_view();
        refresh_subscriptions();
    } else {
        run_pending_operations();
    }
}

void Runtime::start_job(TaskAction::Blocking job, AnyMapper mapper) {
    ++pending_jobs_;
    const std::uint64_t id = next_job_++;
    running_jobs_.emplace(id, job.token);
    pool_->start([this, mailbox = mailbox_, job = std::move(job), mapper = std::move(mapper), id]() mutable {
        std::optional<std::any> result;
        std::optional<std::string> failure;
        if (!job.token.cancelled()) {
            try {
                result = job.job(job.token);
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "an unknown error";
            }
        }
        job.job = nullptr;
        mailbox->post([this, id, token = job.token, result = std::move(result), failure = std::move(failure),
                       on_failure = std::move(job.on_failure), mapper = std::move(mapper)]() mutable {
            --pending_jobs_;
            running_jobs_.erase(id);
            if (token.cancelled())
                return;
            if (result) {
                process(one(map_message(mapper, std::move(*result))));
            } else if (failure && on_failure) {
                process(one(map_message(mapper, on_failure(*failure))));
            } else if (failure) {
                log_line("a background task failed: " + *failure);
            }
        });
    });
}

void Runtime::perform(TaskAction action) {
    const AnyMapper mapper = action.mapper;
    std::visit(
        [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, TaskAction::Emit>) {
                process(one(map_message(mapper, std::move(kind.message))));
            } else if constexpr (std::is_same_v<Kind, TaskAction::Blocking>) {
                start_job(std::move(kind), mapper);
            } else if constexpr (std::is_same_v<Kind, TaskAction::Operate>) {
                // Operations run on the view the update is about to build.
                struct Mapped final : Operation {
                    std::shared_ptr<Operation> inner;
                    AnyMapper mapper;
                    void traverse(const std::function<void(Operation&)>& children) override {
                        inner->traverse(children);
                    }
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
                    void text(const std::optional<Id>& id, const QRectF& b, std::string_view s) override {
                        inner->text(id, b, s);
                    }
                    OperationOutcome finish() override {
                        OperationOutcome outcome = inner->finish();
                        for (auto& m : outcome.messages)
                            m = map_message(mapper, std::move(m));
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
                if (!processing_)
                    run_pending_operations();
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
                QTimer::singleShot(
                    0, receiver_.get(),
                    [this, dialog = std::move(kind.dialog), to_message = std::move(kind.to_message), mapper] {
                        process(one(map_message(mapper, to_message(host_.choose_files(dialog)))));
                    });
            } else if constexpr (std::is_same_v<Kind, TaskAction::KeepView> ||
                                 std::is_same_v<Kind, TaskAction::RepaintArea>) {
                // Read by update_with and run_task.
            }
        },
        action.kind);
}

void Runtime::refresh_subscriptions() {
    if (!program_.subscription)
        return;
    subscriptions_ = program_.subscription();
    // Timers are keyed by interval and their order among timers of that interval, so a timer
    // that the new subscription still asks for keeps its phase.
    std::map<std::pair<long long, int>, std::function<std::any(Clock::time_point)>> wanted;
    std::map<long long, int> seen;
    for (const auto& recipe : subscriptions_) {
        const auto* every = std::get_if<SubscriptionRecipe::Every>(&recipe.kind);
        if (every == nullptr)
            continue;
        const long long ms = std::max<long long>(1, every->interval.count());
        const auto key = std::make_pair(ms, seen[ms]++);
        wanted[key] = [to_message = every->to_message, mapper = recipe.mapper](Clock::time_point at) {
            return map_message(mapper, to_message(at));
        };
    }
    for (auto it = timers_.begin(); it != timers_.end();) {
        it = wanted.contains(it->first) ? std::next(it) : timers_.erase(it);
    }
    const auto now = clock_->now();
    for (auto& [key, to_message] : wanted) {
        auto found = timers_.find(key);
        if (found == timers_.end()) {
            const std::chrono::milliseconds interval(key.first);
            timers_.emplace(key, Timer{interval, now + interval, std::move(to_message)});
        } else {
            found->second.to_message = std::move(to_message);
        }
    }
    refresh_streams();
    arm_wake_timer();
}

void Runtime::refresh_streams() {
    std::map<const void*, const SubscriptionRecipe*> wanted;
    for (const auto& recipe : subscriptions_) {
        if (const auto* stream = std::get_if<SubscriptionRecipe::Stream>(&recipe.kind))
            wanted.emplace(stream->key, &recipe);
    }
    for (auto it = streams_.begin(); it != streams_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        it->second.first->stop();
        it = streams_.erase(it);
    }
    for (const auto& [key, recipe] : wanted) {
        if (auto found = streams_.find(key); found != streams_.end()) {
            found->second.second = recipe->mapper;
            continue;
        }
        auto stream = std::make_shared<Stream>();
        stream->paced = std::get<SubscriptionRecipe::Stream>(recipe->kind).paced;
        streams_.emplace(key, std::make_pair(stream, recipe->mapper));
        auto run = std::get<SubscriptionRecipe::Stream>(recipe->kind).run;
        std::thread([this, key, stream, mailbox = mailbox_, run = std::move(run)] {
            const std::function<bool(std::any)> deliver = [&](std::any message) {
                std::unique_lock lock(stream->mutex);
                stream->space.wait(lock, [&] { return stream->stopped || stream->inbox.size() < Stream::capacity; });
                if (stream->stopped)
                    return false;
                if (stream->paced)
                    stream->inbox.clear();
                stream->inbox.push_back(std::move(message));
                if (stream->posted)
                    return true;
                stream->posted = true;
                lock.unlock();
                return mailbox->post([this, key, stream] { drain_stream(key, stream); });
            };
            const std::function<bool()> stopped = [&] { return stream->stopped.load(); };
            run(deliver, stopped);
        }).detach();
    }
}

void Runtime::drain_stream(const void* key, const std::shared_ptr<Stream>& stream) {
    auto found = streams_.find(key);
    if (found == streams_.end() || found->second.first != stream)
        return;
    if (stream->paced && !std::exchange(stream->released, false) && host_.frame_pending()) {
        // Left posted: what the stream delivers meanwhile joins its inbox without another post.
        if (!stream->held) {
            stream->held = true;
            held_streams_.emplace_back(key, stream);
        }
        host_.paint_soon();
        return;
    }
    std::deque<std::any> items;
    {
        std::lock_guard lock(stream->mutex);
        items.swap(stream->inbox);
        stream->posted = false;
    }
    stream->space.notify_all();
    std::vector<std::any> messages;
    messages.reserve(items.size());
    const AnyMapper mapper = found->second.second;
    for (auto& item : items)
        messages.push_back(map_message(mapper, std::move(item)));
    process(std::move(messages));
}

void Runtime::frame_done() {
    for (auto& [key, stream] : std::exchange(held_streams_, {})) {
        stream->held = false;
        stream->released = true;
        mailbox_->post([this, key = key, stream = stream] { drain_stream(key, stream); });
    }
    if (painted_ && !std::exchange(first_frame_told_, true) && program_.after_first_frame)
        mailbox_->post([this] { process(one(program_.after_first_frame())); });
}

std::optional<Clock::time_point> Runtime::next_wake() const {
    std::optional<Clock::time_point> next = redraw_due_;
    for (const auto& [key, timer] : timers_) {
        if (!next || timer.next < *next)
            next = timer.next;
    }
    return next;
}

void Runtime::wake() {
    const auto now = clock_->now();
    if (redraw_due_ && *redraw_due_ <= now) {
        redraw_due_.reset();
        // Widgets that wait for a moment (tooltips, help tips) look at the clock here.
        const auto outcome = ui_.dispatch(window::RedrawRequested{}, cursor_, host_.clipboard(), now);
        if (outcome.redraw_at)
            schedule_redraw(*outcome.redraw_at);
        relayout();
        host_.request_repaint();
    }
    std::vector<std::any> messages;
    for (auto& [key, timer] : timers_) {
        if (timer.next > now)
            continue;
        messages.push_back(timer.to_message(now));
        timer.next += timer.interval;
        if (timer.next <= now)
            timer.next = now + timer.interval; // missed ticks are not made up
    }
    if (!messages.empty())
        process(std::move(messages));
    arm_wake_timer();
}

void Runtime::schedule_redraw(Clock::time_point at) {
    if (redraw_due_ && *redraw_due_ <= at)
        return;
    redraw_due_ = at;
    arm_wake_timer();
}

void Runtime::arm_wake_timer() {
    if (!wake_timer_ || clock_->is_manual())
        return;
    const auto next = next_wake();
    if (!next) {
        wake_timer_->stop();
        return;
    }
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*next - clock_->now()).count();
    wake_timer_->start(static_cast<int>(std::clamp<long long>(delay, 0, 24LL * 3600 * 1000)));
}

} // namespace gui
