// The studio's window while its terminal is flooded: `cat` of a 100 MB generated stream in the terminal, and
// meanwhile a key typed every 50 ms, as a user types into a terminal that is busy printing. The studio runs on
// Xvfb in a fresh home with the starter project and bash as its shell (as terminal_cat_window_bench.cpp starts
// it) and reports its frames and keys (TAMLORE_REPORT_FRAMES: "key SECONDS" as each press is handled, stamped by
// the X server, and "frame SECONDS" as each frame goes to the screen, on the monotonic clock). tmux prints the
// same file in a detached 120×40 session in the same run, in turns, three rounds each. Counters:
//   - frame_gap_max_ms and frame_gap_p99_ms: the time between frames from the Return that starts the cat to its
//     end (target: the largest at most 33 ms);
//   - key_frame_p50_ms, key_frame_p99_ms and key_frame_max_ms: from a key's press to the first frame painted
//     after the window handled it (target: p50 at most 16 ms, p99 under 33 ms);
//   - studio_ms, tmux_ms and ratio_to_tmux: the cat from its Return to the shell's next command, medians
//     (target: ratio at most 1);
//   - keys and frames: how many were counted in all rounds; load: the one-minute load average at the end.

#include "terminal_cat_run.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace studio::bench::x_programs;
using namespace studio::bench::terminal_cat;

constexpr auto key_every = std::chrono::milliseconds(50);

double seconds_now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// What one round in the studio measured, in milliseconds.
struct Round {
    double cat_ms = 0;
    std::vector<double> frame_gaps;
    std::vector<double> key_frames;
};

// The frame gaps between `from` and `to` (seconds), and for every key pressed in that time the time to the first
// frame line written after its key line.
void read_report(const std::string& errors, double from, double to, Round& round) {
    std::istringstream in(errors);
    std::string line;
    std::optional<double> last_frame;
    std::vector<double> waiting_keys;
    while (std::getline(in, line)) {
        if (line.starts_with("key ")) {
            const double at = std::stod(line.substr(4));
            if (at >= from && at <= to)
                waiting_keys.push_back(at);
        } else if (line.starts_with("frame ")) {
            const double at = std::stod(line.substr(6));
            for (const double key : waiting_keys)
                round.key_frames.push_back((at - key) * 1000);
            waiting_keys.clear();
            if (at < from || at > to)
                continue;
            if (last_frame)
                round.frame_gaps.push_back((at - *last_frame) * 1000);
            last_frame = at;
        }
    }
    // A key no frame followed counts as late as the round was long.
    for (const double key : waiting_keys)
        round.key_frames.push_back((to - key) * 1000);
}

std::optional<Round> studio_round(const FreshHome& home, const fs::path& stream, benchmark::State& state) {
    const fs::path done = home.root / "cat-done";
    auto studio = studio_with_cat_typed(home, stream, done, state, {{"TAMLORE_REPORT_FRAMES", std::string("1")}});
    if (!studio)
        return std::nullopt;
    // The command's echo settles before the flood starts.
    bool open = true;
    for (const auto settled = Clock::now() + std::chrono::milliseconds(300); Clock::now() < settled;)
        read_errors(*studio, open, std::chrono::milliseconds(10));
    const auto begin = Clock::now();
    const double from = seconds_now();
    if (!xdotool({"key", "Return"})) {
        state.SkipWithError("xdotool could not press Return");
        return std::nullopt;
    }
    auto next_key = Clock::now() + key_every;
    while (!fs::exists(done)) {
        if (Clock::now() - begin > done_limit) {
            state.SkipWithError(("the studio's terminal did not finish the cat: " + studio->errors).c_str());
            return std::nullopt;
        }
        if (Clock::now() >= next_key) {
            if (!xdotool({"key", "x"})) {
                state.SkipWithError("xdotool could not press a key");
                return std::nullopt;
            }
            next_key += key_every;
        }
        read_errors(*studio, open, std::chrono::milliseconds(1));
    }
    Round round;
    round.cat_ms = milliseconds_since(begin);
    const double to = seconds_now();
    // The frame the last key brought may still be on its way.
    const auto settle = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < settle)
        read_errors(*studio, open, std::chrono::milliseconds(10));
    studio->child.stop(std::chrono::seconds(5));
    read_report(studio->errors, from, to, round);
    if (round.key_frames.empty() || round.frame_gaps.empty()) {
        state.SkipWithError(("the studio reported no keys or frames during the cat: " + studio->errors).c_str());
        return std::nullopt;
    }
    return round;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

void TerminalFloodKeysInWindow(benchmark::State& state) {
    constexpr int rounds = 3;
    for (auto _ : state) {
        FreshHome home("termflood");
        const fs::path stream = home.root / "stream";
        write_stream(stream);
        std::vector<double> studio_ms, tmux_ms, gaps, keys;
        for (int round = 0; round < rounds; ++round) {
            const auto ours = studio_round(home, stream, state);
            if (!ours)
                return;
            const auto theirs = tmux_cat(home.root, stream);
            if (!theirs) {
                state.SkipWithError("tmux did not print the stream");
                return;
            }
            studio_ms.push_back(ours->cat_ms);
            tmux_ms.push_back(*theirs);
            gaps.insert(gaps.end(), ours->frame_gaps.begin(), ours->frame_gaps.end());
            keys.insert(keys.end(), ours->key_frames.begin(), ours->key_frames.end());
        }
        const double studio = quantile(studio_ms, 0.5);
        const double tmux = quantile(tmux_ms, 0.5);
        state.SetIterationTime(studio / 1000);
        state.counters["frame_gap_max_ms"] = quantile(gaps, 1);
        state.counters["frame_gap_p99_ms"] = quantile(gaps, 0.99);
        state.counters["key_frame_p50_ms"] = quantile(keys, 0.5);
        state.counters["key_frame_p99_ms"] = quantile(keys, 0.99);
        state.counters["key_frame_max_ms"] = quantile(keys, 1);
        state.counters["studio_ms"] = studio;
        state.counters["tmux_ms"] = tmux;
        state.counters["ratio_to_tmux"] = studio / tmux;
        state.counters["keys"] = static_cast<double>(keys.size());
        state.counters["frames"] = static_cast<double>(gaps.size() + rounds);
        state.counters["load"] = load_average();
    }
}
BENCHMARK(TerminalFloodKeysInWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace
