#pragma once

#include "gui/cancel.hpp"
#include "gui/element.hpp"
#include "gui/operation.hpp"

#include <QSize>

#include <any>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace gui {

// A native open or save dialog.
struct FileDialog {
    enum class Kind { OpenFile, OpenFiles, SaveFile, PickFolder };
    Kind kind = Kind::OpenFile;
    std::string title;
    std::string directory;            // where the dialog starts; empty: the last place
    std::vector<std::string> filters; // "Disk images (*.d64 *.d81)", tried in order
    std::string suggested_name;       // for SaveFile
};

// One step of work a task asks the runtime for; every message it produces passes `mapper`.
struct TaskAction {
    struct Emit {
        std::any message;
    };
    // Runs on the runtime's thread pool; its result comes back as a message unless its token was
    // cancelled. A job that throws publishes on_failure(the error's text), or without one logs a
    // line and publishes nothing.
    struct Blocking {
        std::function<std::any(const CancelToken&)> job;
        CancelToken token;
        std::function<std::any(std::string)> on_failure;
    };
    // The update changed nothing the view or the subscriptions show: neither is built again.
    struct KeepView {};
    // The update changed what is drawn only inside this area (window coordinates): the view is built
    // again, but only this area is painted, unless another update of the same round changed more.
    struct RepaintArea {
        QRectF area;
    };
    struct Operate {
        std::shared_ptr<Operation> operation;
    };
    struct ClipboardRead {
        std::function<std::any(std::optional<std::string>)> to_message;
    };
    struct ClipboardWrite {
        std::string text;
    };
    struct ResizeWindow {
        QSize size;
    };
    struct QueryWindowSize {
        std::function<std::any(QSize)> to_message;
    };
    struct CloseWindow {};
    struct Exit {};
    // Shown once the current update is done; the chosen paths (none when cancelled) come back.
    struct ChooseFiles {
        FileDialog dialog;
        std::function<std::any(std::vector<std::string>)> to_message;
    };
    using KindVariant = std::variant<Emit, Blocking, Operate, ClipboardRead, ClipboardWrite, ResizeWindow,
                                     QueryWindowSize, CloseWindow, Exit, ChooseFiles, KeepView, RepaintArea>;
    // Copied, moved and destroyed out of line (task.cpp): inline, every unit that builds a task would compile
    // the variant's special members again.
    struct Kind : KindVariant {
        using KindVariant::KindVariant;
        using KindVariant::operator=;
        Kind();
        Kind(const Kind& other);
        Kind(Kind&& other) noexcept;
        Kind& operator=(const Kind& other);
        Kind& operator=(Kind&& other) noexcept;
        ~Kind();
    };

    Kind kind;
    AnyMapper mapper;
};

// A task that produces no messages fits a Task of any message type.
struct Action {
    std::vector<TaskAction> actions;
};

// Work the update asks for: nothing, messages, background jobs, widget operations, clipboard
// and window requests. Tasks are values; the runtime runs them after the update returns.
template <class Message> class Task {
  public:
    using message_type = Message;

    Task() = default;
    Task(Action action) : actions_(std::move(action.actions)) {}
    explicit Task(std::vector<TaskAction> actions) : actions_(std::move(actions)) {}

    static Task none() { return Task(); }
    // What an update returns when it changed nothing the view shows (a tick with nothing new):
    // the runtime builds no view and no subscriptions for it.
    static Task unchanged() { return Task({TaskAction{TaskAction::KeepView{}, {}}}); }
    static Task done(Message message) { return Task({TaskAction{TaskAction::Emit{std::any(std::move(message))}, {}}}); }
    static Task batch(std::vector<Task> tasks) {
        std::vector<TaskAction> all;
        for (auto& task : tasks)
            for (auto& action : task.actions_)
                all.push_back(std::move(action));
        return Task(std::move(all));
    }

    // The same work, its messages turned into the parent's by f.
    template <class F> Task<std::invoke_result_t<F, Message>> map(F f) const {
        using Target = std::invoke_result_t<F, Message>;
        AnyMapper mapper = [f = std::move(f)](std::any message) -> std::any {
            return std::any(Target(f(std::any_cast<Message&&>(std::move(message)))));
        };
        std::vector<TaskAction> mapped = actions_;
        for (auto& action : mapped)
            action.mapper = compose(action.mapper, mapper);
        return Task<Target>(std::move(mapped));
    }

    bool is_none() const { return actions_.empty(); }
    const std::vector<TaskAction>& actions() const { return actions_; }

  private:
    std::vector<TaskAction> actions_;
};

namespace detail {
template <class Job> decltype(auto) run_job(Job& job, const CancelToken& token) {
    if constexpr (std::is_invocable_v<Job&, const CancelToken&>) {
        return job(token);
    } else {
        return job();
    }
}
template <class Job> using job_result_t = decltype(run_job(std::declval<Job&>(), std::declval<const CancelToken&>()));

template <class Job, class ToMessage>
auto blocking_task(CancelToken token, Job job, ToMessage to_message, std::function<std::any(std::string)> on_failure) {
    using Message = std::invoke_result_t<ToMessage, job_result_t<Job>>;
    return Task<Message>({TaskAction{TaskAction::Blocking{[job = std::move(job), to_message = std::move(to_message)](
                                                              const CancelToken& t) mutable -> std::any {
                                                              return std::any(Message(to_message(run_job(job, t))));
                                                          },
                                                          std::move(token), std::move(on_failure)},
                                     {}}});
}
} // namespace detail

