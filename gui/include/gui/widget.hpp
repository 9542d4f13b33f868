#pragma once

#include "gui/clock.hpp"
#include "gui/color.hpp"
#include "gui/event.hpp"
#include "gui/id.hpp"
#include "gui/length.hpp"
#include "gui/operation.hpp"

#include <QRectF>

#include <any>
#include <memory>
#include <optional>
#include <span>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace gui {

class Widget;
using WidgetPtr = std::shared_ptr<const Widget>;

// Per-widget state kept between view rebuilds. Each widget type derives its own.
struct WidgetState {
    virtual ~WidgetState() = default;
};

// The widget-state tree: one node per widget, matched to the new view by position and type,
// and by identifier for widgets that have one.
struct Tree {
    std::type_index tag = typeid(void);
    std::shared_ptr<WidgetState> state;
    std::vector<Tree> children;

    template <class S> S& state_as() const { return static_cast<S&>(*state); }
};

// The result of layout: a box per widget, with the boxes of its children. During layout child
// boxes are relative to their parent; the toolkit makes them absolute before drawing.
struct Node {
    QRectF bounds;
    std::vector<Node> children;
    // False for a child a lazy column skipped because it lay outside the viewport.
    bool laid_out = true;

    static Node leaf(QSizeF size) { return Node{QRectF(QPointF(0, 0), size), {}, true}; }
    static Node with_children(QSizeF size, std::vector<Node> children) {
        return Node{QRectF(QPointF(0, 0), size), std::move(children), true};
    }
    Node& move_to(QPointF position) {
        bounds.moveTopLeft(position);
        return *this;
    }
};

// Turns the relative boxes of a laid-out tree into window coordinates.
void make_absolute(Node& node, QPointF parent_origin);

// The pointer as a widget sees it; absent when the pointer is outside the window or hidden from
// the widget by a layer above it.
struct Cursor {
    std::optional<QPointF> position;

    bool is_over(const QRectF& bounds) const { return position && bounds.contains(*position); }
    Cursor translated(QPointF by) const { return position ? Cursor{*position + by} : Cursor{}; }
    static Cursor unavailable() { return {}; }
};

enum class CursorShape {
    None,
    Idle,
    Pointer,
    Grab,
    Grabbing,
    Text,
    Crosshair,
    NotAllowed,
    ResizeHorizontal,
    ResizeVertical,
    Working,
    Help,
    Move,
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(std::string text) = 0;
};

enum class InputPurpose { Normal, Secure, Terminal };

// A widget's request for the system input method for the next frame; the first request wins.
struct InputMethodRequest {
    QRectF cursor;
    InputPurpose purpose = InputPurpose::Normal;
    std::optional<input_method::Preedit> preedit;
    std::optional<float> text_size;
};

// What a widget may do while it handles an event.
class Shell {
  public:
    Shell(Clipboard& clipboard, Clock::time_point now) : clipboard_(clipboard), now_(now) {}

    void publish(std::any message) { messages_.push_back(std::move(message)); }
    void request_redraw() { redraw_now_ = true; }
    void request_redraw_at(Clock::time_point when);
    void request_input_method(InputMethodRequest request) {
        if (!input_method_)
            input_method_ = std::move(request);
    }
    Clipboard& clipboard() { return clipboard_; }
    Clock::time_point now() const { return now_; }

    std::vector<std::any>& messages() { return messages_; }
    bool redraw_requested() const { return redraw_now_; }
    const std::optional<Clock::time_point>& redraw_at() const { return redraw_at_; }
    const std::optional<InputMethodRequest>& input_method() const { return input_method_; }
    // Folds a nested shell (used by `map`) into this one, except its messages.
    void merge_requests(const Shell& other);

  private:
    Clipboard& clipboard_;
    Clock::time_point now_;
    std::vector<std::any> messages_;
    bool redraw_now_ = false;
    std::optional<Clock::time_point> redraw_at_;
    std::optional<InputMethodRequest> input_method_;
};

