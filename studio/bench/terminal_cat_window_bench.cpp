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

#include "x_programs.hpp"

#include "../../term/tests/generated_stream.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace studio::bench::x_programs;

constexpr std::size_t stream_bytes = 100u << 20;
constexpr auto done_limit = std::chrono::seconds(120);

void write_stream(const fs::path& file) {
    std::string bytes;
    bytes.reserve(stream_bytes + 4096);
    term::testing::StreamGenerator(20261214, {120, 40, true, true, false}).append(bytes, stream_bytes);
    std::ofstream(file, std::ios::binary) << bytes;
}

// Polls for a file while draining the studio's standard error, so a full pipe never stops it. False when the
// limit passed first.
bool wait_for_file(const fs::path& file, Started& studio, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    bool open = true;
    while (!fs::exists(file)) {
        if (Clock::now() > until)
            return false;
        if (open) {
            pollfd err{studio.child.stderr_pipe().get(), POLLIN, 0};
            if (::poll(&err, 1, 1) > 0 && (err.revents & (POLLIN | POLLHUP)) != 0)
                open = read_available(err.fd, studio.errors);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

std::optional<double> studio_cat(const FreshHome& home, const fs::path& stream, benchmark::State& state) {
    const fs::path ready = home.root / "shell-ready";
    const fs::path done = home.root / "cat-done";
    fs::remove(ready);
    fs::remove(done);
    std::ofstream(home.root / ".bashrc") << "PS1='$ '\ntouch '" << ready.string() << "'\n";
    auto studio = start({beside_us("tamlore-corvana").string(), home.project.string()}, home.root, true, state,
                        {{"SHELL", std::string("/bin/bash")}});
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
    const auto begin = Clock::now();
    if (!xdotool({"key", "Return"}) || !wait_for_file(done, *studio, done_limit)) {
        state.SkipWithError(("the studio's terminal did not finish the cat: " + studio->errors).c_str());
        return std::nullopt;
    }
    const double took = milliseconds_since(begin);
    studio->child.stop(std::chrono::seconds(5));
    return took;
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
