/*
 * Declares a container that shows part of its content and can be moved over the rest. The
 * Scrollable builder fills a ScrollableData, and its conversion to Element copies that into a
 * ScrollableWidget, which does the layout, drawing and event handling. The const methods take the
 * Tree and Node as arguments, and scrollbars() and content_cursor() work from those same two, so
 * the scroll position is not a member of the widget.
 */
#pragma once

#include "gui/element.hpp"
#include "gui/style.hpp"

#include <functional>

namespace gui {

enum class ScrollDirection { Vertical, Horizontal, Both };

// What a scrollable reports when it moves.
struct Viewport {
    QPointF offset; // top-left of the visible part, in content pixels
    QSizeF bounds;  // the visible size
    QSizeF content; // the whole content's size
    RelativeOffset relative() const;
};

using ScrollableStyleFunction = std::function<ScrollableStyle(ScrollableStatus)>;
// Serves as the style of a scrollable whose builder never calls style().
ScrollableStyle default_scrollable_style(ScrollableStatus status);

// Pixels a wheel notch scrolls.
inline constexpr float pixels_per_line = 60.0f;

struct ScrollableData {
    WidgetPtr content;
    std::optional<Id> id;
    ScrollDirection direction = ScrollDirection::Vertical;
    // Both lengths start as fill, so the size comes from the room around the scrollable and not
    // from its content.
    Length width = Length::fill();
    Length height = Length::fill();
    float scrollbar_width = 10.0f;
    // Scrollable has no method for this, so elements made through the builder keep the value of
    // 20.
    float scroller_min_length = 20.0f;
    std::function<std::any(Viewport)> on_scroll;
    ScrollableStyleFunction style = default_scrollable_style;
};

class ScrollableWidget final : public Widget {
  public:
    explicit ScrollableWidget(ScrollableData data) : data_(std::move(data)) {}
    // Gives the configured length and does not ask the content, which may be larger than the area
    // that shows it.
    Length width() const override { return data_.width; }
    Length height() const override { return data_.height; }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    std::optional<Id> id() const override { return data_.id; }
    std::span<const WidgetPtr> children() const override { return {&data_.content, 1}; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override;

  private:
    // Left incomplete here, which is enough to declare scrollbars(); the full type is needed only
    // where that method is defined or called.
    struct Bars;
    Bars scrollbars(const Tree& tree, const Node& node) const;
    Cursor content_cursor(const Tree& tree, const Node& node, const Cursor& cursor) const;
    ScrollableData data_;
};

template <class Message> class Scrollable {
  public:
    explicit Scrollable(Element<Message> content) { data_.content = content.widget(); }
    Scrollable& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }
    Scrollable& direction(ScrollDirection direction) {
        data_.direction = direction;
        return *this;
    }
    Scrollable& width(Length width) {
        data_.width = width;
        return *this;
    }
    Scrollable& height(Length height) {
        data_.height = height;
        return *this;
    }
    Scrollable& scrollbar_width(float width) {
        data_.scrollbar_width = width;
        return *this;
    }
    Scrollable& style(ScrollableStyleFunction style) {
        // Takes the place of the default function. It receives the status as an argument, so one
        // function can give a different look for each status.
        data_.style = std::move(style);
        return *this;
    }
    template <class F> Scrollable& on_scroll(F f) {
        // Converts to Message before erasing the type, so that f may return anything Message can
        // be built from while the std::any still holds exactly a Message.
        data_.on_scroll = [f = std::move(f)](Viewport v) { return std::any(Message(f(v))); };
        return *this;
    }
    // The widget gets its own copy of the options, so later calls on the builder do not reach it.
    operator Element<Message>() const { return Element<Message>(std::make_shared<ScrollableWidget>(data_)); }

  private:
    ScrollableData data_;
};

template <class Message> Scrollable<Message> scrollable(Element<Message> content) {
    return Scrollable<Message>(std::move(content));
}

} // namespace gui
