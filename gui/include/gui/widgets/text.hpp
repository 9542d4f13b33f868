#pragma once

#include "gui/element.hpp"
#include "gui/paragraph.hpp"

#include <vector>

namespace gui {

struct TextData {
    std::vector<Span> spans;
    TextParams params;          // bounds are set by layout
    std::optional<Color> color; // unset: the inherited text colour
    Length width = Length::shrink();
    Length height = Length::shrink();
    std::optional<Id> id;
    // One line, shortened with "…" where the room is short (the view's choice: no clip is reported).
    bool elide = false;
};

class TextWidget final : public Widget {
  public:
    explicit TextWidget(TextData data) : data_(std::move(data)) {}
    Length width() const override { return data_.width; }
    Length height() const override { return data_.height; }
    bool is_label() const override { return !data_.elide; }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    std::optional<Id> id() const override { return data_.id; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;

  private:
    void report_if_cut(const Paragraph& paragraph, const std::string& whole, const DrawContext& context,
                       const Node& node) const;
    TextData data_;
};

// Plain or rich text. Builders fit any message type.
class Text {
  public:
    explicit Text(std::vector<Span> spans) { data_.spans = std::move(spans); }

    Text& size(float size) {
        data_.params.size = size;
        return *this;
    }
    Text& line_height(LineHeight height) {
        data_.params.line_height = height;
        return *this;
    }
    Text& font(Font font) {
        data_.params.font = std::move(font);
        return *this;
    }
    Text& color(Color color) {
        data_.color = color;
        return *this;
    }
    Text& wrapping(Wrapping wrapping) {
        data_.params.wrapping = wrapping;
        return *this;
    }
    Text& align_x(Align align) {
        data_.params.align_x = align;
        return *this;
    }
    Text& align_y(Align align) {
        data_.params.align_y = align;
        return *this;
    }
    Text& width(Length width) {
        data_.width = width;
        return *this;
    }
    Text& height(Length height) {
        data_.height = height;
        return *this;
    }
    // Keeps the text to one line and ends it with "…" where it does not fit; the view says the whole text
    // elsewhere (a tooltip, a status line).
    Text& elide(bool on = true) {
        data_.elide = on;
        return *this;
    }
    Text& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }

    WidgetPtr build() const { return std::make_shared<TextWidget>(data_); }

  private:
    TextData data_;
};

inline Text text(std::string content) {
    return Text({Span(std::move(content))});
}
inline Text rich_text(std::vector<Span> spans) {
    return Text(std::move(spans));
}

} // namespace gui
