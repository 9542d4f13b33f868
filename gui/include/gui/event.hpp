#pragma once

#include "gui/keyboard.hpp"

#include <QPointF>
#include <QSize>

#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

namespace gui {

enum class MouseButton { Left, Right, Middle, Back, Forward, Other };

// A wheel turn counted in notches (lines) or a smooth scroll counted in pixels. Positive y scrolls
// the content down towards its start (the wheel turned away from the user).
struct ScrollDelta {
    enum class Unit { Lines, Pixels };
    Unit unit = Unit::Lines;
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScrollDelta&, const ScrollDelta&) = default;
};

namespace mouse {
struct CursorMoved {
    QPointF position;
};
struct CursorEntered {};
struct CursorLeft {};
struct ButtonPressed {
    MouseButton button = MouseButton::Left;
    // The system counted this press as the second of a double click, by the times the presses were
    // made rather than the time they are handled, so a busy frame never splits one.
    bool double_click = false;
};
struct ButtonReleased {
    MouseButton button = MouseButton::Left;
};
struct WheelScrolled {
    ScrollDelta delta;
};
using Event = std::variant<CursorMoved, CursorEntered, CursorLeft, ButtonPressed, ButtonReleased, WheelScrolled>;
} // namespace mouse

namespace keyboard {
struct KeyPressed {
    Key key;          // logical key of the active layout
    Key modified_key; // the key with the modifiers applied (shifted "a" is "A")
    PhysicalKey physical;
    KeyLocation location = KeyLocation::Standard;
    Modifiers modifiers;
    std::string text; // the typed text, empty when the key types nothing
    bool repeat = false;
};
struct KeyReleased {
    Key key;
    Key modified_key;
    PhysicalKey physical;
    KeyLocation location = KeyLocation::Standard;
    Modifiers modifiers;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
using Event = std::variant<KeyPressed, KeyReleased, ModifiersChanged>;
} // namespace keyboard

namespace window {
struct CloseRequested {};
struct Resized {
    QSize size;
};
struct Focused {};
struct Unfocused {};
struct FileDropped {
    std::string path;
};
// Sent once before each frame is drawn.
struct RedrawRequested {};
using Event = std::variant<CloseRequested, Resized, Focused, Unfocused, FileDropped, RedrawRequested>;
} // namespace window

namespace input_method {
struct Opened {};
// The text being composed; `selection` is a byte range within it when the input method reports one.
struct Preedit {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> selection;
};
struct Commit {
    std::string text;
};
struct Closed {};
using Event = std::variant<Opened, Preedit, Commit, Closed>;
} // namespace input_method

using Event = std::variant<mouse::Event, keyboard::Event, window::Event, input_method::Event>;

// Whether a widget used the event; captured events do not reach widgets below an overlay or
// listeners that only want free events.
enum class EventStatus { Ignored, Captured };

inline EventStatus merge(EventStatus a, EventStatus b) {
    return (a == EventStatus::Captured || b == EventStatus::Captured) ? EventStatus::Captured : EventStatus::Ignored;
}

template <class T, class Variant> inline constexpr bool variant_holds_type = false;
template <class T, class... Ts>
inline constexpr bool variant_holds_type<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

// Typed access to the nested event variants: event_as<mouse::ButtonPressed>(event).
template <class T> const T* event_as(const Event& event) {
    return std::visit(
        [](const auto& group) -> const T* {
            if constexpr (variant_holds_type<T, std::decay_t<decltype(group)>>) {
                return std::get_if<T>(&group);
            } else {
                return nullptr;
            }
        },
        event);
}

} // namespace gui
