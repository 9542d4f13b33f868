// A listing of 100,000 entries reaching a pane through its background task, against `find -printf` in the
// same run (sources_bench.cpp's FindPrintf100k): in this process, and as a process of its own that prints
// every row as find does (PaneListing100kProcess, timed as find is and checked against find's lines); and
// the cursor and selection steps on that pane.
#include <file_manager/pane/pane_state.hpp>
#include <file_manager/pane/pane_tasks.hpp>

#include "bench_folders.hpp"

#include <benchmark/benchmark.h>
#include <core/process.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace file_manager;

// Runs the task's blocking job here, as the toolkit's pool would.
Refreshed listed_now(const gui::Task<Refreshed>& task) {
    // Runs the first Blocking action on the calling thread with the job's own token and returns
    // what it yields; other kinds of action are passed over. The any_cast throws if the job yields
    // something other than a Refreshed, and a task with no blocking job aborts.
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
        // A new pane for each iteration, so replace_entries doesn't also have to drop the rows of
        // the previous listing. Making and destroying the pane is part of the measured time.
        PaneState pane(place);
        Refreshed refreshed = listed_now(list_task(PaneId::Left, router, place, 1));
        if (!refreshed.result || refreshed.result->size() != 100000) {
            state.SkipWithError("listing failed");
            break;
        }
        // The entries are moved out, so refreshed.result must be checked before this line and not
        // read after it.
        pane.replace_entries(std::move(*refreshed.result));
        benchmark::DoNotOptimize(pane.entries.data());
    }
}
BENCHMARK(PaneListing100k)->Unit(benchmark::kMillisecond);

// Splits the text at newlines and sorts the lines, so two listings compare equal whatever order
// their programs read the folder in. A final newline adds no empty line: "b\na\n" and "b\na" both
// give a, b.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Times whole runs of `program list <folder>`, start and exit included, and keeps the last output.
// After the loop that output is compared with find's, outside the timing. A failed run returns at
// once, because there would be no complete output to compare.
void listing_process(benchmark::State& state, const std::string& program) {
    core::process::Command list{.program = program, .args = {"list", bench::many().folder.string()}};
    list.env["LC_ALL"] = "C";
    std::string last;
    for (auto _ : state) {
        auto out = core::process::run(list);
        if (!out || !out->success()) {
            state.SkipWithError("the listing process failed");
            return;
        }
        last = std::move(out->out);
    }
    // -mindepth 1 keeps find from printing the folder itself, which would make 100,001 rows
    // against the pane's 100,000. The doubled backslash passes \n on as two characters, and find
    // turns them into the newline.
    core::process::Command find{
        .program = "find",
        .args = {bench::many().folder.string(), "-mindepth", "1", "-maxdepth", "1", "-printf", "%s %m %T@ %f\\n"}};
    find.env["LC_ALL"] = "C";
    auto found = core::process::run(find);
    // Equal lines alone would not show that the folder was complete, so the count is checked as
    // well.
    if (!found || !found->success() || sorted_lines(last) != sorted_lines(found->out) ||
        sorted_lines(last).size() != 100000) {
        state.SkipWithError("the pane's rows differ from find's");
    }
}

void PaneListing100kProcess(benchmark::State& state) {
    listing_process(state, bench::peer_program());
}
BENCHMARK(PaneListing100kProcess)->Unit(benchmark::kMillisecond);

// The initialiser runs for its side effect: it registers the baseline case during static
// initialisation, before the benchmarks are run. With no baseline program nothing is registered.
// The lambda holds its own copy of the path because it is called long after this function has
// returned.
const bool baseline_listing_registered = [] {
    const std::string baseline = bench::baseline_program();
    if (!baseline.empty()) {
        benchmark::RegisterBenchmark("PaneListing100kProcessBaseline", [baseline](benchmark::State& state) {
            listing_process(state, baseline);
        })->Unit(benchmark::kMillisecond);
    }
    return !baseline.empty();
}();

// One pane, listed on first use and shared by the cursor and selection cases, so that neither
// times the listing. It is returned by reference and keeps its cursor and selection from one
// repetition to the next.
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
        // The direction flips when the cursor reaches the entry it is heading for, the last going
        // forward or the first going back, so the steps sweep to and fro over the list.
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
        // The stride spreads the toggles over the list: 50000, 57919 and so on to 97514, then
        // 105433 wraps to 5433. 7919 shares no factor with 100,000, so all entries are visited
        // once before one comes up again and is toggled back.
        at = (at + 7919) % pane.entries.size();
    }
}
BENCHMARK(PaneToggleSelect100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
