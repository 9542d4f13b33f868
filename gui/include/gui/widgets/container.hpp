/*
 * Wraps one content element in a box with padding, size limits, alignment and a style. The typed
 * builder only fills a ContainerData, and its conversion to Element copies that into a
 * ContainerWidget, which handles layout, drawing and operations without knowing Message. The
 * widget overrides no event method, so events take the path of the Widget base class.
 */
#pragma once

#include "gui/element.hpp"
#include "gui/style.hpp"

namespace gui {

struct ContainerData {
    WidgetPtr content;
    Padding padding;
    std::optional<Length> width; // unset: fills when the content fills, else shrinks
    std::optional<Length> height;
    float max_width = unbounded;
    float max_height = unbounded;
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    ContainerStyle style;
    std::optional<Id> id;
    bool clip = false;
};

class ContainerWidget final : public Widget {
  public:
    explicit ContainerWidget(ContainerData data);
    Length width() const override;
    Length height() const override;
    // Passes the question on to the content, so nested containers answer for their innermost
    // content. The pointer is used unchecked: content must be set before this is called.
    bool is_label() const override { return data_.content->is_label(); }
    std::optional<Id> id() const override { return data_.id; }
    std::span<const WidgetPtr> children() const override { return {&data_.content, 1}; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;

  private:
    ContainerData data_;
};

// Draws a box with a container style (background, border, radius, shadow).
void draw_box(QPainter& painter, const QRectF& bounds, const std::optional<Color>& background, const Border& border,
              const Shadow& shadow);

template <class Message> class Container {
  public:
    explicit Container(Element<Message> content) { data_.content = content.widget(); }

    // Either overload replaces the padding of all sides, so repeated calls do not add up.
    Container& padding(float all) {
        data_.padding = Padding::all(all);
        return *this;
    }
    Container& padding(Padding padding) {
        data_.padding = padding;
        return *this;
    }
    Container& width(Length width) {
        data_.width = width;
        return *this;
    }
    Container& height(Length height) {
        data_.height = height;
        return *this;
    }
    Container& max_width(float width) {
        data_.max_width = width;
        return *this;
    }
    Container& max_height(float height) {
        data_.max_height = height;
        return *this;
    }
    Container& align_x(Align align) {
        data_.align_x = align;
        return *this;
    }
    Container& align_y(Align align) {
        data_.align_y = align;
        return *this;
    }
    // Fills the room and centres the content in it.
    Container& center() {
        // Writes the same fields as width, height, align_x and align_y, so call order matters:
        // center().width(Length::shrink()) keeps the centring with a shrunk width, while a width
        // set before center() is lost. The maximum sizes stay as they were.
        data_.width = data_.height = Length::fill();
        data_.align_x = data_.align_y = Align::Center;
        return *this;
    }
    Container& style(ContainerStyle style) {
        data_.style = style;
        return *this;
    }
    Container& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }
    Container& clip(bool clip = true) {
        data_.clip = clip;
        return *this;
    }

    // Each conversion copies the id as well, so elements made from one builder carry the same id.
    operator Element<Message>() const { return Element<Message>(std::make_shared<ContainerWidget>(data_)); }

  private:
    ContainerData data_;
};

// Message is deduced only from a real Element. A builder that merely converts to one, such as a
// Button<Message>, needs the type spelled out: container<Message>(b).
template <class Message> Container<Message> container(Element<Message> content) {
    return Container<Message>(std::move(content));
}

} // namespace gui
