// `cat` of a 100 MB generated stream in the studio's terminal, in its window, as the user sees it, beside tmux
// printing the same file in the same run. The studio runs on Xvfb in a fresh home with the starter project and
// bash as its shell; the terminal is shown and given the keys (Window ▸ Show Terminal, Window ▸ Focus Terminal,
// pressed with xdotool), and once the shell has read its start-up file the command `cat STREAM; touch DONE` is
// typed. The time runs from the
// Return that starts it to the moment DONE appears: the shell has written the last byte to the terminal and
// started its next command. tmux does the same in a detached 120×40 session. The two alternate, three times
// each; counters are medians:
//   - studio_ms and tmux_ms, and ratio_to_tmux (target: at most 1);
//   - load: the machine's one-minute load average at the end.

#include "terminal_cat_run.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

using namespace studio::bench::x_programs;
using namespace studio::bench::terminal_cat;

std::optional<double> studio_cat(const FreshHome& home, const fs::path& stream, benchmark::State& state) {
    const fs::path done = home.root / "cat-done";
    auto studio = studio_with_cat_typed(home, stream, done, state);
    if (!studio)
        return std::nullopt;
    const auto begin = Clock::now();
    if (!xdotool({"key", "Return"}) || !wait_for_file(done, *studio, done_limit)) {
        state.SkipWithError(("the studio's terminal did not finish the cat: " + studio->errors).c_str());
        return std::nullopt;
    }
    const double took = milliseconds_since(begin);
    studio->child.stop(std::chrono::seconds(5));
    return took;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void TerminalCatInWindow(benchmark::State& state) {
    constexpr int rounds = 3;
    for (auto _ : state) {
        FreshHome home("termcat");
        const fs::path stream = home.root / "stream";
        write_stream(stream);
        std::vector<double> studio_ms, tmux_ms;
        for (int round = 0; round < rounds; ++round) {
            const auto ours = studio_cat(home, stream, state);
            if (!ours)
                return;
            const auto theirs = tmux_cat(home.root, stream);
            if (!theirs) {
                state.SkipWithError("tmux did not print the stream");
                return;
            }
            studio_ms.push_back(*ours);
            tmux_ms.push_back(*theirs);
        }
        const double studio = median(studio_ms);
        const double tmux = median(tmux_ms);
        state.SetIterationTime(studio / 1000);
        state.counters["studio_ms"] = studio;
        state.counters["tmux_ms"] = tmux;
        state.counters["ratio_to_tmux"] = studio / tmux;
        state.counters["load"] = load_average();
    }
}
BENCHMARK(TerminalCatInWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
