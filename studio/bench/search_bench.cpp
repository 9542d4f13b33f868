// Search in Files beside ripgrep in the same run, over a project holding a copy of /usr/include: a literal
// query and a case-insensitive one, each against `rg -j1` with the same switches.
#include <core/temp_folder.hpp>
#include <studio/services/search.hpp>

#include <core/process.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace studio::services;

// One copy for the whole run, removed at exit.
const fs::path& corpus() {
    // The static runs the copy once, on the first call. Both helpers call this before their timed
    // loops, so copying never counts towards a result.
    static const fs::path folder = [] {
        const auto made = core::temp::new_folder("tamlore-search-bench-");
        if (!made)
            std::abort();
        fs::path root(made->string());
        std::error_code ignored;
        // With an error code, a failed copy leaves a smaller corpus instead of throwing; both
        // sides search the same folder either way. Links are copied as links.
        fs::copy("/usr/include", root / "include", fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 ignored);
        std::atexit([] {
            std::error_code e;
            fs::remove_all(corpus(), e);
        });
        return root;
    }();
    return folder;
}

void run_rg(benchmark::State& state, std::vector<std::string> flags) {
    core::process::Command command{.program = "rg"};
    // One thread, with no ignore rules and no user configuration to change what is searched. -L
    // follows the links that the copy kept as links.
    command.args = {"-j1", "-L", "-n", "--no-ignore", "--max-filesize", "4M", "--no-messages", "--no-config"};
    command.args.insert(command.args.end(), flags.begin(), flags.end());
    // The explicit "." makes rg search the working folder, set to the corpus below, rather than
    // possibly reading standard input.
    command.args.insert(command.args.end(), {"-e", "uint32_t", "."});
    command.cwd = corpus();
    command.env["LC_ALL"] = "C";
    for (auto _ : state) {
        // Each iteration starts a new process, so its start-up is part of rg's time.
        auto out = core::process::run(command);
        if (!out)
            state.SkipWithError("rg did not start");
        benchmark::DoNotOptimize(out);
    }
}

void run_search(benchmark::State& state, search::SearchOptions options) {
    const std::vector<search::SearchRoot> roots{{corpus(), search::RootKind::Project}};
    for (auto _ : state) {
        auto results = search::run(roots, "uint32_t", options);
        benchmark::DoNotOptimize(results);
    }
}

void RipgrepLiteral(benchmark::State& state) {
    run_rg(state, {"-F", "-s"});
}
void SearchLiteral(benchmark::State& state) {
    run_search(state, {.match_case = true});
}
void RipgrepIgnoreCase(benchmark::State& state) {
    run_rg(state, {"-F", "-i"});
}
void SearchIgnoreCase(benchmark::State& state) {
    // Relies on the default options ignoring case, to match rg's -i.
    run_search(state, {});
}

// Benchmarks run in registration order, so each rg result is followed by its counterpart.
BENCHMARK(RipgrepLiteral)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SearchLiteral)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(RipgrepIgnoreCase)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SearchIgnoreCase)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
