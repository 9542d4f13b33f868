// What a frame costs when little changed: a virtual list at 5,000 to 1,000,000 rows, one message
// to a view of 3,000 buttons whose changed part is one keyed subtree, pointer moves over that
// view, and a timer tick whose update changed nothing. Offscreen, 1280 × 800.

#include "gui/gui.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace view_cost_bench {

// Times single frames of two small applications, a virtual list and a page of buttons, run without
// a real window. Each benchmark builds its state, runner and any image before the timed loop, so
// an iteration holds only one message, pointer move or clock step and, in some, a paint. Both
// applications share one message variant; each update handles its own alternatives and answers the
// rest with an empty task. The Qt platform variable has to be set before the runner is made,
// because Qt reads it when its application object is created.
struct Select {
    gui::RowIndex row;
};
struct ScrollRows {
    float pixels;
};
struct Bump {
    int group;
};
struct Tick {};
using Message = std::variant<Select, ScrollRows, Bump, Tick>;
using Element = gui::Element<Message>;

// Sizes both the runner and the images painted into, so a frame and its image cover the same area.
const QSize window_size(1280, 800);

struct ListState {
    gui::RowIndex rows = 0;
    std::optional<gui::RowIndex> selected;
};

// The state holds only a row count; a row's text is made from its index when the list asks for it.
// The id must stay equal to the one the scroll tasks name, or they would not find this list.
Element list_view(const ListState& state) {
    return gui::virtual_list<Message>(state.rows, 20.0f,
                                      [](gui::RowIndex i) -> Element {
                                          // The remainder keeps the operand within 0 to 255: row
                                          // 300 reads "300  lda #$44".
                                          return gui::text(std::to_string(i) + "  lda #$" + std::to_string(i % 256) +
                                                           " ; a line of 6502 source with a comment")
                                              .size(14);
                                      })
        .id(gui::Id("rows"))
        .selected(state.selected)
        .on_select([](gui::RowIndex row) { return Message(Select{row}); });
}

gui::Task<Message> list_update(ListState& state, Message message) {
    if (auto* scroll = std::get_if<ScrollRows>(&message))
        return gui::scroll_by(gui::Id("rows"), {0, scroll->pixels});
    if (auto* select = std::get_if<Select>(&message))
        state.selected = select->row;
    return {};
}

// One frame: a message, then the view, layout and paint it causes.
void list_frames(benchmark::State& bench, bool scroll) {
    // The last argument 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ListState state;
    state.rows = bench.range(0);
    gui::Application<ListState, Message> app;
    app.update = list_update;
    app.view = list_view;
    gui::Headless<ListState, Message> ui(state, app, window_size);
    // Starting in the middle leaves room to scroll both ways, even at 5,000 rows.
    ui.run_task(gui::scroll_to_row(gui::Id("rows"), state.rows / 2));
    QImage image(window_size, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : bench) {
        if (scroll) {
            // Frames 0 to 99 move 3,700 pixels one way and frames 100 to 199 move back, so a long
            // run never drifts to an end of the list. As 37 is no multiple of the row height of
            // 20, rows also land at partial offsets.
            ui.run_task(gui::Task<Message>::done(ScrollRows{frame % 200 < 100 ? 37.0f : -37.0f}));
        } else {
            // Cycles through 30 neighbouring rows, so each frame changes the selection. They span
            // 600 pixels, less than the window's height.
            ui.run_task(gui::Task<Message>::done(Select{state.rows / 2 + frame % 30}));
        }
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ++frame;
    }
    ui.take_messages();
}

void BM_VirtualListFrameScrolling(benchmark::State& bench) {
    list_frames(bench, true);
}
void BM_VirtualListFrameSelecting(benchmark::State& bench) {
    list_frames(bench, false);
}
BENCHMARK(BM_VirtualListFrameScrolling)->Arg(5000)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualListFrameSelecting)->Arg(5000)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// 3,000 labelled buttons in 30 keyed groups of 100.
constexpr int groups = 30;
constexpr int per_group = 100;

struct ButtonsState {
    // The parentheses matter: braces would make a list of two numbers instead of 30 zeros.
    std::vector<int> versions = std::vector<int>(groups, 0);
};

