#pragma once

// A grid of monospace cells drawn from rows of styled runs: the text of editor panes and the
// terminal. Every character is placed by its cell (column × cell width), never by the font's
// own advance, so that hit tests, carets and the drawing agree cell for cell at any column.

#include "gui/element.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gui {

struct CellStyle {
    std::optional<Color> foreground; // absent: the grid's foreground
    std::optional<Color> background; // absent: the grid's background shows through
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool inverse = false; // foreground and background swapped
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// One piece of a row in one style. Each character takes `columns` cells (1, or 2 for wide
// characters), left to right. With `cluster`, the whole text is one character (a base with its
// combining marks) covering `columns` cells. Invalid UTF-8 shows one replacement character per
// bad byte; control characters show as visible placeholders in their own cell.
struct GridRun {
    std::string text;
    CellStyle style;
    int columns = 1;
    bool cluster = false;
    friend bool operator==(const GridRun&, const GridRun&) = default;
};

struct GridRow {
    std::vector<GridRun> runs;
    std::optional<Color> background; // the whole row's, under its runs (a changed line, the current line)
    friend bool operator==(const GridRow&, const GridRow&) = default;
};

// Rows a caller keeps between frames: an unchanged row is the same pointer, which the grid
// recognises without comparing its runs and without copying them.
using SharedGridRow = std::shared_ptr<const GridRow>;

// The caller's cell size (measured from the font), and the text size glyphs are drawn at.
struct CellMetrics {
    float width = 0.0f;
    float height = 0.0f;
    float font_size = 0.0f;
    friend bool operator==(const CellMetrics&, const CellMetrics&) = default;
};

struct CellPosition {
    int row = 0;
    int column = 0;
    friend bool operator==(const CellPosition&, const CellPosition&) = default;
    friend auto operator<=>(const CellPosition&, const CellPosition&) = default;
};

// A selected range of cells: from `start` up to `end` (exclusive) in reading order, or the
// rectangle between them with `block`. The background is painted over the runs' backgrounds;
// the foreground, when given, replaces the text colour inside.
struct GridSelection {
    CellPosition start;
    CellPosition end;
    bool block = false;
    Color background = Color::rgb8(80, 110, 170);
    std::optional<Color> foreground;
    friend bool operator==(const GridSelection&, const GridSelection&) = default;
};

enum class CaretShape { Block, Bar, Underline };

struct GridCaret {
    CellPosition cell;
    CaretShape shape = CaretShape::Block;
    Color color = Color::white();
    std::optional<Color> text_color; // the character under a block caret; absent: the background
    friend bool operator==(const GridCaret&, const GridCaret&) = default;
};

// Where a point falls: the cell, and the character covering it (a wide character covers two
// cells; `character` is its index among the row's characters, absent past the row's text).
struct GridHit {
    int row = 0;
    int column = 0;
    int character_column = 0;
    int character_columns = 1;
    std::optional<std::size_t> character;
    bool trailing = false; // in the right half of the character
    friend bool operator==(const GridHit&, const GridHit&) = default;
};

// The cell under a point relative to the grid's top-left corner; none outside the cells.
std::optional<GridHit> grid_hit_test(std::span<const GridRow> rows, const CellMetrics& metrics, int columns,
                                     QPointF point);

// The pixel edge of a column or row, as the grid draws it (cell edges are rounded once, so
// they never drift from the cell grid).
float grid_column_edge(const CellMetrics& metrics, int column);
float grid_row_edge(const CellMetrics& metrics, int row);

struct GridPointer {
    enum class Kind { Pressed, Released, Moved, Scrolled };
    Kind kind = Kind::Moved;
    MouseButton button = MouseButton::Left;
    QPointF position; // relative to the grid's top-left corner
    std::optional<GridHit> hit;
    ScrollDelta delta;
};

// What one frame of a grid repainted: the rows drawn anew (the rest came from its cache), and whether
// it drew into the target's pixels in place rather than through an image of its own.
struct GridPaintReport {
    std::vector<int> repainted_rows;
    bool full = false;
    bool in_place = false;
};

struct GridData {
    std::vector<SharedGridRow> rows; // a null row is an empty one
    CellMetrics metrics;
    std::optional<int> columns; // absent: the longest row
    Color foreground = Color::white();
    Color background = Color::black();
    std::vector<GridSelection> selections;
    std::optional<GridCaret> caret;
    std::optional<Id> id;
    std::optional<Length> width;
    std::optional<Length> height;
    // Pointer handlers: presses inside the cells, then the moves and the release of that drag
    // wherever the pointer goes; moves over the grid; wheel turns over the grid.
    std::function<std::optional<std::any>(const GridPointer&)> on_pointer;
    std::optional<CursorShape> interaction;
    std::function<void(const GridPaintReport&)> on_paint;
};

WidgetPtr make_grid_widget(GridData data);

template <class Message> class Grid {
  public:
    Grid(std::vector<GridRow> rows, CellMetrics metrics) {
        data_.rows.reserve(rows.size());
        for (auto& row : rows)
            data_.rows.push_back(std::make_shared<const GridRow>(std::move(row)));
        data_.metrics = metrics;
    }
    Grid(std::vector<SharedGridRow> rows, CellMetrics metrics) {
        data_.rows = std::move(rows);
        data_.metrics = metrics;
    }
    Grid& columns(int count) {
        data_.columns = count;
        return *this;
    }
    Grid& colors(Color foreground, Color background) {
        data_.foreground = foreground;
        data_.background = background;
        return *this;
    }
    Grid& selection(GridSelection selection) {
        data_.selections.push_back(selection);
        return *this;
    }
    Grid& caret(std::optional<GridCaret> caret) {
        data_.caret = caret;
        return *this;
    }
    Grid& id(Id id) {
        data_.id = std::move(id);
        return *this;
    }
    Grid& width(Length width) {
        data_.width = width;
        return *this;
    }
    Grid& height(Length height) {
        data_.height = height;
        return *this;
    }
    Grid& interaction(CursorShape shape) {
        data_.interaction = shape;
        return *this;
    }
    // f(const GridPointer&) returns a Message or std::optional<Message>.
    template <class F> Grid& on_pointer(F f) {
        data_.on_pointer = [f = std::move(f)](const GridPointer& pointer) -> std::optional<std::any> {
            std::optional<Message> message = f(pointer);
            if (!message)
                return std::nullopt;
            return std::any(std::move(*message));
        };
        return *this;
    }
    Grid& on_paint(std::function<void(const GridPaintReport&)> f) {
        data_.on_paint = std::move(f);
        return *this;
    }
    operator Element<Message>() const& { return Element<Message>(make_grid_widget(data_)); }
    operator Element<Message>() && { return Element<Message>(make_grid_widget(std::move(data_))); }

  private:
    GridData data_;
};

template <class Message> Grid<Message> grid(std::vector<GridRow> rows, CellMetrics metrics) {
    return Grid<Message>(std::move(rows), metrics);
}
template <class Message> Grid<Message> grid(std::vector<SharedGridRow> rows, CellMetrics metrics) {
    return Grid<Message>(std::move(rows), metrics);
}

} // namespace gui
