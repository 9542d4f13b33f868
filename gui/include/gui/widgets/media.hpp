#pragma once

// Pictures: SVG icons (optionally tinted) and raster images.

#include "gui/element.hpp"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace gui {

// Parsed SVG bytes, shared by every element that shows them; rendered pictures are cached per
// size and tint.
class SvgHandle {
  public:
    static SvgHandle from_memory(QByteArray bytes);
    static SvgHandle from_memory(std::string_view bytes) {
        return from_memory(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    bool is_valid() const;
    // The picture at a pixel size, with every opaque pixel painted in `tint` when given.
    QImage render(QSize size, const std::optional<Color>& tint) const;
    // Starts rendering that picture on a pool thread, so that a later `render` finds it ready.
    void render_ahead(QSize size, const std::optional<Color>& tint) const;

  private:
    struct Data;
    std::shared_ptr<Data> data_;
};

struct Svg {
    SvgHandle handle;
    Length w = Length::fill();
    Length h = Length::shrink();
    std::optional<Color> tint_color;
    float opacity_value = 1.0f;
    Svg& width(Length width) {
        w = width;
        return *this;
    }
    Svg& height(Length height) {
        h = height;
        return *this;
    }
    Svg& tint(Color color) {
        tint_color = color;
        return *this;
    }
    Svg& opacity(float opacity) {
        opacity_value = opacity;
        return *this;
    }
    WidgetPtr build() const;
};

inline Svg svg(SvgHandle handle) {
    Svg s;
    s.handle = std::move(handle);
    return s;
}

enum class ContentFit { Contain, Cover, Fill, None };

struct Image {
    QImage picture;
    Length w = Length::shrink();
    Length h = Length::shrink();
    ContentFit fit = ContentFit::Contain;
    Image& width(Length width) {
        w = width;
        return *this;
    }
    Image& height(Length height) {
        h = height;
        return *this;
    }
    Image& content_fit(ContentFit f) {
        fit = f;
        return *this;
    }
    WidgetPtr build() const;
};

inline Image image(QImage picture) {
    Image i;
    i.picture = std::move(picture);
    return i;
}

} // namespace gui
