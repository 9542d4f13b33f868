#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <limits>
#include <optional>

namespace gui {

// How much room an element asks for along one axis.
class Length {
  public:
    enum class Kind { Fill, FillPortion, Shrink, Fixed };

    static constexpr Length fill() { return Length(Kind::Fill, 1.0f); }
    static constexpr Length fill_portion(std::uint16_t portion) { return Length(Kind::FillPortion, portion); }
    static constexpr Length shrink() { return Length(Kind::Shrink, 0.0f); }
    static constexpr Length fixed(float pixels) { return Length(Kind::Fixed, pixels); }

    constexpr Kind kind() const { return kind_; }
    constexpr float value() const { return value_; }
    // The share of the free room a fill length takes; 0 for shrink and fixed lengths.
    constexpr float fill_factor() const {
        return kind_ == Kind::Fill ? 1.0f : kind_ == Kind::FillPortion ? value_ : 0.0f;
    }
    constexpr bool is_fill() const { return fill_factor() > 0.0f; }

    friend constexpr bool operator==(const Length&, const Length&) = default;

  private:
    constexpr Length(Kind kind, float value) : kind_(kind), value_(value) {}
    Kind kind_;
    float value_;
};

inline constexpr float unbounded = std::numeric_limits<float>::infinity();

struct Padding {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;

    static constexpr Padding all(float p) { return {p, p, p, p}; }
    static constexpr Padding symmetric(float vertical, float horizontal) {
        return {vertical, horizontal, vertical, horizontal};
    }
    constexpr float horizontal() const { return left + right; }
    constexpr float vertical() const { return top + bottom; }
    friend constexpr bool operator==(const Padding&, const Padding&) = default;
};

enum class Align { Start, Center, End };
enum class Axis { Horizontal, Vertical };

// Offsets a box of size inner inside a box of size outer along one axis.
constexpr float align_offset(Align align, float outer, float inner) {
    switch (align) {
    case Align::Start:
        return 0.0f;
    case Align::Center:
        return (outer - inner) / 2.0f;
    case Align::End:
        return outer - inner;
    }
    return 0.0f;
}

// The room a parent offers a child during layout. `visible`, when set, is the part of the child's
// own coordinate space that can be seen (a scrollable's viewport); widgets may skip laying out
// what lies outside it.
struct Limits {
    QSizeF min{0.0, 0.0};
    QSizeF max{unbounded, unbounded};
    std::optional<QRectF> visible;

    static Limits up_to(QSizeF max) { return {{0.0, 0.0}, max, std::nullopt}; }

    Limits shrink(const Padding& padding) const;
    Limits with_max_width(float width) const;
    Limits with_max_height(float height) const;
    // The size an element with these lengths takes, given its content's size.
    QSizeF resolve(Length width, Length height, QSizeF content) const;
    // The width (or height) a length resolves to before the content is known; Shrink gives the max.
    float resolve_width(Length width) const;
    float resolve_height(Length height) const;

    friend bool operator==(const Limits&, const Limits&) = default;
};

} // namespace gui
