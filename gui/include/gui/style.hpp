/*
 * Plain value types that describe how widgets look. Border and Shadow are the shared parts, which
 * the container, button, text input and scroll area styles combine with colours. The status types
 * name the interaction states of a button, a text input and a scroll area.
 */
#pragma once

#include "gui/color.hpp"

#include <QPointF>

#include <optional>

namespace gui {

// Corner radii: top left, top right, bottom right, bottom left.
struct Radius {
    float top_left = 0.0f;
    float top_right = 0.0f;
    float bottom_right = 0.0f;
    float bottom_left = 0.0f;

    static constexpr Radius all(float r) { return {r, r, r, r}; }
    friend constexpr bool operator==(const Radius&, const Radius&) = default;
};

struct Border {
    // The defaults further down fill Border by position (colour, width, radius), so the order of
    // these fields matters.
    Color color = Color::transparent();
    float width = 0.0f;
    Radius radius;
    friend constexpr bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
    Color color = Color::transparent();
    QPointF offset{0.0, 0.0};
    float blur_radius = 0.0f;
    // QPointF compares the offset approximately, while blur_radius must match exactly.
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Unset parts keep the defaults: no text colour, no background, no border, no shadow.
struct ContainerStyle {
    std::optional<Color> text_color;
    std::optional<Color> background;
    Border border;
    Shadow shadow;
    // An unset background and one set to a transparent colour count as different.
    friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

enum class ButtonStatus { Active, Hovered, Pressed, Disabled };

struct ButtonStyle {
    std::optional<Color> background;
    Color text_color = Color::black();
    Border border;
    Shadow shadow;
};

enum class TextInputStatus { Active, Hovered, Focused, FocusedHovered, Disabled };

struct TextInputStyle {
    Color background = Color::white();
    Border border{Color::rgb8(128, 128, 128), 1.0f, Radius::all(2.0f)};
    Color icon = Color::black();
    Color placeholder = Color::rgb8(128, 128, 128);
    Color value = Color::black();
    Color selection = Color::rgb8(80, 140, 240, 0.4f);
};

enum class ScrollbarAxis { Vertical, Horizontal };

struct ScrollableStatus {
    enum class Kind { Active, Hovered, Dragged };
    // Nothing ties `axis` to `kind`, so test `axis` before reading it.
    Kind kind = Kind::Active;
    // Which scrollbar the pointer is over (Hovered) or which one is dragged (Dragged).
    std::optional<ScrollbarAxis> axis;
};

struct Rail {
    std::optional<Color> background;
    Border border;
    std::optional<Color> scroller;
    Border scroller_border;
};

struct ScrollableStyle {
    ContainerStyle container;
    // By position: no background, a default border, a grey scroller, and a scroller border of
    // width 0 that still carries a corner radius of 2.
    Rail vertical_rail{std::nullopt, {}, Color::rgb8(128, 128, 128, 0.5f), Border{{}, 0.0f, Radius::all(2.0f)}};
    // Written out separately, so changing one rail's default leaves the other as it was.
    Rail horizontal_rail{std::nullopt, {}, Color::rgb8(128, 128, 128, 0.5f), Border{{}, 0.0f, Radius::all(2.0f)}};
    float gap = 0.0f;
};

} // namespace gui
