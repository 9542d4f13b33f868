#pragma once

#include "gui/id.hpp"

#include <QPointF>
#include <QRectF>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace gui {

// A scroll position to move to; an absent axis keeps its offset.
struct AbsoluteOffset {
    std::optional<float> x;
    std::optional<float> y;
};
// A scroll position as a fraction of the scrollable range (0.0 start, 1.0 end).
struct RelativeOffset {
    std::optional<float> x;
    std::optional<float> y;
};

// What operations may do to a scrollable.
class ScrollTarget {
  public:
    virtual ~ScrollTarget() = default;
    virtual QPointF offset() const = 0;
    virtual void scroll_to(AbsoluteOffset offset) = 0;
    virtual void snap_to(RelativeOffset offset) = 0;
    virtual void scroll_by(QPointF delta) = 0;
};

class FocusTarget {
  public:
    virtual ~FocusTarget() = default;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual void unfocus() = 0;
};

class TextEditTarget {
  public:
    virtual ~TextEditTarget() = default;
    virtual void select_all() = 0;
    virtual void move_cursor_to_end() = 0;
    virtual void move_cursor_to_front() = 0;
};

class Operation;

// What an operation leaves behind when the walk is over: messages for the update and,
// optionally, a further operation to run on the same tree.
struct OperationOutcome {
    std::vector<std::any> messages;
    std::shared_ptr<Operation> chain;
};

// A visitor over the laid-out widget tree (focus, scroll to, reveal, measure …).
class Operation {
  public:
    virtual ~Operation() = default;
    virtual void traverse(const std::function<void(Operation&)>& children) { children(*this); }
    virtual void container(const std::optional<Id>& /*id*/, const QRectF& /*bounds*/) {}
    virtual void scrollable(const std::optional<Id>& /*id*/, const QRectF& /*bounds*/, const QRectF& /*content_bounds*/,
                            QPointF /*translation*/, ScrollTarget& /*target*/) {}
    virtual void focusable(const std::optional<Id>& /*id*/, const QRectF& /*bounds*/, FocusTarget& /*target*/) {}
    virtual void text_input(const std::optional<Id>& /*id*/, const QRectF& /*bounds*/, TextEditTarget& /*target*/) {}
    virtual void text(const std::optional<Id>& /*id*/, const QRectF& /*bounds*/, std::string_view /*text*/) {}
    virtual OperationOutcome finish() { return {}; }
};

} // namespace gui
