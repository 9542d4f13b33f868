#pragma once

#include "gui/widget.hpp"

#include <any>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace gui {

// Turns a child's message into its parent's; both travel type-erased inside the toolkit.
using AnyMapper = std::function<std::any(std::any)>;

// Wraps a widget so that every message it publishes goes through a mapper.
WidgetPtr map_widget(WidgetPtr content, AnyMapper mapper);

// Composes two mappers (first applied first); empty mappers stand for the identity.
AnyMapper compose(AnyMapper first, AnyMapper second);

// An untyped builder (text, space, svg …) fits any message type.
template <class B>
concept UntypedBuilder = requires(const B& builder) {
    { builder.build() } -> std::convertible_to<WidgetPtr>;
};

template <class Message> class Element {
  public:
    using message_type = Message;

    explicit Element(WidgetPtr widget) : widget_(std::move(widget)) {}
    template <UntypedBuilder B> Element(const B& builder) : widget_(builder.build()) {}

    const WidgetPtr& widget() const { return widget_; }

    // The same element publishing f(message) instead of message.
    template <class F> Element<std::invoke_result_t<F, Message>> map(F f) const {
        using Target = std::invoke_result_t<F, Message>;
        return Element<Target>(map_widget(widget_, [f = std::move(f)](std::any message) -> std::any {
            return std::any(Target(f(std::any_cast<Message&&>(std::move(message)))));
        }));
    }

  private:
    WidgetPtr widget_;
};

template <class Message> std::vector<WidgetPtr> widgets_of(const std::vector<Element<Message>>& elements) {
    std::vector<WidgetPtr> widgets;
    widgets.reserve(elements.size());
    for (const auto& element : elements)
        widgets.push_back(element.widget());
    return widgets;
}

} // namespace gui
