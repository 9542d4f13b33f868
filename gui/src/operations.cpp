/*
 * Builds actions, and the operations that walk the widget tree for some of them. An operation is
 * called back for the widgets it meets, keeps what it finds in its own fields, and from finish
 * returns messages or a further operation. TargetedOperation adds the search for one id, and the
 * functions at the end wrap operations and plain requests into an Action. Because the findings
 * stay in the object, a targeted operation serves a single walk.
 */
#include "gui/log.hpp"
#include "gui/task.hpp"

#include <utility>

namespace gui {
namespace {

// Walks the whole tree looking for one id; reports an unknown id once the walk is done.
class TargetedOperation : public Operation {
  public:
    TargetedOperation(Id id, std::string what) : id_(std::move(id)), what_(std::move(what)) {}
    OperationOutcome finish() override {
        if (!found_)
            log_line(what_ + ": no widget has the id " + id_.to_string());
        return {};
    }

  protected:
    // True at most once, for the first report with the id; a second widget with the same id is
    // passed over. A match also marks the id as found, which silences the log line in finish, so
    // call it only from a callback that acts on the result.
    bool matches(const std::optional<Id>& id) {
        if (!id || *id != id_ || found_)
            return false;
        found_ = true;
        return true;
    }
    Id id_;
    std::string what_;
    bool found_ = false;
};

// Moves the focus in a single walk: the target gains it and any other focused widget loses it.
// With an unknown id the old focus is lost all the same.
class Focus final : public TargetedOperation {
  public:
    explicit Focus(Id id) : TargetedOperation(std::move(id), "focus") {}
    void focusable(const std::optional<Id>& id, const QRectF&, FocusTarget& target) override {
        if (matches(id)) {
            target.focus();
        } else if (target.is_focused()) {
            target.unfocus();
        }
    }
};

class UnfocusAll final : public Operation {
  public:
    void focusable(const std::optional<Id>&, const QRectF&, FocusTarget& target) override { target.unfocus(); }
};

// The scroll actions share this class and differ only in the function they pass, which runs at
// most once.
class Scroll final : public TargetedOperation {
  public:
    Scroll(Id id, std::function<void(ScrollTarget&)> apply)
        : TargetedOperation(std::move(id), "scroll"), apply_(std::move(apply)) {}
    void scrollable(const std::optional<Id>& id, const QRectF&, const QRectF&, QPointF, ScrollTarget& target) override {
        if (matches(id))
            apply_(target);
    }

  private:
    std::function<void(ScrollTarget&)> apply_;
};

// Only a text_input report can match, so the id of another kind of widget is logged as unknown.
class EditText final : public TargetedOperation {
  public:
    EditText(Id id, std::function<void(TextEditTarget&)> apply)
        : TargetedOperation(std::move(id), "text edit"), apply_(std::move(apply)) {}
    void text_input(const std::optional<Id>& id, const QRectF&, TextEditTarget& target) override {
        if (matches(id))
            apply_(target);
    }

  private:
    std::function<void(TextEditTarget&)> apply_;
};

// Turns a widget's bounds into a message. The message is made in finish, after the walk, and there
// is none when the id was not met.
class Measure final : public TargetedOperation {
  public:
    Measure(Id id, std::function<std::any(QRectF)> to_message)
        : TargetedOperation(std::move(id), "measure bounds"), to_message_(std::move(to_message)) {}
    void container(const std::optional<Id>& id, const QRectF& bounds) override { record(id, bounds); }
    void scrollable(const std::optional<Id>& id, const QRectF& bounds, const QRectF&, QPointF, ScrollTarget&) override {
        record(id, bounds);
    }
    void focusable(const std::optional<Id>& id, const QRectF& bounds, FocusTarget&) override { record(id, bounds); }
    void text(const std::optional<Id>& id, const QRectF& bounds, std::string_view) override { record(id, bounds); }
    OperationOutcome finish() override {
        // The base class logs the missing id, so this call has to stay.
        OperationOutcome outcome = TargetedOperation::finish();
        if (bounds_)
            outcome.messages.push_back(to_message_(*bounds_));
        return outcome;
    }

