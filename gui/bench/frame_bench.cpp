// Frame cost of a long list: update + view + layout + paint of 5,000 (and 50,000) text rows in a
// scrollable, the visible part drawn into a 1024 × 768 image.

#include "gui/gui.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

struct ScrollBy {
    float pixels;
};
struct Select {
    int row;
};
using Message = std::variant<ScrollBy, Select>;
using Element = gui::Element<Message>;

// rows must not exceed lines.size(), because view indexes lines for each i below rows. A selected
// of -1 matches no row.
struct State {
    int rows = 5000;
    int selected = -1;
    std::vector<std::string> lines;
};

// Used for both the text line and its container, so each row is 20 px high: 5,000 rows make
// 100,000 px, of which the 768 px window shows about 39.
constexpr float row_height = 20.0f;

// Builds an element for each row, visible or not, so its cost grows with the length of the list.
Element view(const State& state) {
    std::vector<Element> rows;
    rows.reserve(state.lines.size());
    gui::ContainerStyle selected;
    selected.background = gui::Color::rgb8(40, 80, 160);
    for (int i = 0; i < state.rows; ++i) {
        Element line = gui::text(state.lines[static_cast<std::size_t>(i)])
                           .size(14)
                           .line_height(gui::LineHeight::pixels(row_height));
        auto row = gui::container<Message>(line).height(gui::Length::fixed(row_height)).width(gui::Length::fill());
        if (i == state.selected)
            row.style(selected);
        rows.push_back(row);
    }
    return gui::scrollable<Message>(gui::column<Message>(std::move(rows)).lazy()).id(gui::Id("rows"));
}

// Scrolling leaves State alone and goes to the widget by its id, which must be the same "rows"
// that view sets. Selecting changes State, and the next view shows it.
gui::Task<Message> update(State& state, Message message) {
    if (auto* scroll = std::get_if<ScrollBy>(&message))
        return gui::scroll_by(gui::Id("rows"), {0, scroll->pixels});
    state.selected = std::get<Select>(message).row;
    return {};
}

void frames(benchmark::State& bench, bool scroll) {
    // The final 0 keeps a platform already set in the environment. This has to come before
    // Headless is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    State state;
    state.rows = static_cast<int>(bench.range(0));
    for (int i = 0; i < state.rows; ++i)
        state.lines.push_back(std::to_string(i) + "  lda #$" + std::to_string(i % 256) +
                              " ; a line of 6502 source with a comment");
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    gui::Headless<State, Message> ui(std::move(state), app, QSize(1024, 768));
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : bench) {
        // One message per frame, then the view, layout and paint it causes.
        if (scroll) {
            // 100 frames of +37 px go 3,700 px down and the next 100 come back, so even a long run
            // stays well inside the 100,000 px of the shortest list.
            ui.run_task(gui::Task<Message>::done(ScrollBy{frame % 200 < 100 ? 37.0f : -37.0f}));
        } else {
            // Rows 0 to 29 end at 600 px, so with the list at its top the changed row is inside
            // the image.
            ui.run_task(gui::Task<Message>::done(Select{frame % 30}));
        }
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    ui.take_messages();
}

void BM_FrameScrolling(benchmark::State& bench) {
    frames(bench, true);
}
void BM_FrameSelecting(benchmark::State& bench) {
    frames(bench, false);
}

BENCHMARK(BM_FrameScrolling)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSelecting)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The parts of a frame on their own: building the view, and laying it out again.
gui::Headless<State, Message> make_list(int rows) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    State state;
    state.rows = rows;
    for (int i = 0; i < rows; ++i)
        state.lines.push_back(std::to_string(i) + "  rts");
    gui::Application<State, Message> app;
    app.update = update;
    app.view = view;
    return gui::Headless<State, Message>(std::move(state), app, QSize(1024, 768));
}

// Calls view on the finished state without running a message, so neither layout nor paint is
// timed.
void BM_ViewOnly(benchmark::State& bench) {
    auto ui = make_list(static_cast<int>(bench.range(0)));
    for (auto _ : bench)
        benchmark::DoNotOptimize(view(ui.state()).widget());
}

// The view is built once in make_list; each pass lays out that same tree at the same size.
void BM_LayoutOnly(benchmark::State& bench) {
    auto ui = make_list(static_cast<int>(bench.range(0)));
    auto& interface = ui->runtime().user_interface();
    for (auto _ : bench)
        interface.layout(QSizeF(1024, 768), gui::Cursor{});
}

BENCHMARK(BM_ViewOnly)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOnly)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
