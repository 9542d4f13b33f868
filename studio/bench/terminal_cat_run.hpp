#pragma once

// What the benchmarks of `cat` in the studio's terminal share: the 100 MB generated stream, the studio started
// on Xvfb with bash in its terminal and the command typed, and tmux printing the same file beside it.

#include "x_programs.hpp"

#include "../../term/tests/generated_stream.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace studio::bench::terminal_cat {

using namespace studio::bench::x_programs;

constexpr std::size_t stream_bytes = 100u << 20;
constexpr auto done_limit = std::chrono::seconds(120);

inline void write_stream(const fs::path& file) {
    std::string bytes;
    bytes.reserve(stream_bytes + 4096);
    term::testing::StreamGenerator(20261214, {120, 40, true, true, false}).append(bytes, stream_bytes);
    std::ofstream(file, std::ios::binary) << bytes;
}

// Reads the studio's standard error for up to `wait`, so a full pipe never stops it.
inline void read_errors(Started& studio, bool& open, std::chrono::milliseconds wait) {
    if (!open) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd err{studio.child.stderr_pipe().get(), POLLIN, 0};
    if (::poll(&err, 1, static_cast<int>(wait.count())) > 0 && (err.revents & (POLLIN | POLLHUP)) != 0)
        open = read_available(err.fd, studio.errors);
}

// Polls for a file while draining the studio's standard error. False when the limit passed first.
inline bool wait_for_file(const fs::path& file, Started& studio, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    bool open = true;
    while (!fs::exists(file)) {
        if (Clock::now() > until)
            return false;
        read_errors(studio, open, std::chrono::milliseconds(1));
    }
    return true;
}

// The studio on Xvfb in `home` with bash in its terminal, shown and given the keys (Window ▸ Show Terminal,
// Window ▸ Focus Terminal), and `cat STREAM; touch DONE` typed at its prompt but not yet sent. None, with the
// benchmark told why, when any step fails.
inline std::optional<Started> studio_with_cat_typed(const FreshHome& home, const fs::path& stream, const fs::path& done,
                                                    benchmark::State& state,
                                                    std::map<std::string, std::optional<std::string>> env = {}) {
    const fs::path ready = home.root / "shell-ready";
    fs::remove(ready);
    fs::remove(done);
    std::ofstream(home.root / ".bashrc") << "PS1='$ '\ntouch '" << ready.string() << "'\n";
    env["SHELL"] = "/bin/bash";
    auto studio = start({beside_us("tamlore-corvana").string(), home.project.string()}, home.root, true, state, env);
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
    return studio;
}

// tmux printing the stream in a detached 120×40 session: milliseconds from its start to the cat's end.
inline std::optional<double> tmux_cat(const fs::path& folder, const fs::path& stream) {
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

} // namespace studio::bench::terminal_cat
