#pragma once

#include <core/process.hpp>
#include <test_support/temp_folder.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

// tmux as a reference screen: a server of its own on a socket in a scratch folder, one pane of a given size
// that prints a file raw (no newline translation), and what capture-pane and display say about it.
namespace term::testing {

struct TmuxScreen {
    std::string capture; // capture-pane -p -e over history and screen
    int cursor_x = 0, cursor_y = 0;
    std::size_t history = 0;
};

class Tmux {
  public:
    explicit Tmux(const std::string& tag) : dir_(folder_ / tag) {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "tmux.conf")
            << "set -g status off\nset -g history-limit 5000\nset -g scroll-on-clear off\n";
        socket_ = (dir_ / "socket").string();
    }
    ~Tmux() { run({"kill-server"}); }

    // Prints the bytes in a cols × rows pane and reads the screen back once cat has finished.
    std::optional<TmuxScreen> show(const std::string& bytes, int cols, int rows) {
        const auto file = dir_ / "stream";
        std::ofstream(file, std::ios::binary) << bytes;
        const std::string script =
            "stty raw -echo; cat '" + file.string() + "'; tmux -S '" + socket_ + "' wait-for -S fed; exec sleep 600";
        if (!run({"-f", (dir_ / "tmux.conf").string(), "new-session", "-d", "-x", std::to_string(cols), "-y",
                  std::to_string(rows), script}))
            return std::nullopt;
        if (!run({"wait-for", "fed"}))
            return std::nullopt;
        TmuxScreen screen;
        auto captured = run({"capture-pane", "-p", "-e", "-N", "-S", "-", "-E", "-"});
        auto where = run({"display-message", "-p", "#{cursor_x} #{cursor_y} #{history_size}"});
        if (!captured || !where)
            return std::nullopt;
        screen.capture = std::move(*captured);
        if (std::sscanf(where->c_str(), "%d %d %zu", &screen.cursor_x, &screen.cursor_y, &screen.history) != 3)
            return std::nullopt;
        return screen;
    }

    const std::string& socket() const { return socket_; }
    std::string config() const { return (dir_ / "tmux.conf").string(); }

    std::optional<std::string> run(std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket_});
        core::process::Command c{
            .program = "tmux", .args = std::move(args), .cwd = dir_, .timeout = std::chrono::seconds(60)};
        // tmux keeps UTF-8 only under a UTF-8 locale; C.UTF-8 is the C locale with it.
        c.env["LC_ALL"] = "C.UTF-8";
        c.env["TMUX"] = std::nullopt;
        const auto out = core::process::run(c);
        if (!out || !out->success())
            return std::nullopt;
        return out->out;
    }

  private:
    test_support::TempFolder folder_; // before dir_, which is made inside it
    std::filesystem::path dir_;
    std::string socket_;
};

} // namespace term::testing
