/*
 * Joins styled spans into one UTF-8 string, lays it out with QTextLayout and answers geometry
 * questions about the result. Callers speak in byte offsets while Qt counts UTF-16 units, so
 * build() makes a table that to_utf16() and to_byte() use to cross between them. build() runs
 * once, from the constructor, and ends in lay_out(), which alone is repeated when the width
 * changes. Lines sit on a grid of one shared line height, which placement, hit tests, carets and
 * range boxes have to agree on.
 */
#include "gui/paragraph.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextCharFormat>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

QTextOption::WrapMode wrap_mode(Wrapping wrapping) {
    switch (wrapping) {
    case Wrapping::None:
        return QTextOption::NoWrap;
    case Wrapping::Word:
        return QTextOption::WordWrap;
    case Wrapping::Glyph:
        return QTextOption::WrapAnywhere;
    case Wrapping::WordOrGlyph:
        return QTextOption::WrapAtWordBoundaryOrAnywhere;
    }
    // Reached only by a value outside the enumerators.
    return QTextOption::WordWrap;
}

// The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so 3 bytes. Continuation and
// malformed bytes count as 1, so a scan adding the result moves forward on broken text too.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x6)
        return 2;
    if ((lead >> 4) == 0xE)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 1;
}

} // namespace

Paragraph::Paragraph() : Paragraph({}, TextParams{}) {}

Paragraph::Paragraph(std::vector<Span> spans, TextParams params)
    : spans_(std::move(spans)), params_(std::move(params)) {
    build();
}

Paragraph::~Paragraph() = default;
// A move hands over the finished layout without laying out again. The source is left without one,
// so it must not be queried or drawn until it is assigned anew.
Paragraph::Paragraph(Paragraph&&) noexcept = default;
Paragraph& Paragraph::operator=(Paragraph&&) noexcept = default;

void Paragraph::build() {
    register_hack_faces();
    text_.clear();
    span_starts_.clear();
    for (const auto& span : spans_) {
        span_starts_.push_back(text_.size());
        text_ += span.text;
    }
    // The closing entry gives the last span an end: span i covers bytes from entry i up to entry i
    // + 1. Spans of 2 and 3 bytes give 0, 2, 5.
    span_starts_.push_back(text_.size());

    // UTF-16 index → byte offset, so hit tests can answer in bytes.
    utf16_to_byte_.clear();
    utf16_to_byte_.reserve(text_.size() + 1);
    for (std::size_t i = 0; i < text_.size();) {
        // Capped at the bytes left, so a sequence cut off at the end of the text cannot carry the
        // scan past it.
        const auto length = std::min(utf8_sequence_length(static_cast<unsigned char>(text_[i])), text_.size() - i);
        utf16_to_byte_.push_back(i);
        if (length == 4)
            utf16_to_byte_.push_back(i); // a surrogate pair
        i += length;
    }
    // The end of the text needs an entry too, as a caret may stand there. Characters of 1, 2 and 4
    // bytes give 0, 1, 3, 3, 7.
    utf16_to_byte_.push_back(text_.size());

    QString qtext = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
    if (static_cast<std::size_t>(qtext.size()) + 1 != utf16_to_byte_.size()) {
        // Invalid UTF-8 decodes to replacement characters one for one byte; map bytes directly.
        qtext = QString::fromLatin1(text_.data(), static_cast<qsizetype>(text_.size()));
        // Latin-1 makes one UTF-16 unit of each byte, so with an identity table both directions
        // stay in step with the text Qt holds.
        utf16_to_byte_.resize(text_.size() + 1);
        for (std::size_t i = 0; i <= text_.size(); ++i)
            utf16_to_byte_[i] = i;
    }
    // QTextLayout breaks lines at the separator, not at a newline character. One unit replaces one
    // unit, so the offset table still fits.
    qtext.replace(QLatin1Char('\n'), QChar::LineSeparator);

    layout_ = std::make_unique<QTextLayout>(qtext, params_.font.to_qfont(params_.size));
    QList<QTextLayout::FormatRange> formats;
    line_height_ = params_.line_height.to_pixels(params_.size);
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        const auto& span = spans_[i];
        const float size = span.size.value_or(params_.size);
        // The tallest request wins for the whole paragraph; a small span never lowers it. A span
        // with a size but no line height of its own counts with 1.3 relative to that size.
        if (span.line_height || span.size) {
            line_height_ =
                std::max(line_height_, span.line_height.value_or(LineHeight::relative(1.3f)).to_pixels(size));
        }
        // The layout's base font already covers such a span. This comes after the line height
        // step, so a span that sets only a line height still counts there.
        if (!span.font && !span.size && !span.color)
            continue;
        const int from = to_utf16(span_starts_[i]);
        const int to = to_utf16(span_starts_[i + 1]);
        if (from == to)
            continue;
        QTextCharFormat format;
        format.setFont(span.font.value_or(params_.font).to_qfont(size));
        if (span.color)
            format.setForeground(span.color->to_qcolor());
        formats.push_back({from, to - from, format});
    }
    layout_->setFormats(formats);
    // Qt otherwise drops most layout data at endLayout() and has to work it out again for drawing.
    layout_->setCacheEnabled(true);
    lay_out();
}

void Paragraph::resize(QSizeF bounds) {
    // Only the width places the lines. It is compared exactly: QSizeF's own comparison never finds an
    // unbounded side equal to itself, and a paragraph in a scrolling column would be laid out every frame.
    const bool same_width = bounds.width() == params_.bounds.width();
    // Stored before lay_out(), which reads the width from here. A new height alone is kept without
    // a new layout.
    params_.bounds = bounds;
    if (!same_width)
        lay_out();
}

