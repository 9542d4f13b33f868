#pragma once

#include "gui/widget.hpp"

#include <QImage>

#include <any>
#include <vector>

namespace gui {

// One view's widget tree with its state, layout and overlays: rebuilt from a new root after
// each update, laid out for the window size, drawn, and handed events.
class UserInterface {
  public:
    struct Outcome {
        EventStatus status = EventStatus::Ignored;
        std::vector<std::any> messages;
        bool redraw = false;
        std::optional<Clock::time_point> redraw_at;
        std::optional<InputMethodRequest> input_method;
    };

    // Matches the state of the previous tree to a new root (by position, type and id).
    void rebuild(WidgetPtr root);
    void layout(QSizeF size, const Cursor& cursor);
    Outcome dispatch(const Event& event, const Cursor& cursor, Clipboard& clipboard, Clock::time_point now);
    // With an area, only the widgets that reach into it are drawn (the painter is clipped to it).
    void draw(QPainter& painter, const Cursor& cursor, Clock::time_point now,
              std::optional<QRectF> area = std::nullopt) const;
    CursorShape mouse_interaction(const Cursor& cursor) const;
    // Runs an operation (and the operations it chains) over the tree; returns its messages.
    std::vector<std::any> operate(std::shared_ptr<Operation> operation);

    const Node& root_node() const { return node_; }
    bool has_root() const { return root_ != nullptr; }
    QSizeF size() const { return size_; }

  private:
    struct PlacedOverlay {
        OverlayRequest request;
        Node node;
    };
    void place_overlays(const Cursor& cursor);
    // Lays out a Placement::DropDown overlay and gives where its top-left corner goes.
    Node place_drop_down(OverlayRequest& request, QPointF& at) const;
    Cursor base_cursor(const Cursor& cursor) const;

    WidgetPtr root_;
    Tree tree_;
    Node node_;
    QSizeF size_{0, 0};
    std::unordered_map<Id, DiffContext::Entry> ids_;
    std::vector<PlacedOverlay> overlays_;
};

} // namespace gui
