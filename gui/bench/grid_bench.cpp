// Frame cost of a terminal-sized cell grid: 200 columns by 60 rows, 200 coloured runs a row,
// at 15 px. Each frame is one message, the view it builds, layout and paint into an image of
// the grid's size: every row changed (a full repaint), or one row changed. The view either
// builds every run anew, or hands over the rows the state keeps (as a terminal that caches the
// runs of unchanged lines would).

#include "gui/gui.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int grid_columns = 200;
constexpr int grid_rows = 60;
// At 15 px a cell is about 9.03 px wide and 17.46 px high, so cell edges do not fall on whole
// pixels by multiplication alone.
const gui::CellMetrics cell{0.60205078125f * 15.0f, 1.1640625f * 15.0f, 15.0f};

struct Shift {
    int by;
};
struct Touch {
    int row;
};
using Message = std::variant<Shift, Touch>;

// touched counts the changes of each row, and kept holds finished rows that view uses only when
// keep_rows is set. kept starts empty and must be resized to grid_rows before keep_row writes into
// it.
struct State {
    int offset = 0;
    std::vector<int> touched = std::vector<int>(grid_rows, 0);
    bool keep_rows = false;
    std::vector<gui::SharedGridRow> kept;
};

// Wraps round the eight colours, so 9 gives the second. The index must not be negative, as % would
// then give a negative result.
gui::Color palette(int i) {
    static const gui::Color colours[] = {gui::Color::rgb8(205, 49, 49),   gui::Color::rgb8(13, 188, 121),
                                         gui::Color::rgb8(229, 229, 16),  gui::Color::rgb8(36, 114, 200),
                                         gui::Color::rgb8(188, 63, 188),  gui::Color::rgb8(17, 168, 205),
                                         gui::Color::rgb8(229, 229, 229), gui::Color::rgb8(102, 102, 102)};
    return colours[i % 8];
}

// Derives each cell from one number k. Row 1, column 2 with no offset or touch gives 31 + 14 = 45:
// foreground 45 % 8 = 5, a background because 45 divides by 3 (palette(16), the first colour),
// bold because it divides by 5, and the letter 'T'. Neighbours differ by 7 in k, so their
// foregrounds differ and each cell stays a run of its own.
gui::GridRow make_row(int row, int offset, int touched) {
    static const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#$%&()*+-./:;<=>?@[]{}";
    gui::GridRow out;
    out.runs.reserve(grid_columns);
    for (int column = 0; column < grid_columns; ++column) {
        const int k = row * 31 + column * 7 + offset + touched;
        gui::CellStyle style;
        style.foreground = palette(k);
        if (k % 3 == 0)
            style.background = palette(k / 3 + 1).with_alpha(1.0f);
        style.bold = k % 5 == 0;
        out.runs.push_back({std::string(1, letters[static_cast<std::size_t>(k) % letters.size()]), style, 1, false});
    }
    return out;
}

gui::Element<Message> view(const State& state) {
    // Passes on the rows that update has already built; no run is made here, so the cost of
    // changed rows falls in update instead.
    if (state.keep_rows)
        return gui::grid<Message>(state.kept, cell)
            .columns(grid_columns)
            .colors(gui::Color::rgb8(204, 204, 204), gui::Color::rgb8(30, 30, 30));
    std::vector<gui::GridRow> rows;
    rows.reserve(grid_rows);
    for (int row = 0; row < grid_rows; ++row)
        rows.push_back(make_row(row, state.offset, state.touched[static_cast<std::size_t>(row)]));
    return gui::grid<Message>(std::move(rows), cell)
        .colors(gui::Color::rgb8(204, 204, 204), gui::Color::rgb8(30, 30, 30));
}

// Puts a new row in place of the old pointer and does not edit the old row, so whoever still
// shares that one sees it unchanged.
void keep_row(State& state, int row) {
    state.kept[static_cast<std::size_t>(row)] =
        std::make_shared<const gui::GridRow>(make_row(row, state.offset, state.touched[static_cast<std::size_t>(row)]));
}

// The counters change before the rows are rebuilt, because make_row reads them. A Shift raises k
// in every cell, so all 60 kept rows are replaced; a Touch replaces one. Touch::row is used as an
// index unchecked and must be below grid_rows.
gui::Task<Message> update(State& state, Message message) {
    if (auto* shift = std::get_if<Shift>(&message)) {
        state.offset += shift->by;
        if (state.keep_rows)
            for (int row = 0; row < grid_rows; ++row)
                keep_row(state, row);
    }
    if (auto* touch = std::get_if<Touch>(&message)) {
        ++state.touched[static_cast<std::size_t>(touch->row)];
        if (state.keep_rows)
            keep_row(state, touch->row);
    }
    return {};
}

// The casts drop any fraction of the grid's right and bottom edges.
QSize grid_size() {
    return QSize(static_cast<int>(gui::grid_column_edge(cell, grid_columns)),
                 static_cast<int>(gui::grid_row_edge(cell, grid_rows)));
}

void frames(benchmark::State& bench, bool every_row, bool keep_rows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    State initial;
    initial.keep_rows = keep_rows;
    // The rows are filled in either mode, before the state is moved into the window, so the first
    // view with keep_rows set finds no null row.
    initial.kept.resize(grid_rows);
    for (int row = 0; row < grid_rows; ++row)
        keep_row(initial, row);
    gui::Headless<State, Message> ui(std::move(initial), app, grid_size());
    QImage image(grid_size(), QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image); // glyphs cached, as after the first frame in a window
    int frame = 0;
    for (auto _ : bench) {
        if (every_row) {
            ui.run_task(gui::Task<Message>::done(Shift{1}));
        } else {
            // Walks down the grid and starts again after row 59, so the changed row differs from
            // one frame to the next.
            ui.run_task(gui::Task<Message>::done(Touch{frame % grid_rows}));
        }
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    ui.take_messages();
}

void BM_GridEveryRowChanged(benchmark::State& bench) {
    frames(bench, true, false);
}
void BM_GridOneRowChanged(benchmark::State& bench) {
    frames(bench, false, false);
}
void BM_GridEveryRowChangedKeptRows(benchmark::State& bench) {
    frames(bench, true, true);
}
void BM_GridOneRowChangedKeptRows(benchmark::State& bench) {
    frames(bench, false, true);
}

BENCHMARK(BM_GridEveryRowChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridOneRowChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridEveryRowChangedKeptRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridOneRowChangedKeptRows)->Unit(benchmark::kMillisecond);

// The view alone (building 12,000 runs), to tell it from the drawing.
void BM_GridViewOnly(benchmark::State& bench) {
    // keep_rows is false by default, so each call builds all the runs anew.
    State state;
    for (auto _ : bench)
        benchmark::DoNotOptimize(view(state).widget());
}
BENCHMARK(BM_GridViewOnly)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The floor: the same frame with an empty view (the runtime clears and paints the window).
void BM_EmptyViewSameWindow(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Application<State, Message> app;
    app.update = update;
    // Ignores the state, so the message below still goes through update but changes nothing on
    // screen. What remains is the fixed cost to set against the grid's times.
    app.view = [](const State&) -> gui::Element<Message> { return gui::space(); };
    gui::Headless<State, Message> ui(State{}, app, grid_size());
    QImage image(grid_size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        ui.run_task(gui::Task<Message>::done(Touch{0}));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EmptyViewSameWindow)->Unit(benchmark::kMillisecond);

} // namespace
