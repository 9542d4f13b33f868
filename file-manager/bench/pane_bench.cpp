// A listing of 100,000 entries reaching a pane through its background task, against `find -printf` in the
// same run (sources_bench.cpp's FindPrintf100k), and the cursor and selection steps on that pane.
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/pane/pane_tasks.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace file_manager;

// Runs the task's blocking job here, as the toolkit's pool would.
Refreshed listed_now(const gui::Task<Refreshed>& task) {
    for (const auto& action : task.actions()) {
        if (const auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
            return std::any_cast<Refreshed>(job->job(job->token));
        }
    }
    std::abort();
}

Location many_location() {
    auto location = LocalProvider::location(bench::many().folder);
    if (!location) {
        std::abort();
    }
    return *location;
}

void PaneListing100k(benchmark::State& state) {
    auto router = std::make_shared<ProviderRouter>();
    const Location place = many_location();
    for (auto _ : state) {
        PaneState pane(place);
        Refreshed refreshed = listed_now(list_task(PaneId::Left, router, place, 1));
        if (!refreshed.result || refreshed.result->size() != 100000) {
            state.SkipWithError("listing failed");
            break;
        }
        pane.replace_entries(std::move(*refreshed.result));
        benchmark::DoNotOptimize(pane.entries.data());
    }
}
BENCHMARK(PaneListing100k)->Unit(benchmark::kMillisecond);

PaneState& listed_pane() {
    static PaneState pane = [] {
        auto router = std::make_shared<ProviderRouter>();
        const Location place = many_location();
        PaneState made(place);
        Refreshed refreshed = listed_now(list_task(PaneId::Left, router, place, 1));
        made.replace_entries(std::move(*refreshed.result));
        made.move_cursor_to_edge(false);
        return made;
    }();
    return pane;
}

void PaneMoveCursor100k(benchmark::State& state) {
    PaneState& pane = listed_pane();
    int direction = 1;
    for (auto _ : state) {
        pane.move_cursor(direction);
        if (pane.cursor == (direction > 0 ? pane.entries.back() : pane.entries.front()).id) {
            direction = -direction;
        }
    }
}
BENCHMARK(PaneMoveCursor100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void PaneToggleSelect100k(benchmark::State& state) {
    PaneState& pane = listed_pane();
    std::size_t at = 50000;
    for (auto _ : state) {
        pane.toggle_select(pane.entries[at].id);
        at = (at + 7919) % pane.entries.size();
    }
}
BENCHMARK(PaneToggleSelect100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