  private:
    void record(const std::optional<Id>& id, const QRectF& bounds) {
        if (matches(id))
            bounds_ = bounds;
    }
    std::function<std::any(QRectF)> to_message_;
    std::optional<QRectF> bounds_;
};

// Tab's walk: the first pass counts the focusable widgets inside the scope and finds the focused one, the
// second focuses the next one round and unfocuses every other focusable widget of the window.
class FocusStep final : public Operation {
  public:
    // Without a target this is the counting pass; finish creates the second pass with one.
    FocusStep(Id scope, int step, std::optional<std::size_t> target = std::nullopt)
        : scope_(std::move(scope)), step_(step), target_(target) {}
    void container(const std::optional<Id>& id, const QRectF&) override {
        // Taken up by the next traverse, so the walk has to report a container before it goes into
        // its children.
        if (id && *id == scope_)
            entering_ = true;
    }
    void traverse(const std::function<void(Operation&)>& children) override {
        // Reading the flag also clears it, so that containers further down do not count as the
        // scope too.
        const bool entered = std::exchange(entering_, false);
        // A depth and not a flag: a container with the same id nested in the scope raises it to 2,
        // and leaving that one does not end the scope.
        inside_ += entered ? 1 : 0;
        children(*this);
        inside_ -= entered ? 1 : 0;
    }
    void focusable(const std::optional<Id>&, const QRectF&, FocusTarget& target) override {
        if (inside_ > 0) {
            // Numbers the widgets in walk order from zero. Both passes must meet them in the same
            // order, or the index would name another widget.
            const std::size_t index = count_++;
            if (target_) {
                if (index == *target_)
                    target.focus();
                else if (target.is_focused())
                    target.unfocus();
                return;
            }
            if (target.is_focused() && !focused_)
                focused_ = index;
        } else if (target_ && target.is_focused()) {
            target.unfocus();
        }
    }
    OperationOutcome finish() override {
        // Nothing follows the second pass, nor a first one that met no focusable widget in the
        // scope; in the latter case the focus stays where it was.
        if (target_ || count_ == 0)
            return {};
        // Signed, because a step of -1 would wrap in unsigned arithmetic.
        const auto count = static_cast<long>(count_);
        long next = 0;
        // Adding count brings a negative remainder back into range. With 3 widgets, focus on 0 and
        // step -1, -1 % 3 is -1 and (-1 + 3) % 3 is 2, the last one. With no focus in the scope, a
        // forward step starts at the first widget and a backward one at the last.
        if (focused_)
            next = ((static_cast<long>(*focused_) + step_) % count + count) % count;
        else
            next = step_ > 0 ? 0 : count - 1;
        // A new object, so the second pass counts from zero again.
        return {{}, std::make_shared<FocusStep>(scope_, step_, static_cast<std::size_t>(next))};
    }

  private:
    Id scope_;
    int step_;
    std::optional<std::size_t> target_;
    bool entering_ = false;
    int inside_ = 0;
    std::size_t count_ = 0;
    std::optional<std::size_t> focused_;
};

Action single(TaskAction::Kind kind) {
    return Action{{TaskAction{std::move(kind), {}}}};
}

} // namespace

Action none() {
    return {};
}
// Differs from none(), which has no step at all: this one carries a KeepView step.
Action unchanged() {
    return Action{{TaskAction{TaskAction::KeepView{}, {}}}};
}

Action repaint_only(QRectF area) {
    return Action{{TaskAction{TaskAction::RepaintArea{area}, {}}}};
}

// Joins the steps into one flat list in the order given. none() adds nothing, so a batch of
// nothing else equals none().
Action batch(std::vector<Action> actions) {
    Action all;
    for (auto& a : actions)
        for (auto& step : a.actions)
            all.actions.push_back(std::move(step));
    return all;
}

Action operate(std::shared_ptr<Operation> operation) {
    return single(TaskAction::Operate{std::move(operation)});
}
// Gives the bare operation, for a caller that needs it without an Action; focus wraps the same
// one.
std::shared_ptr<Operation> focus_operation(Id id) {
    return std::make_shared<Focus>(std::move(id));
}
std::shared_ptr<Operation> scroll_to_operation(Id id, AbsoluteOffset offset) {
    // The offset is captured by value, as the function runs during the walk, after this call has
    // returned.
    return std::make_shared<Scroll>(std::move(id), [offset](ScrollTarget& t) { t.scroll_to(offset); });
}
std::shared_ptr<Operation> snap_to_operation(Id id, RelativeOffset offset) {
    return std::make_shared<Scroll>(std::move(id), [offset](ScrollTarget& t) { t.snap_to(offset); });
}

Action focus(Id id) {
    return operate(focus_operation(std::move(id)));
}
// Goes forward in walk order and wraps from the last widget to the first; scope is the id of a
// container.
Action focus_next(Id scope) {
    return operate(std::make_shared<FocusStep>(std::move(scope), 1));
}
Action focus_previous(Id scope) {
    return operate(std::make_shared<FocusStep>(std::move(scope), -1));
}
Action unfocus_all() {
    return operate(std::make_shared<UnfocusAll>());
}
Action scroll_to(Id id, AbsoluteOffset offset) {
    return operate(scroll_to_operation(std::move(id), offset));
}
Action snap_to(Id id, RelativeOffset offset) {
    return operate(snap_to_operation(std::move(id), offset));
}
Action scroll_by(Id id, QPointF delta) {
    return operate(std::make_shared<Scroll>(std::move(id), [delta](ScrollTarget& t) { t.scroll_by(delta); }));
}
Action select_all(Id id) {
    return operate(std::make_shared<EditText>(std::move(id), [](TextEditTarget& t) { t.select_all(); }));
}
Action move_cursor_to_end(Id id) {
    return operate(std::make_shared<EditText>(std::move(id), [](TextEditTarget& t) { t.move_cursor_to_end(); }));
}
Action clipboard_write(std::string text) {
    return single(TaskAction::ClipboardWrite{std::move(text)});
}
Action resize_window(QSize size) {
    return single(TaskAction::ResizeWindow{size});
}
Action close_window() {
    return single(TaskAction::CloseWindow{});
}
Action exit() {
    return single(TaskAction::Exit{});
}

// to_message is called at most once, from finish.
std::shared_ptr<Operation> measure_operation(Id id, std::function<std::any(QRectF)> to_message) {
    return std::make_shared<Measure>(std::move(id), std::move(to_message));
}

} // namespace gui