struct DrawContext {
    QPainter& painter;
    // The visible part of the window in the current coordinates; drawing outside it may be skipped.
    QRectF viewport;
    // The text colour inherited from the nearest container that sets one.
    Color text_color = Color::black();
    Cursor cursor;
    // The runtime's clock at the start of the frame (a manual one in headless tests).
    Clock::time_point now{};
    // The part of the window where a text must lie whole to be seen whole: the window, narrowed by clipping
    // boxes; unset inside a scroll area, which can show what lies outside its view.
    std::optional<QRectF> whole_area;
};

// DropDown: as wide as the anchor, under it, or over it where the room below is too little for the whole
// overlay and there is more above; no taller than the room on that side (the overlay is laid out with that
// height as its limit, once a frame).
enum class Placement { Top, Bottom, Left, Right, FollowCursor, DropDown };

// A floating layer a widget asks for: drawn above the whole view and handed events first.
struct OverlayRequest {
    WidgetPtr content;
    Tree* tree = nullptr;
    QRectF anchor; // the bounds the overlay belongs to
    Placement placement = Placement::Bottom;
    float gap = 0.0f;
    std::optional<QPointF> cursor; // for Placement::FollowCursor
    bool snap_within_viewport = true;
    std::optional<QPointF> position; // an exact top-left corner, overriding the placement
};

// Matches widget state across view rebuilds and checks that identifiers are unique.
class DiffContext {
  public:
    struct Entry {
        std::type_index tag;
        std::shared_ptr<WidgetState> state;
    };
    explicit DiffContext(std::unordered_map<Id, Entry> previous) : previous_(std::move(previous)) {}

    // Claims an id for this view. False (and one logged line) when it was already claimed.
    bool claim(const Id& id);
    const Entry* previous(const Id& id) const;
    void remember(const Id& id, Entry entry) {
        order_.push_back(id);
        current_.insert_or_assign(id, std::move(entry));
    }
    std::unordered_map<Id, Entry> take_current() { return std::move(current_); }
    // The ids remembered since `mark()`: a keyed lazy element keeps those of its subtree and claims
    // them again when it reuses the subtree without visiting it.
    std::size_t mark() const { return order_.size(); }
    std::vector<std::pair<Id, Entry>> remembered_since(std::size_t mark) const;

  private:
    std::vector<Id> order_;
    std::unordered_map<Id, Entry> previous_;
    std::unordered_map<Id, Entry> current_;
    std::unordered_set<Id> claimed_;
};

// The widget interface. Widgets are immutable values built anew by every view; what must
// survive lives in their Tree node. Custom widgets derive from this class.
class Widget {
  public:
    virtual ~Widget() = default;

    virtual Length width() const { return Length::shrink(); }
    virtual Length height() const { return Length::shrink(); }
    // True for a label (a text that is not elided, or a row of one with its icons): a button holding one is
    // never narrower than it.
    virtual bool is_label() const { return false; }

    // State: the type identity, a fresh state, and an identifier to keep it by.
    virtual std::type_index tag() const { return typeid(void); }
    virtual std::shared_ptr<WidgetState> make_state() const { return nullptr; }
    virtual std::optional<Id> id() const { return std::nullopt; }
    virtual std::span<const WidgetPtr> children() const { return {}; }
    // Brings the child states in line with this widget; the default matches children by position.
    virtual void diff(Tree& tree, DiffContext& context) const;

    virtual Node layout(Tree& tree, const Limits& limits) const = 0;
    virtual void draw(const Tree& tree, DrawContext& context, const Node& node) const;
    virtual EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                                 Shell& shell) const;
    virtual CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const;
    virtual void operate(Tree& tree, const Node& node, Operation& operation) const;
    virtual void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const;
    // True when this widget hides everything below it from the pointer at `point` (a modal layer).
    virtual bool blocks_pointer(const Tree& tree, const Node& node, QPointF point) const;
};

// Brings one subtree of state in line with a widget (creating state where the type changed).
void diff_tree(Tree& tree, const Widget& widget, DiffContext& context);
void diff_children(Tree& tree, std::span<const WidgetPtr> children, DiffContext& context);

} // namespace gui
