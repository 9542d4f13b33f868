#pragma once

#include "gui/element.hpp"
#include "gui/task.hpp"
#include "gui/widgets/scrollable.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace gui {

using RowIndex = std::int64_t;

// What operations may do to a virtual list beyond scrolling by pixels.
class RowTarget {
  public:
    virtual ~RowTarget() = default;
    // Scrolls the least that shows the whole row; false (nothing moves) for a row not in the list.
    virtual bool reveal_row(RowIndex row) = 0;
    virtual RowIndex row_count() const = 0;
};

struct VirtualListData {
    RowIndex count = 0;
    float row_height = 20.0f;
    std::function<WidgetPtr(RowIndex)> row;
    std::optional<Id> id;
    std::optional<RowIndex> selected;
    std::function<std::any(RowIndex)> on_select;
    int overscan = 2; // rows built beyond each edge of the viewport
    Length width = Length::fill();
    Length height = Length::fill();
    float scrollbar_width = 10.0f;
    Color selection = Color::rgb8(80, 140, 240, 0.35f);
    ScrollableStyleFunction style;
};

// A scrolling list of `count` rows of one height whose rows are built on demand: only the rows
// in the viewport (and `overscan` beyond it) are built, laid out, drawn and handed events, so
// a frame costs the same for 5,000 rows as for a million. Rows keep their widget state while
// they stay built. A click selects a row; when focused (by a click or gui::focus), the arrows,
// Page Up/Down, Home and End move the selection and keep it in view.
class VirtualListWidget final : public Widget {
  public:
    explicit VirtualListWidget(VirtualListData data) : data_(std::move(data)) {}
    Length width() const override { return data_.width; }
    Length height() const override { return data_.height; }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    std::optional<Id> id() const override { return data_.id; }
    void diff(Tree& tree, DiffContext& context) const override;
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;
    void overlays(Tree& tree, const Node& node, const Cursor& cursor, std::vector<OverlayRequest>& out) const override;

  private:
    struct Bar;
    Bar scrollbar(const Tree& tree, const Node& node) const;
    EventStatus keyboard(Tree& tree, const keyboard::KeyPressed& key, Shell& shell) const;
    VirtualListData data_;
};

template <class Message> class VirtualList {
  public:
    template <class F> VirtualList(RowIndex count, float row_height, F row) {
        data_.count = std::max<RowIndex>(0, count);
        data_.row_height = row_height > 0.0f ? row_height : 1.0f;
        data_.row = [row = std::move(row)](RowIndex index) { return Element<Message>(row(index)).widget(); };
    }
    VirtualList& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }
    // The row shown as selected; none, or one outside the list, shows no selection.
    VirtualList& selected(std::optional<RowIndex> row) {
        data_.selected = row;
        return *this;
    }
    template <class F> VirtualList& on_select(F f) {
        data_.on_select = [f = std::move(f)](RowIndex row) { return std::any(Message(f(row))); };
        return *this;
    }
    VirtualList& overscan(int rows) {
        data_.overscan = std::max(0, rows);
        return *this;
    }
    VirtualList& width(Length width) {
        data_.width = width;
        return *this;
    }
    VirtualList& height(Length height) {
        data_.height = height;
        return *this;
    }
    VirtualList& selection(Color colour) {
        data_.selection = colour;
        return *this;
    }
    VirtualList& style(ScrollableStyleFunction style) {
        data_.style = std::move(style);
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(std::make_shared<VirtualListWidget>(data_)); }

  private:
    VirtualListData data_;
};

// virtual_list<Message>(count, row_height, [&](RowIndex i) -> Element { … }): the builder runs
// during layout, on the interface thread, for the rows about to be shown.
template <class Message, class F> VirtualList<Message> virtual_list(RowIndex count, float row_height, F row) {
    return VirtualList<Message>(count, row_height, std::move(row));
}

// Scrolls the virtual list with `id` so that `row` shows; a row outside the list logs one line
// and changes nothing.
Action scroll_to_row(Id id, RowIndex row);

} // namespace gui
