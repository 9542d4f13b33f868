#include "../tests/generated_stream.hpp"
#include "terminal_host.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// A 120×40 screen of mixed runs (colours, CJK, combining marks, line drawing) built as the terminal's view,
// laid out and drawn headless; each frame follows a screen's worth of new output, so most rows changed.
namespace {

struct Redraw {};
using Message = std::variant<Redraw>;

struct State {
    std::shared_ptr<term::TerminalSession> session;
    core::theme::Theme theme = core::theme::Theme::neon_retro();
    term::surface::GridMetrics metrics;
};

term::SpawnOptions idle_shell() {
    term::SpawnOptions options;
    options.environment = term::Environment{{"SHELL", "/bin/sh"}, {"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}};
    return options;
}

void BM_TerminalScreenBuiltAndDrawn(benchmark::State& bench) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    State initial;
    initial.session = std::make_shared<term::TerminalSession>(1, 120, 40, std::nullopt, idle_shell());
    const auto [cell_width, row_height] = core::theme::measure_cell(gui::hack_face(gui::HackFace::Regular), 15.0f);
    initial.metrics = {&initial.theme, 15.0f, cell_width, row_height};
    term::testing::StreamGenerator generator(42, {120, 40, true, true, false});
    std::string screen;
    generator.append(screen, 64 * 1024);
    initial.session->terminal.feed(screen);
    auto session = initial.session;

    gui::Application<State, Message> app;
    app.update = [](State&, Message) { return gui::Task<Message>::none(); };
    app.view = [](const State& state) {
        return term::view<Message>(*state.session, state.metrics, true, true,
                                   [](std::string) { return Message(Redraw{}); });
    };
    const QSize size(static_cast<int>(cell_width * 120) + 1, static_cast<int>(row_height * 40 + 13 * 10) + 1);
    gui::Headless<State, Message> ui(std::move(initial), app, size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image); // glyphs cached, as after the first frame in a window
    for (auto _ : bench) {
        bench.PauseTiming();
        std::string more;
        generator.append(more, 8 * 1024);
        session->terminal.feed(more);
        bench.ResumeTiming();
        ui.run_task(gui::Task<Message>::done(Redraw{}));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TerminalScreenBuiltAndDrawn)->Unit(benchmark::kMillisecond);

} // namespace
