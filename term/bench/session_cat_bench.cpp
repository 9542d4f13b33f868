/*
 * Times how long a large file takes to get through a terminal, once with TerminalSession and once
 * with tmux. Both benches print the same file, written on first use. The session bench waits
 * untimed for a ready shell, types the command and drains until the prompt count moves. The tmux
 * bench passes its command at start and blocks on a channel signalled after it.
 */
#include "../tests/generated_stream.hpp"
#include <core/temp_folder.hpp>
#include "../tests/tmux_reference.hpp"
#include "term/session.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

// End to end: `cat` of a 100 MB generated stream in our session until the shell's next prompt, drained the
// way the studio's tick drains it, against tmux printing the same file in a detached 120×40 session.
// max_drain_ms is the longest the interface thread spent in one drain: a frame can wait no longer.
namespace {

namespace fs = std::filesystem;

constexpr std::size_t STREAM_BYTES = 100u << 20;

const fs::path& stream_file() {
    static const fs::path path = [] {
        const fs::path dir = core::temp::new_folder("tamlore-cat-bench-").value_or(fs::temp_directory_path());
        std::string s;
        s.reserve(STREAM_BYTES + 4096);
        term::testing::StreamGenerator(20261214, {120, 40, true, true, false}).append(s, STREAM_BYTES);
        std::ofstream(dir / "stream", std::ios::binary) << s;
        // The session bench sets HOME to this folder, so ~/.bashrc is this file and not the user's
        // own.
        std::ofstream(dir / ".bashrc") << "PS1='$ '\n";
        return dir / "stream";
    }();
    return path;
}

void BM_SessionCat(benchmark::State& bench) {
    const fs::path file = stream_file();
    term::SpawnOptions options;
    options.environment = term::Environment{{"SHELL", "/bin/bash"},
                                            {"PATH", "/usr/bin:/bin"},
                                            {"HOME", file.parent_path().string()},
                                            {"LC_ALL", "C.UTF-8"}};
    double max_drain = 0;
    std::size_t drains = 0, slow_drains = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        term::TerminalSession session(1, 120, 40, std::nullopt, options);
        // Readline turns bracketed paste on when it starts to read a line, so a prompt alone does
        // not yet show that the shell takes input.
        while (!(session.terminal.prompt_count >= 1 && session.terminal.bracketed_paste))
            if (!session.drain_output().arrived)
                session.pty->output().wait_readable(std::chrono::milliseconds(50));
        const auto prompts = session.terminal.prompt_count;
        bench.ResumeTiming();
        session.write_key("cat '" + file.string() + "'\r");
        // With one prompt counted before the command, the second ends the loop. A shell that has
        // ended would never print it, hence the other check.
        while (session.terminal.prompt_count == prompts && !session.shell_ended()) {
            // The clock covers the drain and not the wait below. After a longest of 20 ms, a drain
            // of 60 raises the maximum and counts as slow; exactly 50 would not count as slow.
            const auto start = std::chrono::steady_clock::now();
            const auto drained = session.drain_output();
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            max_drain = std::max(max_drain, took);
            ++drains;
            if (took > 50)
                ++slow_drains;
            if (!drained.arrived)
                session.pty->output().wait_readable(std::chrono::milliseconds(50));
        }
    }
    bench.counters["max_drain_ms"] = max_drain;
    bench.counters["drains"] = static_cast<double>(drains);
    bench.counters["drains_over_50ms"] = static_cast<double>(slow_drains);
}
// Wall-clock time, because cat and the shell use CPU time in processes of their own.
BENCHMARK(BM_SessionCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TmuxCat(benchmark::State& bench) {
    const fs::path file = stream_file();
    for (auto _ : bench) {
        term::testing::Tmux tmux("cat-bench");
        // The signal follows cat's end, and the sleep keeps the pane and its session alive. tmux
        // remembers a signal sent before anyone waits, so a quick cat is not missed.
        const std::string script =
            "cat '" + file.string() + "'; tmux -S '" + tmux.socket() + "' wait-for -S fed; exec sleep 600";
        if (!tmux.run({"-f", tmux.config(), "new-session", "-d", "-x", "120", "-y", "40", script}) ||
            !tmux.run({"wait-for", "fed"}))
            bench.SkipWithError("tmux did not print the stream");
    }
}
BENCHMARK(BM_TmuxCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
