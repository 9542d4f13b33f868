#pragma once

#include "gui/color.hpp"
#include "gui/font.hpp"
#include "gui/length.hpp"
#include "gui/style.hpp"

#include <QPainter>
#include <QTextLayout>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {

// A line height relative to the text size or in absolute pixels.
struct LineHeight {
    bool absolute = false;
    float value = 1.3f;

    static constexpr LineHeight relative(float factor) { return {false, factor}; }
    static constexpr LineHeight pixels(float pixels) { return {true, pixels}; }
    constexpr float to_pixels(float size) const { return absolute ? value : value * size; }
    friend constexpr bool operator==(const LineHeight&, const LineHeight&) = default;
};

enum class Wrapping { None, Word, Glyph, WordOrGlyph };

struct Highlight {
    Color background = Color::transparent();
    Border border;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

// One run of rich text with its own style; unset parts take the paragraph's.
struct Span {
    std::string text;
    std::optional<float> size;
    std::optional<LineHeight> line_height;
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Highlight> highlight;
    Padding padding;
    bool underline = false;
    bool strikethrough = false;

    Span() = default;
    Span(std::string text) : text(std::move(text)) {}
    Span(const char* text) : text(text) {}

    Span& with_size(float s) {
        size = s;
        return *this;
    }
    Span& with_font(Font f) {
        font = std::move(f);
        return *this;
    }
    Span& with_color(Color c) {
        color = c;
        return *this;
    }
    Span& with_line_height(LineHeight h) {
        line_height = h;
        return *this;
    }
    Span& with_highlight(Highlight h) {
        highlight = h;
        return *this;
    }
    Span& with_padding(Padding p) {
        padding = p;
        return *this;
    }
    Span& with_underline(bool on = true) {
        underline = on;
        return *this;
    }
    Span& with_strikethrough(bool on = true) {
        strikethrough = on;
        return *this;
    }
    friend bool operator==(const Span&, const Span&) = default;
};

struct TextParams {
    float size = default_text_size;
    LineHeight line_height = LineHeight::relative(1.3f);
    Font font;
    Wrapping wrapping = Wrapping::Word;
    Align align_x = Align::Start;
    Align align_y = Align::Start;
    // The room the text may use; an unbounded width never wraps.
    QSizeF bounds{unbounded, unbounded};
    friend bool operator==(const TextParams&, const TextParams&) = default;
};

// Shaped, laid-out text from Qt's text layout: measured, hit-tested and drawn by the text widgets
// and by custom widgets. Offsets are byte offsets into the UTF-8 text of all spans joined.
class Paragraph {
  public:
    Paragraph();
    Paragraph(std::vector<Span> spans, TextParams params);
    ~Paragraph();
    Paragraph(Paragraph&&) noexcept;
    Paragraph& operator=(Paragraph&&) noexcept;

    const std::vector<Span>& spans() const { return spans_; }
    const TextParams& params() const { return params_; }
    const std::string& text() const { return text_; }
    // Lays the same text out again for other bounds (cheaper than building anew).
    void resize(QSizeF bounds);

    // The smallest box that holds every line.
    QSizeF min_bounds() const { return min_bounds_; }
    float line_height() const { return line_height_; }
    std::size_t line_count() const;

    // The byte offset nearest to a point (relative to the paragraph's top-left corner).
    std::optional<std::size_t> hit_test(QPointF point) const;
    // The boxes (one per line part) that a byte range, or span index, covers.
    std::vector<QRectF> range_bounds(std::size_t from, std::size_t to) const;
    std::vector<QRectF> span_bounds(std::size_t span) const;
    // The caret box at a byte offset: its left edge, top and the line's height.
    QRectF caret_bounds(std::size_t offset) const;

    // Draws at origin (the paragraph's top-left corner); spans without a colour use `color`.
    void draw(QPainter& painter, QPointF origin, Color color) const;

  private:
    void build();
    void lay_out();
    int to_utf16(std::size_t byte) const;
    std::size_t to_byte(int utf16) const;
    float line_top(int line) const;

    std::vector<Span> spans_;
    TextParams params_;
    std::string text_;
    std::vector<std::size_t> span_starts_;
    std::vector<std::size_t> utf16_to_byte_;
    std::unique_ptr<QTextLayout> layout_;
    QSizeF min_bounds_{0, 0};
    float line_height_ = 0;
};

// Whether texts can be laid out here: only once the window's application object exists (a studio driven
// without a window, as its tests do, has none, and a Paragraph would end the process).
bool can_lay_out_text();

} // namespace gui
