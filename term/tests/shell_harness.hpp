#pragma once

#include "term/pty.hpp"
#include "term/terminal.hpp"

#include <test_support/temp_folder.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>

// A real shell on a Pty with a throw-away home, its output fed to a Terminal whose replies go back.
namespace term::testing {

// A fresh home, kept until the test program ends: a shell started in it may outlive the test that made it.
inline std::filesystem::path make_temp_home(const std::string& tag) {
    static std::deque<test_support::TempFolder> homes;
    const auto& home = homes.emplace_back();
    std::filesystem::create_directories(home / tag);
    return home / tag;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A small fixed environment for a shell under test, with a short hang-up grace.
inline SpawnOptions shell_options(const std::string& shell, const std::filesystem::path& home) {
    Environment env;
    env["HOME"] = home.string();
    env["SHELL"] = shell;
    env["PATH"] = "/usr/bin:/bin";
    env["LC_ALL"] = "C.UTF-8";
    env["USER"] = "tester";
    SpawnOptions options;
    options.environment = env;
    options.hangup_grace = std::chrono::milliseconds(500);
    return options;
}

class ShellHarness {
  public:
    ShellHarness(const std::string& shell, const std::filesystem::path& home, std::uint16_t cols = 80,
                 std::uint16_t rows = 24)
        : ShellHarness(shell_options(shell, home), cols, rows) {}
    explicit ShellHarness(const SpawnOptions& options, std::uint16_t cols = 80, std::uint16_t rows = 24)
        : terminal(cols, rows) {
        auto spawned = Pty::spawn(cols, rows, options);
        if (spawned)
            pty = std::move(*spawned);
    }

    // Feeds output until the transcript satisfies `done` or the time runs out.
    bool run_until(const std::function<bool(const std::string&)>& done,
                   std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done(transcript)) {
            if (std::chrono::steady_clock::now() > deadline || pty->output().ended())
                return done(transcript);
            if (auto chunk = pty->output().pop_for(std::chrono::milliseconds(100))) {
                transcript += *chunk;
                terminal.feed(*chunk);
                if (!terminal.replies.empty()) {
                    pty->write(terminal.replies);
                    terminal.replies.clear();
                }
            }
        }
        return true;
    }

    static std::size_t count(const std::string& text, const std::string& needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    }
    // Waits for n complete prompt reports (status, prompt start and folder).
    bool prompts_at_least(std::size_t n) {
        static const std::regex report("\x1b\\]133;D;-?[0-9]+\x07\x1b\\]133;A\x07\x1b\\]7;file://[^\x07]*\x07");
        return run_until([&](const std::string& t) {
            return static_cast<std::size_t>(
                       std::distance(std::sregex_iterator(t.begin(), t.end(), report), std::sregex_iterator())) >= n;
        });
    }

    Terminal terminal;
    std::unique_ptr<Pty> pty;
    std::string transcript;
};

} // namespace term::testing
