/*
 * Arranges a list of children along one axis, as a row or a column. One builder template serves
 * both directions: its axis argument is written into FlexData at construction, so a single
 * FlexWidget class can read the direction at run time. Converting the builder to an Element copies
 * the collected data into that widget.
 */
#pragma once

#include "gui/element.hpp"

#include <vector>

namespace gui {

struct FlexData {
    Axis axis = Axis::Vertical;
    std::vector<WidgetPtr> children;
    float spacing = 0.0f;
    Padding padding;
    std::optional<Length> width; // unset: fills on an axis where a child fills
    std::optional<Length> height;
    Align align_items = Align::Start; // on the cross axis
    // Children of fixed main-axis length outside a scrollable's viewport are neither laid out,
    // drawn, nor visited by events and operations.
    bool lazy = false;
};

class FlexWidget final : public Widget {
  public:
    explicit FlexWidget(FlexData data) : data_(std::move(data)) {}
    Length width() const override;
    Length height() const override;
    bool is_label() const override;
    // Lists every child in insertion order, even when lazy is set; the span points into this
    // widget's vector.
    std::span<const WidgetPtr> children() const override { return data_.children; }
    Node layout(Tree& tree, const Limits& limits) const override;

  private:
    bool lays_out_lazily(const Limits& limits) const;
    Node layout_lazily(Tree& tree, const Limits& limits) const;
    FlexData data_;
};

template <class Message, Axis FlexAxis> class Flex {
  public:
    // Children given here come before pushed ones: starting with a and b, push(c) gives a, b, c.
    explicit Flex(std::vector<Element<Message>> children = {}) {
        data_.axis = FlexAxis;
        data_.children = widgets_of(children);
    }
    Flex& push(Element<Message> child) {
        data_.children.push_back(child.widget());
        return *this;
    }
    Flex& spacing(float spacing) {
        data_.spacing = spacing;
        return *this;
    }
    Flex& padding(float all) {
        data_.padding = Padding::all(all);
        return *this;
    }
    Flex& padding(Padding padding) {
        data_.padding = padding;
        return *this;
    }
    // Horizontal size whatever the axis: the main length of a Row, but the cross length of a
    // Column.
    Flex& width(Length width) {
        data_.width = width;
        return *this;
    }
    Flex& height(Length height) {
        data_.height = height;
        return *this;
    }
    Flex& align_items(Align align) {
        data_.align_items = align;
        return *this;
    }
    Flex& lazy(bool lazy = true) {
        data_.lazy = lazy;
        return *this;
    }

    // Copies the vector of pointers, not the child widgets, which all elements converted from this
    // builder share.
    operator Element<Message>() const { return Element<Message>(std::make_shared<FlexWidget>(data_)); }

  private:
    FlexData data_;
};

template <class Message> using Row = Flex<Message, Axis::Horizontal>;
template <class Message> using Column = Flex<Message, Axis::Vertical>;

// A braced list gives nothing to deduce Message from, so row<Message>({a, b}) has to name it, as
// does a call without arguments.
template <class Message> Row<Message> row(std::vector<Element<Message>> children = {}) {
    return Row<Message>(std::move(children));
}
template <class Message> Column<Message> column(std::vector<Element<Message>> children = {}) {
    return Column<Message>(std::move(children));
}

} // namespace gui