// Runs job() — or job(token), for a job that watches its token — on the thread pool and
// publishes to_message(result). The pool is bounded: jobs beyond it wait their turn.
template <class Job, class ToMessage>
requires(!std::same_as<Job, CancelToken>) auto blocking(Job job, ToMessage to_message) {
    return detail::blocking_task(CancelToken(), std::move(job), std::move(to_message), {});
}

// The same, publishing on_failure(the error's text) when the job throws.
template <class Job, class ToMessage, class OnFailure>
requires(!std::same_as<Job, CancelToken>) auto blocking(Job job, ToMessage to_message, OnFailure on_failure) {
    using Message = std::invoke_result_t<ToMessage, detail::job_result_t<Job>>;
    return detail::blocking_task(
        CancelToken(), std::move(job), std::move(to_message),
        [f = std::move(on_failure)](std::string error) { return std::any(Message(f(std::move(error)))); });
}

// A job that `token.cancel()` stops: once cancelled it publishes nothing, and a job that takes
// the token can see it and return early.
template <class Job, class ToMessage> auto blocking(CancelToken token, Job job, ToMessage to_message) {
    return detail::blocking_task(std::move(token), std::move(job), std::move(to_message), {});
}

template <class Job, class ToMessage, class OnFailure>
auto blocking(CancelToken token, Job job, ToMessage to_message, OnFailure on_failure) {
    using Message = std::invoke_result_t<ToMessage, detail::job_result_t<Job>>;
    return detail::blocking_task(
        std::move(token), std::move(job), std::move(to_message),
        [f = std::move(on_failure)](std::string error) { return std::any(Message(f(std::move(error)))); });
}

Action none();
// An update's answer when it changed nothing the view shows; fits a Task of any message type.
Action unchanged();
// The update's change shows only inside `area` (a caret's blink): only that area is painted anew.
Action repaint_only(QRectF area);
Action batch(std::vector<Action> actions);
Action operate(std::shared_ptr<Operation> operation);
// Widget operations by id; an unknown id logs one line and does nothing.
Action focus(Id id);
Action unfocus_all();
// Moves the keyboard focus to the next (or the previous) focusable widget inside the container `scope`, in
// the order the view lays them out, wrapping round; with none focused there it starts at the first (last).
Action focus_next(Id scope);
Action focus_previous(Id scope);
Action scroll_to(Id id, AbsoluteOffset offset);
Action snap_to(Id id, RelativeOffset offset);
Action scroll_by(Id id, QPointF delta);
Action select_all(Id id);
Action move_cursor_to_end(Id id);
Action clipboard_write(std::string text);
Action resize_window(QSize size);
Action close_window();
Action exit();

// The operations behind the actions above, for custom operations that chain them (reveal → scroll).
std::shared_ptr<Operation> focus_operation(Id id);
std::shared_ptr<Operation> scroll_to_operation(Id id, AbsoluteOffset offset);
std::shared_ptr<Operation> snap_to_operation(Id id, RelativeOffset offset);

// The bounds of the widget with `id` (before any scrolling), as a message.
std::shared_ptr<Operation> measure_operation(Id id, std::function<std::any(QRectF)> to_message);

template <class F> auto bounds(Id id, F to_message) {
    using Message = std::invoke_result_t<F, QRectF>;
    return Task<Message>(
        {TaskAction{TaskAction::Operate{measure_operation(
                        std::move(id), [f = std::move(to_message)](QRectF r) { return std::any(Message(f(r))); })},
                    {}}});
}

template <class F> auto clipboard_read(F to_message) {
    using Message = std::invoke_result_t<F, std::optional<std::string>>;
    return Task<Message>(
        {TaskAction{TaskAction::ClipboardRead{[f = std::move(to_message)](std::optional<std::string> text) {
                        return std::any(Message(f(std::move(text))));
                    }},
                    {}}});
}

template <class F> auto window_size(F to_message) {
    using Message = std::invoke_result_t<F, QSize>;
    return Task<Message>({TaskAction{
        TaskAction::QueryWindowSize{[f = std::move(to_message)](QSize size) { return std::any(Message(f(size))); }},
        {}}});
}

// Shows a native file dialog: to_message(paths), an empty list when the user cancelled.
template <class F> auto file_dialog(FileDialog dialog, F to_message) {
    using Message = std::invoke_result_t<F, std::vector<std::string>>;
    return Task<Message>(
        {TaskAction{TaskAction::ChooseFiles{std::move(dialog),
                                            [f = std::move(to_message)](std::vector<std::string> paths) {
                                                return std::any(Message(f(std::move(paths))));
                                            }},
                    {}}});
}

} // namespace gui
