#pragma once

#include <gui/gui.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Read-only rich text the user can select with the mouse and copy: the running text of help and
// manual pages. It publishes no messages; selection lives in its widget state.
struct SelectableTextData {
    gui::Font font;
    std::vector<gui::Span> spans;
    gui::Color color = gui::Color::black();
    gui::Color selection_color = gui::Color::transparent();
    float size = 16.0f;
    bool wrap = true;
};

struct SelectableTextState final : gui::WidgetState {
    // The spans last laid out, as the widget held them: while a rebuilt view hands the same widget
    // (a kept subtree), they are known unchanged without comparing them.
    std::shared_ptr<const std::vector<gui::Span>> source;
    std::string text; // the spans' texts joined; every offset is a byte offset into it
    gui::Paragraph paragraph;
    std::optional<std::pair<gui::Paragraph, std::vector<std::size_t>>> selection_overlay;
    std::size_t anchor = 0;
    std::size_t focus = 0;
    bool focused = false;
    bool dragging = false;

    // The selected byte range; a collapsed selection is none.
    std::optional<std::pair<std::size_t, std::size_t>> range() const;
};

class SelectableTextWidget final : public gui::Widget {
  public:
    explicit SelectableTextWidget(SelectableTextData data)
        : spans_(std::make_shared<const std::vector<gui::Span>>(std::move(data.spans))), data_(std::move(data)) {}

    std::type_index tag() const override { return typeid(SelectableTextState); }
    std::shared_ptr<gui::WidgetState> make_state() const override { return std::make_shared<SelectableTextState>(); }
    void diff(gui::Tree& tree, gui::DiffContext& context) const override;
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override;
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
    gui::CursorShape mouse_interaction(const gui::Tree& tree, const gui::Node& node,
                                       const gui::Cursor& cursor) const override;
    void operate(gui::Tree& tree, const gui::Node& node, gui::Operation& operation) const override;

    // How many times these widgets have laid a paragraph's lines out, in this process: tests see
    // from it that a layout which changes nothing costs no shaping.
    static std::size_t layouts_done();

  private:
    gui::TextParams params(QSizeF bounds) const;
    void rebuild_selection(SelectableTextState& state, QSizeF bounds) const;
    std::optional<std::size_t> hit(const SelectableTextState& state, const gui::Node& node,
                                   const gui::Cursor& cursor) const;

    std::shared_ptr<const std::vector<gui::Span>> spans_;
    SelectableTextData data_; // its spans are in spans_
};

template <class Message> gui::Element<Message> selectable_text(SelectableTextData data) {
    return gui::Element<Message>(std::make_shared<SelectableTextWidget>(std::move(data)));
}

} // namespace ui
