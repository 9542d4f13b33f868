#pragma once

#include <any>
#include <concepts>
#include <core/theme/theme.hpp>
#include <ui/color.hpp>
#include <fmt/format.h>
#include <functional>
#include <gui/gui.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Pick lists: a field showing the current value with an arrow mark that opens the list of choices below it.
// Settings pages and dialogs use them to choose one value out of a short list.
namespace ui {

// The toolkit's built-in look a pick list starts from before the system colours are applied.
enum class BaseTheme { Light, Dark };

// 0.2126·red + 0.7152·green + 0.0722·blue of the colour's channels as stored (no linearisation).
float relative_luminance(gui::Color color);
// Dark below a luminance of 0.5, light from 0.5 up.
BaseTheme base_for(gui::Color surface);

// `from` moved `amount` of the way toward `to`, each of red, green and blue; `from` keeps its opacity.
gui::Color blend_toward(gui::Color from, gui::Color to, float amount);

enum class PickListStatus { Active, Hovered, Opened };

struct PickListFieldStyle {
    gui::Color background;
    gui::Border border;
    gui::Color text;
    gui::Color arrow;
    friend bool operator==(const PickListFieldStyle&, const PickListFieldStyle&) = default;
};

struct PickListMenuStyle {
    gui::Color background;
    gui::Border border;
    gui::Color text;
    gui::Color highlighted_text;
    gui::Color highlighted_background;
    gui::Shadow shadow;
    friend bool operator==(const PickListMenuStyle&, const PickListMenuStyle&) = default;
};

// The style catalogue a pick list consults for its field, its overlay list and the list's scroll bar.
struct DropdownTheme {
    BaseTheme base = BaseTheme::Dark;
    gui::Color fg;
    gui::Color muted;
    gui::Color accent;
    gui::Color surface;
    gui::Color surface_2;

    static DropdownTheme from(const core::theme::Theme& theme);
    // The toolkit's own palette for a base theme, for a pick list drawn without a system theme.
    static DropdownTheme fallback(BaseTheme base);

    PickListFieldStyle field(PickListStatus status) const;
    PickListMenuStyle list() const;
    gui::ScrollableStyle scrollbar(gui::ScrollableStatus status) const;

    friend bool operator==(const DropdownTheme&, const DropdownTheme&) = default;
};

// Sizes of the field and of one list row at interface scale s.
struct PickListMetrics {
    float text_size;
    float line_height;
    gui::Padding padding;
    float arrow_size;

    static PickListMetrics at(float s);
    float row_height() const { return line_height + padding.vertical(); }
};

inline constexpr std::string_view arrow_closed = "\u25BE";
inline constexpr std::string_view arrow_open = "\u25B4";

struct PickListData {
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    DropdownTheme theme;
    PickListMetrics metrics;
    std::function<std::any(std::size_t)> on_select;
};

struct PickListState final : gui::WidgetState {
    bool open = false;
    // The labels shaped at the field's text size, remade when the labels or the size change.
    std::vector<std::string> shaped_labels;
    float shaped_size = 0;
    std::vector<gui::Paragraph> paragraphs;
    float widest = 0;
};

class PickListWidget final : public gui::Widget {
  public:
    explicit PickListWidget(PickListData data);

    std::type_index tag() const override { return typeid(PickListState); }
    std::shared_ptr<gui::WidgetState> make_state() const override { return std::make_shared<PickListState>(); }
    std::span<const gui::WidgetPtr> children() const override { return {&list_, 1}; }
    gui::Node layout(gui::Tree& tree, const gui::Limits& limits) const override;
    void draw(const gui::Tree& tree, gui::DrawContext& context, const gui::Node& node) const override;
    gui::EventStatus on_event(gui::Tree& tree, const gui::Event& event, const gui::Node& node,
                              const gui::Cursor& cursor, gui::Shell& shell) const override;
    gui::CursorShape mouse_interaction(const gui::Tree& tree, const gui::Node& node,
                                       const gui::Cursor& cursor) const override;
    void operate(gui::Tree&, const gui::Node&, gui::Operation&) const override {}
    void overlays(gui::Tree& tree, const gui::Node& node, const gui::Cursor& cursor,
                  std::vector<gui::OverlayRequest>& out) const override;

  private:
    std::shared_ptr<const PickListData> data_;
    // The scrolling list of choices; its state lives under this widget's own.
    gui::WidgetPtr list_;
};

// The text a choice shows: texts as they are, other types through their fmt formatter.
template <class T> std::string choice_label(const T& choice) {
    if constexpr (std::convertible_to<const T&, std::string_view>)
        return std::string(std::string_view(choice));
    else
        return fmt::format("{}", choice);
}

// A pick list over `choices` showing `current` (nothing shown when it is none or not among them). Choosing
// a value sends on_select(value).
template <class Message, class T, class F>
gui::Element<Message> dropdown(const core::theme::Theme& theme, const std::vector<T>& choices,
                               const std::optional<T>& current, float s, F on_select) {
    PickListData data;
    data.theme = DropdownTheme::from(theme);
    data.metrics = PickListMetrics::at(s);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        data.labels.push_back(choice_label(choices[i]));
        if (current && !data.selected && choices[i] == *current)
            data.selected = i;
    }
    data.on_select = [choices, f = std::move(on_select)](std::size_t i) { return std::any(Message(f(choices[i]))); };
    return gui::Element<Message>(std::make_shared<PickListWidget>(std::move(data)));
}

} // namespace ui
