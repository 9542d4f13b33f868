// Frames of the editor view (update, view, layout and paint) on large texts: a 200,000-line C
// file mid-file, a 1,000,000-line file, and a 2 MB line scrolled far right and wrapped. Each
// frame moves the view, so every row is built and drawn anew; the time must not grow with the
// size of the file or the line.

#include <editor/render/view.hpp>

#include <gui/headless.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using editor::app::EditorApp;
using editor::app::Message;

std::string c_file(std::size_t lines) {
    std::string text;
    text.reserve(lines * 40);
    for (std::size_t i = 0; i < lines; ++i)
        text += "static int value_" + std::to_string(i) + " = (" + std::to_string(i % 977) + " + x) * 3; /* c */\n";
    return text;
}

void frames(benchmark::State& bench, std::string text, bool wrap, float scroll_x, std::size_t start_line) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    EditorApp editor = EditorApp::with_document(*text::TextDocument::from_text(text), std::nullopt);
    editor.keymap_profile = editor::app::KeymapProfile::Standard;
    editor.wrap = wrap;
    editor.region_size = std::pair{1200.0f, 1300.0f};
    auto& pane = editor.active_pane_mut();
    pane.visible_lines = 60;
    pane.scroll_line = start_line;
    pane.scroll_x = scroll_x;
    gui::Application<EditorApp, Message> app;
    // Each message moves the view by one row (or one wrap segment), as scrolling does.
    app.update = [wrap](EditorApp& e, Message) {
        auto& p = e.active_pane_mut();
        if (wrap)
            p.wrap_row = (p.wrap_row + 1) % 1000;
        else
            p.scroll_line += 1;
        p.selection.head = text::CharOffset(p.selection.head.value + 1);
        return editor::app::Task::none();
    };
    app.view = [](const EditorApp& e) {
        auto parts = editor::render::view_parts(e);
        return std::move(parts.body);
    };
    gui::Headless<EditorApp, Message> ui(std::move(editor), app, QSize(1200, 1300));
    QImage image(1200, 1300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench) {
        ui.run_task(editor::app::Task::done(Message(editor::app::msg::ClearSearchHighlight{})));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FrameCFileMidFile(benchmark::State& bench) {
    frames(bench, c_file(200'000), false, 0, 100'000);
}
void BM_FrameMillionLines(benchmark::State& bench) {
    frames(bench, c_file(1'000'000), false, 0, 500'000);
}
void BM_FrameLongLineScrolledRight(benchmark::State& bench) {
    frames(bench, std::string(2'000'000, 'q') + "\n", false, 1'500'000, 0);
}
void BM_FrameLongLineWrapped(benchmark::State& bench) {
    frames(bench, std::string(2'000'000, 'q') + "\n", true, 0, 0);
}

BENCHMARK(BM_FrameCFileMidFile)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
        auto sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    });
BENCHMARK(BM_FrameMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLongLineScrolledRight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLongLineWrapped)->Unit(benchmark::kMillisecond);

} // namespace
