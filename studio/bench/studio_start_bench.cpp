// The studio's start and its idle beat, built headless in a temporary home with the C64 ACME starter project:
//   - building the studio's state (settings and shared set-up read, the project opened, the editor, the first
//     terminal and the services started): target under 100 ms;
//   - one periodic tick of a settled studio with nothing to do: target under 0.2 ms.
// The window's exec-to-first-frame is measured beside other programs by the window benchmark; here no peer
// builds this state. Each result carries its target as the counter target_ms.

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>

#include "starter_home.hpp"
#include <studio/project/project.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace studio;

bench::StarterHome& start_home() {
    static bench::StarterHome home("start");
    return home;
}

void StudioStateBuilt(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream errors;
        const auto start = std::chrono::steady_clock::now();
        auto studio = app::construct(start_home().start_options(), errors);
        const auto stop = std::chrono::steady_clock::now();
        if (!studio->has_project()) {
            state.SkipWithError("the project did not open");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["target_ms"] = 100;
}
BENCHMARK(StudioStateBuilt)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void IdleTick(benchmark::State& state) {
    std::ostringstream errors;
    auto studio = app::construct(start_home().start_options(), errors);
    // Settled: the editor has read the entry file and the terminal's shell has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((studio->editor.io_pending() || studio->io->busy()) && std::chrono::steady_clock::now() < deadline) {
        app::update(*studio, app::msg::Tick{});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 100; ++i)
        app::update(*studio, app::msg::Tick{});
    for (auto _ : state) {
        auto task = app::update(*studio, app::msg::Tick{});
        benchmark::DoNotOptimize(task);
    }
    state.counters["target_ms"] = 0.2;
}
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
