#pragma once

// Window programs started on one Xvfb server, as a user starts them from a desktop: a fresh home, a small
// environment (LC_ALL=C, PATH=/usr/bin:/bin), a session bus, their own process group. The server's connection
// hears each top-level window mapped; the studio says on standard error when its first frame is painted
// (TAMLORE_REPORT_FIRST_FRAME). Also the processor time of a process, from /proc/<pid>/stat.

#include "starter_home.hpp"

#include <core/process.hpp>

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace studio::bench {

namespace x_programs {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using core::process::Stdio;

inline constexpr std::string_view first_frame_line = "first frame painted\n";
inline constexpr auto start_limit = std::chrono::seconds(60);

inline fs::path beside_us(std::string_view program) {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path() / program;
}

inline double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads what is there without blocking; false once the other end is closed.
inline bool read_available(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    return n != 0;
}

// A server started in a process group of its own that writes one line on its standard output once it is ready
// (Xvfb its display number, dbus-daemon its address): the server and that line, or nothing when no line came.
struct Announced {
    core::process::Child server;
    std::string line;
};
inline std::optional<Announced> start_announcing(std::string program, std::vector<std::string> args) {
    core::process::Command command{.program = std::move(program),
                                   .args = std::move(args),
                                   .env = {{"LC_ALL", std::string("C")}},
                                   .own_process_group = true};
    auto started = core::process::Child::start(command, {.out = Stdio::Pipe});
    if (!started)
        return std::nullopt;
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    pollfd ready{started->stdout_pipe().get(), POLLIN, 0};
    while (text.find('\n') == std::string::npos && Clock::now() < deadline)
        if (::poll(&ready, 1, 100) > 0 && !read_available(ready.fd, text))
            break;
    const auto end = text.find('\n');
    if (end == std::string::npos) {
        started->stop(std::chrono::seconds(5));
        return std::nullopt;
    }
    return Announced{std::move(*started), text.substr(0, end)};
}

// Xvfb on a display it picks itself, and a connection to it that hears of every top-level window mapped.
class Display {
  public:
    Display() {
        auto started = start_announcing(
            "Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        if (!started)
            return;
        server_.emplace(std::move(started->server));
        name_ = ":" + started->line;
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ready_ = true;
    }
    ~Display() {
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
        if (server_)
            server_->stop(std::chrono::seconds(5));
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    int fd() const { return xcb_get_file_descriptor(connection_); }

    // Whether a top-level window was mapped since the last call.
    bool window_mapped() {
        bool mapped = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event == root_ && map->override_redirect == 0) {
                    mapped = true;
                    last_mapped_ = map->window;
                }
            }
            std::free(event);
        }
        return mapped;
    }

    // The top-level window mapped last.
    xcb_window_t last_mapped() const { return last_mapped_; }
    xcb_connection_t* connection() const { return connection_; }

  private:
    std::optional<core::process::Child> server_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t last_mapped_ = 0;
    std::string name_;
    bool ready_ = false;
};

inline Display& display() {
    static Display server;
    return server;
}

// A session bus of its own, as every desktop session has: the daemon (ended when the benchmark ends) and its
// address as the line; none when it did not start.
inline const std::optional<Announced>& session_bus() {
    static const std::optional<Announced> bus =
        start_announcing("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    return bus;
}

// A fresh home as a new user has it: the studio's settings with the update check off (no thread goes to the
// network) and the C64 ACME starter project.
struct FreshHome : StarterHome {
    explicit FreshHome(std::string_view tag = "window") : StarterHome(tag) {
        const auto settings = root / ".config" / "tamlore-corvana";
        fs::create_directories(settings);
        std::ofstream(settings / "config.json") << "{\"check_for_updates\": false}\n";
    }
};

struct Started {
    core::process::Child child;
    double mapped_ms = 0;
    double painted_ms = 0;
    std::string errors;
};

// Starts a program on the display and waits until its window is mapped and, when asked, until it says its
// first frame is painted. Empty when neither came within the limit.
inline std::optional<Started> start(const std::vector<std::string>& argv, const fs::path& home, bool wait_for_paint,
                                    benchmark::State& state,
                                    const std::map<std::string, std::optional<std::string>>& more_env = {}) {
    Display& x = display();
    if (!x.ready()) {
        state.SkipWithError("Xvfb did not start");
        return std::nullopt;
    }
    if (!session_bus()) {
        state.SkipWithError("the session bus did not start");
        return std::nullopt;
    }
    x.window_mapped(); // nothing left over from the program before
    core::process::Command command{.program = argv.front(),
                                   .args = {argv.begin() + 1, argv.end()},
                                   .cwd = home,
                                   .env = {{"PATH", std::string("/usr/bin:/bin")},
                                           {"HOME", home.string()},
                                           {"LC_ALL", std::string("C")},
                                           {"DISPLAY", x.name()},
                                           {"DBUS_SESSION_BUS_ADDRESS", session_bus()->line},
                                           {"TAMLORE_REPORT_FIRST_FRAME", std::string("1")}},
                                   .clear_env = true,
                                   .own_process_group = true};
    for (const auto& [name, value] : more_env)
        command.env[name] = value;
    const auto begin = Clock::now();
    auto child = core::process::Child::start(command, {.err = Stdio::Pipe});
    if (!child) {
        state.SkipWithError(child.error().message.c_str());
        return std::nullopt;
    }
    Started started{std::move(*child)};
    std::optional<double> mapped;
    std::optional<double> painted;
    bool open = true;
    while (!mapped || (wait_for_paint && !painted)) {
        if (Clock::now() - begin > start_limit) {
            state.SkipWithError((argv.front() + " showed no window: " + started.errors).c_str());
            return std::nullopt;
        }
        pollfd fds[2] = {{x.fd(), POLLIN, 0}, {started.child.stderr_pipe().get(), POLLIN, 0}};
        ::poll(fds, open ? 2 : 1, 100);
        // Drained every time, so its events never keep the poll awake.
        if (x.window_mapped() && !mapped)
            mapped = milliseconds_since(begin);
        if (open && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            open = read_available(fds[1].fd, started.errors);
            if (!painted && started.errors.find(first_frame_line) != std::string::npos)
                painted = milliseconds_since(begin);
        }
    }
    started.mapped_ms = *mapped;
    started.painted_ms = painted.value_or(0);
    return started;
}

// Clock ticks the process has run, in user and kernel mode, over all its threads; none once it is gone.
inline std::optional<long> cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain. utime and stime are fields
    // 14 and 15, the 12th and 13th after the state.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i)
        fields >> skipped;
    long user = 0;
    long system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    return user + system;
}

inline double seconds_of(long ticks) {
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// xdotool on the display, as a user's keys and pointer: its standard output, none when it failed.
inline std::optional<std::string> xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    core::process::Command command{.program = args.front(),
                                   .args = {args.begin() + 1, args.end()},
                                   .env = {{"DISPLAY", display().name()}, {"LC_ALL", std::string("C")}},
                                   .clear_env = true,
                                   .timeout = std::chrono::seconds(20)};
    auto ran = core::process::run(command);
    if (!ran || !ran->success())
        return std::nullopt;
    return ran->out;
}

// The machine's one-minute load average.
inline double load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

} // namespace x_programs

} // namespace studio::bench
