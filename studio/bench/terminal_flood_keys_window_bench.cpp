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

#include "x_programs.hpp"

#include "../../term/tests/generated_stream.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace studio::bench::x_programs;

constexpr std::size_t stream_bytes = 100u << 20;
constexpr auto done_limit = std::chrono::seconds(120);
constexpr auto key_every = std::chrono::milliseconds(50);

void write_stream(const fs::path& file) {
    std::string bytes;
    bytes.reserve(stream_bytes + 4096);
    term::testing::StreamGenerator(20261214, {120, 40, true, true, false}).append(bytes, stream_bytes);
    std::ofstream(file, std::ios::binary) << bytes;
}

double seconds_now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Reads the studio's standard error for up to `wait`, so a full pipe never stops it.
void read_errors(Started& studio, bool& open, std::chrono::milliseconds wait) {
    if (!open) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd err{studio.child.stderr_pipe().get(), POLLIN, 0};
    if (::poll(&err, 1, static_cast<int>(wait.count())) > 0 && (err.revents & (POLLIN | POLLHUP)) != 0)
        open = read_available(err.fd, studio.errors);
}

bool wait_for_file(const fs::path& file, Started& studio, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    bool open = true;
    while (!fs::exists(file)) {
        if (Clock::now() > until)
            return false;
        read_errors(studio, open, std::chrono::milliseconds(1));
    }
    return true;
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
    const fs::path ready = home.root / "shell-ready";
    const fs::path done = home.root / "cat-done";
    fs::remove(ready);
    fs::remove(done);
    std::ofstream(home.root / ".bashrc") << "PS1='$ '\ntouch '" << ready.string() << "'\n";
    auto studio = start({beside_us("tamlore-corvana").string(), home.project.string()}, home.root, true, state,
                        {{"SHELL", std::string("/bin/bash")}, {"TAMLORE_REPORT_FRAMES", std::string("1")}});
    if (!studio)
        return std::nullopt;
    const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(studio->child.pid())});
    if (!found || found->empty()) {
        state.SkipWithError("xdotool found no studio window");
        return std::nullopt;
    }
    const std::string window = found->substr(0, found->find('\n'));
    if (!xdotool({"windowfocus", "--sync", window, "key", "--delay", "100", "ctrl+shift+j", "ctrl+shift+2"}) ||
        !wait_for_file(ready, *studio, std::chrono::seconds(60))) {
        state.SkipWithError(("the studio's terminal started no shell: " + studio->errors).c_str());
        return std::nullopt;
    }
    if (!xdotool({"type", "--delay", "5", "cat '" + stream.string() + "'; touch '" + done.string() + "'"})) {
        state.SkipWithError("xdotool could not type the command");
        return std::nullopt;
    }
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

std::optional<double> tmux_cat(const fs::path& folder, const fs::path& stream) {
    const std::string socket = (folder / "tmux-socket").string();
    const fs::path config = folder / "tmux.conf";
    std::ofstream(config) << "set -g status off\nset -g history-limit 5000\n";
    auto tmux = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket});
        core::process::Command command{.program = "/usr/bin/tmux",
                                       .args = std::move(args),
                                       .cwd = folder,
                                       .env = {{"LC_ALL", std::string("C.UTF-8")}, {"TMUX", std::nullopt}},
                                       .timeout = std::chrono::seconds(120)};
        auto ran = core::process::run(command);
        return ran && ran->success();
    };
    const auto begin = Clock::now();
    const std::string script =
        "cat '" + stream.string() + "'; tmux -S '" + socket + "' wait-for -S fed; exec sleep 600";
    const bool ok = tmux({"-f", config.string(), "new-session", "-d", "-x", "120", "-y", "40", script}) &&
                    tmux({"wait-for", "fed"});
    const double took = milliseconds_since(begin);
    tmux({"kill-server"});
    return ok ? std::optional(took) : std::nullopt;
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