Element buttons_view(const ButtonsState& state) {
    std::vector<Element> rows;
    for (int g = 0; g < groups; ++g) {
        // The version is the key: a bump changes it for one group, and the other 29 keep theirs.
        // The group number is captured by value, since the builder may run after this loop has
        // moved on.
        rows.push_back(gui::lazy<Message>(state.versions[static_cast<std::size_t>(g)], [g](int version) -> Element {
            std::vector<Element> buttons;
            for (int b = 0; b < per_group; ++b) {
                // The buttons take 100 × 12.5 = 1,250 pixels of the width, and 30 rows of 24 with
                // 29 gaps of 2 take 778 of the height, so the whole page fits the window. Button 7
                // of group 4 at version 2 reads "407·2".
                buttons.push_back(
                    gui::button<Message>(
                        gui::text(std::to_string(g * per_group + b) + "·" + std::to_string(version)).size(9))
                        .on_press(Bump{g})
                        .padding(1)
                        .width(gui::Length::fixed(12.5f))
                        .height(gui::Length::fixed(24)));
            }
            return gui::row<Message>(std::move(buttons));
        }));
    }
    return gui::column<Message>(std::move(rows)).spacing(2);
}

gui::Task<Message> buttons_update(ButtonsState& state, Message message) {
    // The group indexes the versions unchecked, so a sender must keep it within 0 to 29.
    if (auto* bump = std::get_if<Bump>(&message))
        ++state.versions[static_cast<std::size_t>(bump->group)];
    if (std::holds_alternative<Tick>(message))
        return gui::unchanged();
    return {};
}

gui::Application<ButtonsState, Message> buttons_app() {
    gui::Application<ButtonsState, Message> app;
    app.update = buttons_update;
    app.view = buttons_view;
    app.subscription = [](const ButtonsState&) {
        return gui::every(std::chrono::milliseconds(8), [](gui::Clock::time_point) { return Message(Tick{}); });
    };
    return app;
}

// Update, view, diff and layout of one message that changes one group.
void BM_KeyedButtonsMessage(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Headless<ButtonsState, Message> ui(ButtonsState{}, buttons_app(), window_size);
    int frame = 0;
    for (auto _ : bench)
        ui.run_task(gui::Task<Message>::done(Bump{frame++ % groups}));
    ui.take_messages();
}
BENCHMARK(BM_KeyedButtonsMessage)->Unit(benchmark::kMillisecond);

// The same with the paint of the frame.
void BM_KeyedButtonsMessageAndPaint(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Headless<ButtonsState, Message> ui(ButtonsState{}, buttons_app(), window_size);
    QImage image(window_size, QImage::Format_ARGB32_Premultiplied);
    // Paints the first full frame outside the timing, so the loop measures only later ones.
    ui->render_into(image);
    int frame = 0;
    for (auto _ : bench) {
        ui.run_task(gui::Task<Message>::done(Bump{frame++ % groups}));
        ui->render_into(image);
    }
    ui.take_messages();
}
BENCHMARK(BM_KeyedButtonsMessageAndPaint)->Unit(benchmark::kMillisecond);

// Pointer moves across the buttons: hit testing, hover and cursor shape (and, apart, the paint).
void pointer_moves(benchmark::State& bench, bool paint) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Headless<ButtonsState, Message> ui(ButtonsState{}, buttons_app(), window_size);
    QImage image(window_size, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    int step = 0;
    for (auto _ : bench) {
        // Positions stay within x 13 to 1,262 and y 5 to 774. Each step shifts x by at least 37
        // pixels, about three button widths, so the pointer never stays on the same button.
        ui->move_to(QPointF(13 + (step * 37) % 1250, 5 + (step * 13) % 770));
        if (paint)
            ui->render_into(image);
        ++step;
    }
}
void BM_KeyedButtonsPointerMove(benchmark::State& bench) {
    pointer_moves(bench, false);
}
void BM_KeyedButtonsPointerMoveAndPaint(benchmark::State& bench) {
    pointer_moves(bench, true);
}
BENCHMARK(BM_KeyedButtonsPointerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyedButtonsPointerMoveAndPaint)->Unit(benchmark::kMillisecond);

// A timer tick whose update says nothing changed: no view, no layout, no subscriptions.
void BM_IdleTick(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::Headless<ButtonsState, Message> ui(ButtonsState{}, buttons_app(), window_size);
    for (auto _ : bench) {
        // The step equals the period of the subscription's timer, so each iteration makes one tick
        // due; change both together.
        ui->clock().advance(std::chrono::milliseconds(8));
        ui->runtime().wake();
    }
    ui.take_messages();
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

} // namespace view_cost_bench
