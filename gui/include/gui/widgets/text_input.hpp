/*
 * Declares a one-line text field and the builder that configures it. TextInput stores its options
 * in TextInputData, with typed messages erased to std::any, and the conversion to Element copies
 * them into a TextInputWidget. The widget's methods are const and cannot alter the stored value,
 * so edit() receives the changed string together with the Shell. A new text reaches the screen
 * through a new widget built with that value.
 */
#pragma once

#include "gui/element.hpp"
#include "gui/paragraph.hpp"
#include "gui/style.hpp"

#include <functional>

namespace gui {

using TextInputStyleFunction = std::function<TextInputStyle(TextInputStatus)>;
// Used when the builder sets no style function.
TextInputStyle default_text_input_style(TextInputStatus status);

struct TextInputData {
    std::optional<Id> id;
    std::string placeholder;
    std::string value;
    std::function<std::any(std::string)> on_input; // absent: the field is disabled
    std::optional<std::any> on_submit;
    std::function<std::any(std::string)> on_paste; // absent: pasting publishes on_input
    bool secure = false;
    Padding padding = Padding::symmetric(5, 10);
    float size = default_text_size;
    LineHeight line_height = LineHeight::relative(1.3f);
    Font font;
    Length width = Length::fill();
    TextInputStyleFunction style = default_text_input_style;
};

// A one-line text field. The value belongs to the application: the field publishes the edited
// value and shows whatever value the next view gives it. Cursor, selection, focus and the
// input method's composition live in the widget state.
class TextInputWidget final : public Widget {
  public:
    explicit TextInputWidget(TextInputData data) : data_(std::move(data)) {}
    Length width() const override { return data_.width; }
    // Not configurable, unlike the width: the field holds a single line, so its height is left to
    // the layout.
    Length height() const override { return Length::shrink(); }
    std::type_index tag() const override;
    std::shared_ptr<WidgetState> make_state() const override;
    std::optional<Id> id() const override { return data_.id; }
    Node layout(Tree& tree, const Limits& limits) const override;
    void draw(const Tree& tree, DrawContext& context, const Node& node) const override;
    EventStatus on_event(Tree& tree, const Event& event, const Node& node, const Cursor& cursor,
                         Shell& shell) const override;
    CursorShape mouse_interaction(const Tree& tree, const Node& node, const Cursor& cursor) const override;
    void operate(Tree& tree, const Node& node, Operation& operation) const override;

  private:
    EventStatus on_key(Tree& tree, const keyboard::KeyPressed& key, Shell& shell) const;
    // The pasted flag separates a paste from other edits, since on_paste, when set, is meant to
    // take the place of on_input for it.
    void edit(Tree& tree, std::string value, Shell& shell, bool pasted = false) const;
    QRectF text_area(const Node& node) const;
    TextInputData data_;
};

template <class Message> class TextInput {
  public:
    // The value is the application's current text and has to be passed anew in each view. Passing
    // an older string shows that older string again.
    TextInput(std::string placeholder, std::string value) {
        data_.placeholder = std::move(placeholder);
        data_.value = std::move(value);
    }
    TextInput& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }
    template <class F> TextInput& on_input(F f) {
        // The string is moved through to f, which may keep it without another copy. The result
        // becomes a Message before it is erased, because std::any is read back by exact type.
        data_.on_input = [f = std::move(f)](std::string v) { return std::any(Message(f(std::move(v)))); };
        return *this;
    }
    // A fixed message without the text: the application already knows the text from the value it
    // supplies to the view.
    TextInput& on_submit(Message message) {
        data_.on_submit = std::any(std::move(message));
        return *this;
    }
    template <class F> TextInput& on_paste(F f) {
        data_.on_paste = [f = std::move(f)](std::string v) { return std::any(Message(f(std::move(v)))); };
        return *this;
    }
    // Calling it without an argument turns the option on; passing a bool lets a view switch it by
    // a condition.
    TextInput& secure(bool secure = true) {
        data_.secure = secure;
        return *this;
    }
    // Sets the same padding on all sides. Both overloads replace the whole padding, so the last
    // call wins.
    TextInput& padding(float all) {
        data_.padding = Padding::all(all);
        return *this;
    }
    TextInput& padding(Padding padding) {
        data_.padding = padding;
        return *this;
    }
    TextInput& size(float size) {
        data_.size = size;
        return *this;
    }
    TextInput& line_height(LineHeight height) {
        data_.line_height = height;
        return *this;
    }
    TextInput& font(Font font) {
        data_.font = std::move(font);
        return *this;
    }
    TextInput& width(Length width) {
        data_.width = width;
        return *this;
    }
    TextInput& style(TextInputStyleFunction style) {
        data_.style = std::move(style);
        return *this;
    }
    operator Element<Message>() const { return Element<Message>(std::make_shared<TextInputWidget>(data_)); }

  private:
    TextInputData data_;
};

// Message cannot be deduced from two strings, so the caller has to name it, as in
// text_input<Message>(placeholder, value).
template <class Message> TextInput<Message> text_input(std::string placeholder, std::string value) {
    return TextInput<Message>(std::move(placeholder), std::move(value));
}

} // namespace gui
