#include "gui/gui.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace grid_test {
namespace {

using gui::CellMetrics;
using gui::CellStyle;
using gui::Color;
using gui::GridRow;
using gui::GridRun;

// Hack's advance and line height per pixel of text size, as the theme measures them.
CellMetrics hack_cell(float size) {
    return {0.60205078125f * size, 1.1640625f * size, size};
}

const Color background = Color::rgb8(0, 0, 0);
const Color foreground = Color::rgb8(200, 200, 200);
const Color red = Color::rgb8(220, 40, 40);
const Color blue = Color::rgb8(30, 60, 200);
const Color green = Color::rgb8(40, 200, 80);

struct Pointed {
    gui::GridPointer::Kind kind;
    std::optional<gui::GridHit> hit;
    friend bool operator==(const Pointed&, const Pointed&) = default;
};
struct State;
struct Change {
    std::function<void(State&)> apply;
};

using Message = std::variant<Pointed, Change>;

struct State {
    std::vector<GridRow> rows;
    CellMetrics metrics = hack_cell(15);
    std::vector<gui::GridSelection> selections;
    std::optional<gui::GridCaret> caret;
    std::optional<int> columns;
    // Filled by the grid's paint reports (the view only points at it).
    std::vector<gui::GridPaintReport>* reports = nullptr;
    std::vector<Pointed> pointed;
    bool dense = false; // what the frames test's scrolls bring in
};

gui::Application<State, Message> grid_app() {
    gui::Application<State, Message> app;
    app.update = [](State& state, Message message) -> gui::Task<Message> {
        if (auto* change = std::get_if<Change>(&message)) {
            change->apply(state);
        } else {
            state.pointed.push_back(std::get<Pointed>(message));
        }
        return {};
    };
    app.view = [](const State& state) -> gui::Element<Message> {
        auto grid = gui::grid<Message>(state.rows, state.metrics).colors(foreground, background).caret(state.caret);
        if (state.columns)
            grid.columns(*state.columns);
        for (const auto& selection : state.selections)
            grid.selection(selection);
        grid.on_pointer([](const gui::GridPointer& pointer) { return Message(Pointed{pointer.kind, pointer.hit}); });
        if (state.reports)
            grid.on_paint([reports = state.reports](const gui::GridPaintReport& r) { reports->push_back(r); });
        return grid;
    };
    return app;
}

using Headless = gui::Headless<State, Message>;

void PrintTo(const Pointed& p, std::ostream* os) {
    *os << "{kind " << static_cast<int>(p.kind);
    if (p.hit)
        *os << ", row " << p.hit->row << " column " << p.hit->column << " from " << p.hit->character_column << " width "
            << p.hit->character_columns << " character "
            << (p.hit->character ? static_cast<long>(*p.hit->character) : -1L) << (p.hit->trailing ? " trailing" : "");
    *os << "}";
}

GridRow row_of(std::vector<GridRun> runs) {
    return GridRow{std::move(runs)};
}
GridRun run(std::string text, CellStyle style = {}, int columns = 1) {
    return GridRun{std::move(text), style, columns, false};
}

// The box of pixels in `area` that differ from `colour`; empty when there are none.
QRect ink(const QImage& image, QRect area, QColor colour) {
    QRect box;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

bool has_colour(const QImage& image, QRect area, QColor colour) {
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

int edge(const CellMetrics& metrics, int column) {
    return static_cast<int>(gui::grid_column_edge(metrics, column));
}
int row_top(const CellMetrics& metrics, int row) {
    return static_cast<int>(gui::grid_row_edge(metrics, row));
}

// The pixels of cells [from, to) of one row.
QRect cells(const CellMetrics& metrics, int row, int from, int to) {
    return QRect(QPoint(edge(metrics, from), row_top(metrics, row)),
                 QPoint(edge(metrics, to) - 1, row_top(metrics, row + 1) - 1));
}

TEST(Grid, RunsPaintTheirBackgroundsAndGlyphsInsideTheirCells) {
    State state;
    state.rows = {row_of({run("AB", {red, blue}), run("CD"), run("E", {green, std::nullopt, false, false, true})})};
    Headless ui(state, grid_app(), QSize(200, 40));
    const QImage image = ui->render();
    const auto m = state.metrics;
    // The run's background fills its two cells exactly; the cell after it keeps the grid's.
    EXPECT_EQ(image.pixelColor(edge(m, 0), 0), blue.to_qcolor());
    EXPECT_EQ(image.pixelColor(edge(m, 2) - 1, row_top(m, 1) - 1), blue.to_qcolor());
    EXPECT_EQ(image.pixelColor(edge(m, 2), 0), background.to_qcolor());
    // Each glyph has ink in its own cell and in the run's colour.
    for (int column = 0; column < 5; ++column)
        EXPECT_FALSE(ink(image, cells(m, 0, column, column + 1), column < 2 ? blue.to_qcolor() : background.to_qcolor())
                         .isEmpty())
            << column;
    bool red_seen = false;
    for (int x = edge(m, 0); x < edge(m, 1); ++x)
        for (int y = 0; y < row_top(m, 1); ++y)
            red_seen |= image.pixelColor(x, y) == red.to_qcolor();
    EXPECT_TRUE(red_seen);
    // The underlined E has a line across its whole cell.
    const QRect e = cells(m, 0, 4, 5);
    bool underline_found = false;
    for (int y = e.top(); y <= e.bottom(); ++y) {
        bool full = true;
        for (int x = e.left(); x <= e.right(); ++x)
            full &= image.pixelColor(x, y) == green.to_qcolor();
        underline_found |= full;
    }
    EXPECT_TRUE(underline_found);
    // Nothing is drawn right of the grid.
    EXPECT_TRUE(ink(image, QRect(QPoint(edge(m, 5), 0), QPoint(199, 39)), Qt::white).isEmpty());
}

TEST(Grid, InverseSwapsColoursAndSelectionPaintsOverRuns) {
    State state;
    state.rows = {row_of({run("HH", {red, std::nullopt, false, false, false, true}), run("HHHH")}),
                  row_of({run("HHHH", {std::nullopt, blue})}), row_of({run("x")})};
    state.rows[2].background = red;
    state.selections = {{{0, 4}, {1, 2}, false, green, Color::rgb8(255, 255, 0)}};
    Headless ui(state, grid_app(), QSize(200, 60));
    const QImage image = ui->render();
    const auto m = state.metrics;
    const auto corner = [&](int row, int column) { return image.pixelColor(edge(m, column), row_top(m, row)); };
    const auto shows = [&](int row, int column, const Color& colour) {
        return has_colour(image, cells(m, row, column, column + 1), colour.to_qcolor());
    };
    // Inverse: the background is the run's foreground and the letter takes the grid's background.
    EXPECT_EQ(corner(0, 0), red.to_qcolor());
    EXPECT_TRUE(shows(0, 0, background));
    EXPECT_TRUE(shows(0, 2, foreground));
    // Selected from row 0 column 4 to row 1 column 2 (exclusive): the rest of row 0 and two cells
    // of row 1, in the selection's colours.
    EXPECT_EQ(corner(0, 4), green.to_qcolor());
    EXPECT_EQ(corner(0, 5), green.to_qcolor());
    EXPECT_TRUE(shows(0, 4, Color::rgb8(255, 255, 0)));
    EXPECT_EQ(corner(0, 3), background.to_qcolor());
    EXPECT_EQ(corner(1, 0), green.to_qcolor());
    EXPECT_TRUE(shows(1, 1, Color::rgb8(255, 255, 0)));
    EXPECT_EQ(corner(1, 2), blue.to_qcolor());
    EXPECT_TRUE(shows(1, 2, foreground));
    EXPECT_FALSE(shows(1, 2, Color::rgb8(255, 255, 0)));
    // A row's own background spans the whole grid, past its text.
    EXPECT_EQ(corner(2, 5), red.to_qcolor());
}

TEST(Grid, WideCharactersCoverTwoCellsAndTheCaretCoversBoth) {
    State state;
    state.rows = {row_of({run("a"), run("日\u2588", {}, 2), run("\u2588")})};
    state.caret = gui::GridCaret{{0, 2}, gui::CaretShape::Block, red, std::nullopt};
    Headless ui(state, grid_app(), QSize(200, 40));
    const QImage image = ui->render();
    const auto m = state.metrics;
    // The caret on the right half of 日 (columns 1 and 2) paints both halves.
    EXPECT_EQ(image.pixelColor(edge(m, 1), 0), red.to_qcolor());
    EXPECT_EQ(image.pixelColor(edge(m, 3) - 1, 0), red.to_qcolor());
    EXPECT_NE(image.pixelColor(edge(m, 3), 0), red.to_qcolor());
    // The wide full block starts at column 3 and the narrow one after it at column 5.
    const QRect wide = ink(image, cells(m, 0, 3, 5), background.to_qcolor());
    EXPECT_EQ(wide.left(), edge(m, 3));
    EXPECT_LE(wide.right(), edge(m, 5) - 1);
    const QRect narrow = ink(image, cells(m, 0, 5, 6), background.to_qcolor());
    EXPECT_EQ(narrow.left(), edge(m, 5));
    EXPECT_EQ(narrow.right(), edge(m, 6) - 1);
}

TEST(Grid, HitTestingFindsCellsAndTheCharactersCoveringThemOverWideText) {
    const CellMetrics m = hack_cell(15);
    const std::vector<GridRow> rows = {row_of({run("a"), run("日本", {}, 2), run("b")}), row_of({run("xy")})};
    struct Case {
        QPointF point;
        std::optional<gui::GridHit> expected;
    };
    const double w = m.width;
    const double h = m.height;
    const std::vector<Case> cases = {
        {{0.2 * w, 0.5 * h}, gui::GridHit{0, 0, 0, 1, 0, false}},
        {{0.7 * w, 0.5 * h}, gui::GridHit{0, 0, 0, 1, 0, true}},
        {{1.5 * w, 0.5 * h}, gui::GridHit{0, 1, 1, 2, 1, false}},            // left half of 日
        {{2.5 * w, 0.5 * h}, gui::GridHit{0, 2, 1, 2, 1, true}},             // right half of 日
        {{4.9 * w, 0.1 * h}, gui::GridHit{0, 4, 3, 2, 2, true}},             // 本
        {{5.2 * w, 0.9 * h}, gui::GridHit{0, 5, 5, 1, 3, false}},            // b
        {{6.2 * w, 0.5 * h}, gui::GridHit{0, 6, 6, 1, std::nullopt, false}}, // past the text, inside the grid
        {{1.3 * w, 1.5 * h}, gui::GridHit{1, 1, 1, 1, 1, false}},
        {{7.01 * w, 0.5 * h}, std::nullopt}, // right of the grid's eight columns
        {{-0.1, 0.5 * h}, std::nullopt},
        {{0.5 * w, -0.1}, std::nullopt},
        {{0.5 * w, 2.01 * h}, std::nullopt}, // below the last row
        {{std::nan(""), 1.0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gui::grid_hit_test(rows, m, 7, c.point), c.expected) << c.point.x() << ", " << c.point.y();
}

TEST(Grid, PressDragAndReleasePublishTheCellsUnderThePointer) {
    State state;
    state.rows = {row_of({run("hello")}), row_of({run("日本", {}, 2)})};
    Headless ui(state, grid_app(), QSize(300, 100));
    const auto m = state.metrics;
    ui->move_to({0.3 * m.width, 0.5 * m.height});
    ui->press();
    ui->move_to({0.35 * m.width, 0.5 * m.height}); // same cell: nothing new
    ui->move_to({2.7 * m.width, 1.5 * m.height});  // right half of 日
    ui->move_to({250, 90});                        // outside the cells, still dragging
    ui->release();
    ui->move_to({250, 95}); // not dragging, outside: nothing
    using Kind = gui::GridPointer::Kind;
    const std::vector<Pointed> expected = {
        {Kind::Moved, gui::GridHit{0, 0, 0, 1, 0, false}},
        {Kind::Pressed, gui::GridHit{0, 0, 0, 1, 0, false}},
        {Kind::Moved, gui::GridHit{1, 2, 2, 2, 1, false}},
        {Kind::Moved, std::nullopt},
        {Kind::Released, std::nullopt},
    };
    EXPECT_EQ(ui.state().pointed, expected);
}

TEST(Grid, GlyphsStayOnTheCellGridAcrossLongRows) {
    // Qt's own advance drifts from the measured cell by several pixels by column 300; the grid
    // places every character by its cell.
    for (float size : {10.0f, 15.0f, 22.0f}) {
        State state;
        state.metrics = hack_cell(size);
        const std::vector<int> marked = {0, 1, 37, 150, 298, 299};
        std::string text;
        for (int column = 0; column < 300; ++column)
            text += std::find(marked.begin(), marked.end(), column) != marked.end() ? "\u2588" : " ";
        state.rows = {row_of({run(text)})};
        const auto m = state.metrics;
        Headless ui(state, grid_app(), QSize(edge(m, 300) + 10, row_top(m, 1) + 4));
        const QImage image = ui->render();
        for (int column : marked) {
            const QRect box = ink(image, cells(m, 0, column, column + 1), background.to_qcolor());
            ASSERT_FALSE(box.isEmpty()) << size << " px, column " << column;
            EXPECT_LE(std::abs(box.left() - edge(m, column)), 1) << size << " px, column " << column;
            EXPECT_GE(box.right(), edge(m, column + 1) - 2) << size << " px, column " << column;
        }
        // The blank cells between the marks stay blank: no glyph spilled into them.
        EXPECT_TRUE(ink(image, cells(m, 0, 2, 37), background.to_qcolor()).isEmpty()) << size;
        EXPECT_TRUE(ink(image, cells(m, 0, 151, 298), background.to_qcolor()).isEmpty()) << size;
    }
}

TEST(Grid, AwkwardCharactersEachStayInTheirOwnCell) {
    // Between two full blocks: whatever the middle character is, it is drawn visibly inside its
    // own cell and the blocks keep theirs.
    struct Case {
        const char* name;
        std::string middle;
        int cells; // one per character, one per bad byte
    };
    const std::vector<Case> cases = {
        {"invalid byte", "\xff", 1},
        {"truncated sequence", "\xe6\x97", 2},
        {"overlong slash", "\xc0\xaf", 2},
        {"surrogate", "\xed\xa0\x80", 3},
        {"escape", "\x1b", 1},
        {"nul", std::string(1, '\0'), 1},
        {"delete", "\x7f", 1},
        {"C1 control", "\xc2\x9b", 1},
        {"right-to-left override", "\u202e", 1},
        {"left-to-right isolate", "\u2066", 1},
        {"zero-width space", "\u200b", 1},
        {"zero-width joiner", "\u200d", 1},
        {"combining acute", "\u0301", 1},
        {"wide ideograph in one cell", "\u65e5", 1},
        {"emoji", "\U0001F600", 1},
        {"line separator", "\u2028", 1},
    };
    const CellMetrics m = hack_cell(15);
    for (const auto& [name, middle, count] : cases) {
        State state;
        state.rows = {row_of({run("\u2588"), run(middle, {red}), run("\u2588")})};
        Headless ui(state, grid_app(), QSize(100, 30));
        const QImage image = ui->render();
        for (int column = 1; column <= count; ++column)
            EXPECT_FALSE(ink(image, cells(m, 0, column, column + 1), background.to_qcolor()).isEmpty())
                << name << column;
        // The right block starts exactly at its column: nothing moved it.
        const int after = 1 + count;
        const QRect right = ink(image, cells(m, 0, after, after + 1), background.to_qcolor());
        EXPECT_EQ(right.left(), edge(m, after)) << name;
        EXPECT_EQ(image.pixelColor(edge(m, after), row_top(m, 1) / 2), foreground.to_qcolor()) << name;
        EXPECT_EQ(image.pixelColor(edge(m, 1) - 1, row_top(m, 1) / 2), foreground.to_qcolor()) << name;
        // Every red pixel is inside the middle cells.
        QRect red_box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).red() > 100 && image.pixelColor(x, y).green() < 100)
                    red_box |= QRect(x, y, 1, 1);
        EXPECT_TRUE(cells(m, 0, 1, after).contains(red_box)) << name;
    }
    // One character per bad byte, left to right.
    const std::vector<GridRow> rows = {row_of({run("\xff\xfe"
                                                   "a\x1b"
                                                   "b")})};
    for (int column = 0; column < 5; ++column) {
        const auto hit = gui::grid_hit_test(rows, m, 5, QPointF((column + 0.5) * m.width, 1));
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->character, static_cast<std::size_t>(column));
    }
}

TEST(Grid, LongRowsAreClippedAndBadMetricsDrawNothing) {
    State state;
    state.rows = {row_of({run(std::string(200000, 'x'), {red}), run("\xff\x01", {}, 2)}), row_of({run("short")})};
    state.columns = 40;
    Headless ui(state, grid_app(), QSize(800, 60));
    const auto m = state.metrics;
    QImage image = ui->render();
    EXPECT_FALSE(ink(image, cells(m, 0, 39, 40), background.to_qcolor()).isEmpty());
    EXPECT_TRUE(ink(image, QRect(QPoint(edge(m, 40), 0), QPoint(799, 59)), Qt::white).isEmpty());

    for (CellMetrics bad : {CellMetrics{0, 0, 0}, CellMetrics{std::nanf(""), 17, 15}, CellMetrics{9, 17, -1}}) {
        State broken = state;
        broken.metrics = bad;
        Headless other(broken, grid_app(), QSize(100, 40));
        image = other->render();
        EXPECT_TRUE(ink(image, image.rect(), Qt::white).isEmpty());
        EXPECT_FALSE(gui::grid_hit_test(broken.rows, bad, 40, QPointF(1, 1)));
    }
}

TEST(Grid, AFrameRepaintsOnlyTheRowsThatChanged) {
    std::vector<gui::GridPaintReport> reports;
    State state;
    for (int i = 0; i < 10; ++i)
        state.rows.push_back(row_of({run("row " + std::to_string(i), {blue})}));
    state.reports = &reports;
    Headless ui(state, grid_app(), QSize(300, 200));
    const QImage first = ui->render();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().full);
    EXPECT_EQ(reports.back().repainted_rows.size(), 10u);

    const auto frame = [&](std::function<void(State&)> change) {
        ui.run_task(gui::Task<Message>::done(Change{std::move(change)}));
        reports.clear();
        ui->render();
        return reports.empty() ? std::vector<int>{-1} : reports.back().repainted_rows;
    };
    EXPECT_EQ(frame([](State&) {}), std::vector<int>{});
    EXPECT_EQ(frame([](State& s) { s.rows[4].runs[0].text = "ROW 4"; }), std::vector<int>{4});
    EXPECT_EQ(frame([](State& s) { s.caret = gui::GridCaret{{2, 1}}; }), std::vector<int>{2});
    EXPECT_EQ(frame([](State& s) { s.caret->cell = {7, 0}; }), (std::vector<int>{2, 7}));
    EXPECT_EQ(frame([](State& s) { s.selections = {{{5, 1}, {6, 3}}}; }), (std::vector<int>{5, 6}));
    // A longer row widens the grid: everything is painted again for the new width.
    EXPECT_EQ(frame([](State& s) { s.rows[1].runs[0].text = "a longer row"; }).size(), 10u);
    // What the cache shows equals a fresh paint of the same state.
    State fresh = ui.state();
    fresh.reports = nullptr;
    Headless other(fresh, grid_app(), QSize(300, 200));
    EXPECT_EQ(ui->render(), other->render());
}

// Rows with every kind of layer a grid paints: run backgrounds, bold and italic faces, an underline, a
// wide character, a combining cluster, a control shown as a box, a row tint under a translucent selection.
std::vector<GridRow> varied_rows(int count, int shift, bool dense = false) {
    std::vector<GridRow> rows;
    for (int i = 0; i < count; ++i) {
        const int k = i + shift;
        CellStyle bold{.foreground = red, .bold = true};
        CellStyle marked{.foreground = green, .background = blue, .underline = k % 2 == 0};
        CellStyle slanted{.italic = true, .inverse = k % 3 == 0};
        GridRow row = row_of({run("line " + std::to_string(k) + " ", {}), run("lda", bold),
                              run(" #$" + std::to_string(k % 256), marked), run("\u754c", slanted, 2),
                              GridRun{"e\u0301", {}, 1, true}, run("x\x01")});
        if (k % 4 == 1)
            row.background = Color::rgb8(40, 40, 60);
        if (dense)
            row.runs.push_back(run(std::string(60, static_cast<char>('a' + k % 26))));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A grid drawn frame after frame from what it kept, through any of its ways (in place into an opaque
// target, whole or an area of it; through its band where the target's pixels cannot take its own), shows
// exactly what a fresh grid draws through its band (Qt copying an image of the rows, as ever) for the
// same state, after scrolls, edits, caret moves and selections.
TEST(Grid, FramesDrawnFromWhatTheGridKeptEqualAFreshPaint) {
    struct Way {
        const char* name;
        QImage::Format format;
        double area_height; // 0: the whole target
        bool dense;         // rows full of text: a picture of them is kept
        bool in_place;
    };
    const Way ways[] = {
        {"in place", QImage::Format_ARGB32_Premultiplied, 0, false, true},
        {"in place, an area", QImage::Format_ARGB32_Premultiplied, 130, false, true},
        {"in place, RGB32", QImage::Format_RGB32, 0, false, true},
        {"through the band, an area of part pixels", QImage::Format_ARGB32_Premultiplied, 130.5, false, false},
        {"through the band, a target it cannot take", QImage::Format_ARGB32, 0, false, false},
        {"through a picture of dense rows", QImage::Format_ARGB32_Premultiplied, 0, true, false},
        {"through a picture of dense rows, an area", QImage::Format_ARGB32_Premultiplied, 130, true, false}};
    const QSize size(920, 260);
    const std::vector<std::pair<const char*, std::function<void(State&)>>> changes = {
        {"nothing", [](State&) {}},
        {"an edit", [](State& s) { s.rows[3].runs[0].text = "EDITED "; }},
        {"a scroll", [](State& s) { s.rows = varied_rows(16, 1, s.dense); }},
        {"a caret",
         [](State& s) {
             s.caret = gui::GridCaret{{2, 4}};
         }},
        {"the caret moved",
         [](State& s) {
             s.caret->cell = {5, 16};
         }},
        {"a bar caret", [](State& s) { s.caret->shape = gui::CaretShape::Bar; }},
        {"a selection",
         [](State& s) {
             s.selections = {{{1, 3}, {4, 9}, false, Color::rgb8(90, 90, 200).with_alpha(0.5f)}};
         }},
        {"a scroll under it", [](State& s) { s.rows = varied_rows(16, 4, s.dense); }},
        {"a block selection",
         [](State& s) {
             s.selections = {{{2, 2}, {6, 5}, true, green, red}};
         }},
        {"fewer rows", [](State& s) { s.rows.resize(9); }},
    };
    for (const Way& way : ways) {
        std::vector<gui::GridPaintReport> reports;
        State state;
        state.dense = way.dense;
        state.rows = varied_rows(16, 0, way.dense);
        state.columns = 100; // as wide as the target: sparse rows leave most cells blank
        state.reports = &reports;
        Headless ui(state, grid_app(), size);
        QImage kept(size, way.format);
        ui->render_into(kept);
        for (const auto& [name, change] : changes) {
            ui.run_task(gui::Task<Message>::done(Change{change}));
            reports.clear();
            if (way.area_height > 0)
                ui->render_area_into(kept, QRectF(0, 0, size.width(), way.area_height));
            else
                ui->render_into(kept);
            ASSERT_FALSE(reports.empty()) << way.name << ", " << name;
            EXPECT_EQ(reports.back().in_place, way.in_place) << way.name << ", " << name;

            State fresh = ui.state();
            fresh.reports = &reports;
            Headless other(fresh, grid_app(), size);
            QImage reference(size, QImage::Format_ARGB32);
            other->render_into(reference);
            EXPECT_FALSE(reports.back().in_place) << way.name << ", " << name;
            // An area's frame paints that area alone; the rest is the window's to ask for.
            const QRect compared(0, 0, size.width(),
                                 way.area_height > 0 ? static_cast<int>(way.area_height) : size.height());
            EXPECT_TRUE(kept.convertToFormat(QImage::Format_ARGB32).copy(compared) == reference.copy(compared))
                << way.name << ", " << name;
        }
    }
}

} // namespace
} // namespace grid_test
