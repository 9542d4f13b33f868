#pragma once

// Layering: stacks, the modal-style pointer blocker and popups floating over the whole view.

#include "gui/element.hpp"

#include <vector>

namespace gui {

struct StackData {
    std::vector<WidgetPtr> layers;
    std::optional<Length> width;
    std::optional<Length> height;
};

// Layers drawn bottom to top, all in the stack's bounds; the stack takes its first layer's size.
// Events reach the top layer first; the pointer is hidden from layers under one that blocks it.
class StackWidget final : public Widget {
  public:
    explicit StackWidget(StackData data) : data_(std::move(data)) {}
    Length width() const override;
    Length height() const override;
    std::span<const WidgetPtr> children() const override { return data_.layers; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;
    bool blocks_pointer(const Tree& tree, const Node& node, QPointF point) const override;

  private:
    // The cursor as layer i sees it.
    Cursor cursor_for(const Tree& tree, const Node& node, std::size_t layer, const Cursor& cursor) const;
    StackData data_;
};

template <class Message> class Stack {
  public:
    explicit Stack(std::vector<Element<Message>> layers = {}) { data_.layers = widgets_of(layers); }
    Stack& push(Element<Message> layer) {
        data_.layers.push_back(layer.widget());
        return *this;
    }
    Stack& width(Length width) {
        data_.width = width;
        return *this;
    }
    Stack& height(Length height) {
        data_.height = height;
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(std::make_shared<StackWidget>(data_)); }

  private:
    StackData data_;
};

template <class Message> Stack<Message> stack(std::vector<Element<Message>> layers = {}) {
    return Stack<Message>(std::move(layers));
}

// Captures every pointer event inside its bounds and hides the pointer from what lies below
// (hover effects and cursors included): the base of a modal layer.
WidgetPtr opaque_widget(WidgetPtr content);

template <class Message> Element<Message> opaque(Element<Message> content) {
    return Element<Message>(opaque_widget(content.widget()));
}

// Fills the room it is given and shows `content` with its top-left corner at `at` inside it, moved back left
// and up as far as the content's own laid-out size needs to stay whole inside (never past the top-left
// corner): a popup opened at the pointer stays in its area whatever its width.
WidgetPtr pinned_widget(WidgetPtr content, QPointF at);

template <class Message> Element<Message> pinned(Element<Message> content, QPointF at) {
    return Element<Message>(pinned_widget(content.widget(), at));
}

struct PopupData {
    WidgetPtr anchor;
    WidgetPtr content;
    Placement placement = Placement::Bottom;
    float gap = 0.0f;
    std::optional<QPointF> position; // an exact window position instead of the placement
    bool snap_within_viewport = true;
};

WidgetPtr popup_widget(PopupData data);

// Shows `content` floating above the whole view next to `anchor` (menus, pop-ups, completion
// lists). The view decides when it is open by building it or not.
template <class Message> class Popup {
  public:
    Popup(Element<Message> anchor, Element<Message> content) {
        data_.anchor = anchor.widget();
        data_.content = content.widget();
    }
    Popup& placement(Placement placement) {
        data_.placement = placement;
        return *this;
    }
    Popup& gap(float gap) {
        data_.gap = gap;
        return *this;
    }
    Popup& position(QPointF position) {
        data_.position = position;
        return *this;
    }
    Popup& snap_within_viewport(bool snap) {
        data_.snap_within_viewport = snap;
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(popup_widget(data_)); }

  private:
    PopupData data_;
};

template <class Message> Popup<Message> popup(Element<Message> anchor, Element<Message> content) {
    return Popup<Message>(std::move(anchor), std::move(content));
}

} // namespace gui