// Works in two passes, because alignment may need the widest line, known only once the text is
// broken. The first pass breaks lines, the second places them.
void Paragraph::lay_out() {
    QTextOption option;
    option.setWrapMode(wrap_mode(params_.wrapping));
    option.setUseDesignMetrics(true);
    layout_->setTextOption(option);
    const bool wraps = params_.wrapping != Wrapping::None && std::isfinite(params_.bounds.width());
    // An infinite width, or no wrapping, becomes a number too large to be reached, so only line
    // separators break the text. The floor of 1 keeps zero and negative widths out of Qt.
    const double width = wraps ? std::max(1.0, params_.bounds.width()) : 1.0e7;

    layout_->beginLayout();
    double widest = 0;
    int count = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so its natural width can only be read
        // afterwards.
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
        ++count;
    }
    layout_->endLayout();

    // With a finite width, alignments other than Start use the full bounds; otherwise lines align
    // against the widest one.
    const double box_width =
        std::isfinite(params_.bounds.width()) && params_.align_x != Align::Start ? params_.bounds.width() : widest;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        QTextLine line = layout_->lineAt(i);
        const double x = align_offset(params_.align_x, box_width, line.naturalTextWidth());
        const double y = line_top(i) + (line_height_ - line.height()) / 2.0;
        line.setPosition(QPointF(x, y));
    }
    // Rounded up so that a box of this width still holds the widest line. The height never falls
    // below one line.
    min_bounds_ = QSizeF(std::ceil(widest), std::max(1, count) * line_height_);
}

float Paragraph::line_top(int line) const {
    return static_cast<float>(line) * line_height_;
}

std::size_t Paragraph::line_count() const {
    return static_cast<std::size_t>(layout_->lineCount());
}

// The table never decreases, so a binary search works. A byte inside a character goes to the next
// one: with 0, 1, 3, 3, 7, byte 2 gives index 2. A byte past the end would give an index past the
// table, so the queries clamp to the text size first.
int Paragraph::to_utf16(std::size_t byte) const {
    auto found = std::lower_bound(utf16_to_byte_.begin(), utf16_to_byte_.end(), byte);
    return static_cast<int>(found - utf16_to_byte_.begin());
}

std::size_t Paragraph::to_byte(int utf16) const {
    if (utf16 <= 0)
        return 0;
    const auto index = std::min<std::size_t>(static_cast<std::size_t>(utf16), utf16_to_byte_.size() - 1);
    // Both halves of a surrogate pair answer with the first byte of their character.
    return utf16_to_byte_[index];
}

std::optional<std::size_t> Paragraph::hit_test(QPointF point) const {
    const int lines = layout_->lineCount();
    if (lines == 0)
        return std::nullopt;
    const int index = std::clamp(static_cast<int>(std::floor(point.y() / std::max(1.0f, line_height_))), 0, lines - 1);
    const QTextLine line = layout_->lineAt(index);
    int position = line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    // A click past the end of a line ending in a line break lands before the break.
    const int line_end = line.textStart() + line.textLength();
    // The line's length includes the separator, so its end is already the next line's first
    // position. The length check keeps the index from going below zero on an empty line.
    if (position >= line_end && line_end > line.textStart() && layout_->text().at(line_end - 1) == QChar::LineSeparator)
        position = line_end - 1;
    return to_byte(position);
}

QRectF Paragraph::caret_bounds(std::size_t offset) const {
    const int position = to_utf16(std::min(offset, text_.size()));
    // Stays the last line when the loop finds none, as for a caret at the end of the text. A
    // position where two lines meet belongs to the later one, because the comparison is strict.
    int line_index = layout_->lineCount() - 1;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        if (position < line.textStart() + line.textLength()) {
            line_index = i;
            break;
        }
    }
    if (line_index < 0)
        return QRectF(0, 0, 1, line_height_);
    const QTextLine line = layout_->lineAt(line_index);
    return QRectF(line.cursorToX(position), line_top(line_index), 1.0, line_height_);
}

// Gives one box for each line the range touches, in line order. Offsets past the end are clamped;
// an empty or reversed range gives no boxes.
std::vector<QRectF> Paragraph::range_bounds(std::size_t from, std::size_t to) const {
    std::vector<QRectF> boxes;
    const int start = to_utf16(std::min(from, text_.size()));
    const int end = to_utf16(std::min(to, text_.size()));
    if (start >= end)
        return boxes;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        const int a = std::max(start, line.textStart());
        const int b = std::min(end, line.textStart() + line.textLength());
        if (a >= b)
            continue;
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        // In right-to-left text the later position has the smaller x, hence the minimum and the
        // absolute width.
        boxes.emplace_back(std::min(x1, x2), line_top(i), std::abs(x2 - x1), line_height_);
    }
    return boxes;
}

std::vector<QRectF> Paragraph::span_bounds(std::size_t span) const {
    // The index equal to the span count is turned away as well: its entry only marks the end of
    // the text.
    if (span + 1 >= span_starts_.size())
        return {};
    return range_bounds(span_starts_[span], span_starts_[span + 1]);
}

void Paragraph::draw(QPainter& painter, QPointF origin, Color color) const {
    painter.save();
    // The pen colours text without a foreground of its own; spans given a colour in build() keep
    // theirs.
    painter.setPen(color.to_qcolor());
    layout_->draw(&painter, origin);
    painter.restore();
}

// Qt's fonts need a QGuiApplication, so this is false before one exists and also under a plain
// QCoreApplication.
bool can_lay_out_text() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace gui
