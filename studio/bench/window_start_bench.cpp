// The studio's window from exec to its first painted frame, with a fresh home and the C64 ACME starter project,
// beside programs a user starts the same way, all on one Xvfb server in the same run:
//   - the smallest Qt 6 window program (exec to its first paint): target within 1.2 × of it, the counter
//     ratio_to_qt of runs taken in turns;
//   - xterm and gvim (exec to their window mapped); the studio's and the Qt program's own mapping are the
//     counter mapped_ms.
// The studio left alone, beside gvim, is idle_bench.cpp's.
// The studio reports its first frame on standard error when TAMLORE_REPORT_FIRST_FRAME is set; the X server
// tells of each top-level window mapped. Every program gets the same small environment (LC_ALL=C, a fresh
// HOME, PATH=/usr/bin:/bin) and, as on a desktop, a session bus. Each result is the median of its runs; targets
// are the counter target_ms.

#include "x_programs.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace studio::bench::x_programs;

std::optional<Started> start_studio(benchmark::State& state) {
    FreshHome home;
    auto started = start({beside_us("tamlore-corvana").string(), home.project.string()}, home.root, true, state);
    if (started)
        started->child.stop(std::chrono::seconds(5));
    return started;
}

// The Qt program quits by itself after its first frame.
std::optional<Started> start_qt_window(benchmark::State& state) {
    FreshHome home;
    auto started = start({beside_us("qt_first_paint").string()}, home.root, true, state);
    if (started && !started->child.wait_for(std::chrono::seconds(10)))
        started->child.stop(std::chrono::seconds(5));
    return started;
}

// Exec to first paint. Each run is followed by one of the Qt program, so the ratio of the two (target under
// 1.2) sees the same load.
void StudioFirstFrame(benchmark::State& state) {
    double mapped = 0;
    double ratio = 0;
    for (auto _ : state) {
        const auto studio = start_studio(state);
        if (!studio)
            return;
        const auto qt = start_qt_window(state);
        if (!qt)
            return;
        state.SetIterationTime(studio->painted_ms / 1000);
        mapped += studio->mapped_ms;
        ratio += studio->painted_ms / qt->painted_ms;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["mapped_ms"] = mapped / runs;
    state.counters["ratio_to_qt"] = ratio / runs;
    state.counters["target_ratio"] = 1.2;
}
BENCHMARK(StudioFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void QtWindowFirstFrame(benchmark::State& state) {
    double mapped = 0;
    for (auto _ : state) {
        const auto started = start_qt_window(state);
        if (!started)
            return;
        state.SetIterationTime(started->painted_ms / 1000);
        mapped += started->mapped_ms;
    }
    state.counters["mapped_ms"] = mapped / static_cast<double>(state.iterations());
}
BENCHMARK(QtWindowFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Exec to window mapped, for a peer that cannot say when it painted.
void PeerWindowMapped(benchmark::State& state, std::vector<std::string> argv) {
    for (auto _ : state) {
        FreshHome home;
        auto started = start(argv, home.root, false, state);
        if (!started)
            return;
        state.SetIterationTime(started->mapped_ms / 1000);
        started->child.stop(std::chrono::seconds(5));
    }
}
BENCHMARK_CAPTURE(PeerWindowMapped, xterm, std::vector<std::string>{"/usr/bin/xterm"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
// -f: gvim stays the process we started instead of forking into the background.
BENCHMARK_CAPTURE(PeerWindowMapped, gvim, std::vector<std::string>{"/usr/bin/gvim", "-f"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace
