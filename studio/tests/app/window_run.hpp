#pragma once

// Starting the real program and its X server for the window tests, and waiting for what they do.

#include <core/theme/color.hpp>
#include <core/unique_fd.hpp>
#include <test_support/file_wait.hpp>
#include <test_support/running_program.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program_run.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRectF>

namespace studio::app::testing {

// Starts a program with its output in a log file (its errors too, unless they have a file of their own), in a
// process group of its own that is ended whole when the object is dropped. `env` is its whole environment.
inline test_support::RunningProgram spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                          const std::string& log, const std::string& error_log = {}) {
    using core::process::Stream;
    const core::UniqueFd output(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    core::process::ChildStdio stdio;
    stdio.out = Stream::descriptor(output.get());
    stdio.err = error_log.empty() ? Stream::descriptor(output.get()) : Stream::file(error_log);
    return test_support::RunningProgram(argv, {.env = env, .clear_env = true, .stdio = stdio});
}

// Waits for a program's exit within the limit and ends it after that; -1 when it did not exit normally in time.
inline int wait_exit(test_support::RunningProgram& program, std::chrono::seconds limit) {
    const std::optional<int> status = program.wait(limit);
    if (!status && program.started())
        program.child().stop(std::chrono::milliseconds(0));
    return status.value_or(-1) >= 0 ? *status : -1;
}

// The program's sanitizer options: the caller's when it set them (a failed run repeated with symbolised
// reports), else reports without symbols, which a program with suppressed leaks would spend seconds reading.
inline std::string sanitizer_options() {
    const char* given = std::getenv("ASAN_OPTIONS");
    return given ? given : "symbolize=0";
}

// The homes of the displays open now: the programs under test write below them (their logs, settings and
// projects, a peer's record), so a change there is what the waits below wake on.
inline std::vector<std::filesystem::path>& watched_homes() {
    static std::vector<std::filesystem::path> homes;
    return homes;
}

// Looks until the check holds, for a minute at most (or `limit`). Between looks it waits for a change below
// the displays' homes; what no file shows (a process that ends, a window that appears) it looks at again
// after 50 ms, so the test never spins a processor the programs under test need.
inline bool eventually_true(const std::function<bool()>& check,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Watched before the first look, so a change in between is not missed.
    test_support::ChangeNotices notices(watched_homes());
    while (!check()) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline)
            return false;
        notices.wait(std::min(std::chrono::milliseconds(50),
                              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
    return true;
}

// Looks until the check holds, for a minute at most, with no pause: for checks that wait themselves, as a
// screenshot or a query to the X server does.
inline bool eventually_true_unpaced(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!check())
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

// Xvfb on a display of its own, the environment programs get there, and xdotool against it. Ends the
// server when dropped. The server picks a free display itself (-displayfd), so tests running side by
// side never meet on one.
class XDisplay {
  public:
    // `screen` is Xvfb's screen as WIDTHxHEIGHTxDEPTH: a scaled window needs room for its physical size.
    explicit XDisplay(const std::filesystem::path& home, const std::vector<std::string>& extra_env = {},
                      const std::string& screen = "1280x1024x24")
        : home_(home) {
        watched_homes().push_back(home_);
        // The server writes its display number to its standard output once it is ready.
        const std::string number_file = (home / "xvfb.display").string();
        xvfb_.emplace(spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                            {"HOME=" + home.string(), "LC_ALL=C", "PATH=/usr/bin:/bin"}, number_file,
                            (home / "xvfb.log").string()));
        std::string number;
        if (xvfb_->started() && !eventually_true([&] {
                std::ifstream in(number_file);
                number.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                return number.find('\n') != std::string::npos;
            }))
            xvfb_.reset();
        const std::string display = ":" + number.substr(0, number.find('\n'));
        env_ = {"HOME=" + home.string(),
                "LC_ALL=C",
                "PATH=/usr/bin:/bin",
                "DISPLAY=" + display,
                std::string("LSAN_OPTIONS=suppressions=") + TAMLORE_LSAN_SUPPRESSIONS,
                std::string("ASAN_OPTIONS=") + sanitizer_options()};
        // The guard against calls that wait in the studio's update or view, as the test binary runs it.
        for (const char* name : {"TAMLORE_BLOCKING_GUARD", "TAMLORE_BLOCKING_GUARD_LOG", "TAMLORE_BLOCKING_GUARD_UNDER",
                                 "TAMLORE_BLOCKING_GUARD_EXCEPT"})
            if (const char* value = std::getenv(name))
                env_.push_back(std::string(name) + "=" + value);
        // Every text the programs on this display cut is written down, and fails the test as the headless
        // window's clip guard does (app/clip_guard.cpp).
        env_.push_back("TAMLORE_CLIP_REPORT=" + clip_report().string());
        env_.insert(env_.end(), extra_env.begin(), extra_env.end());
    }
    ~XDisplay() {
        // Asked to end first, so the server removes its lock file and socket.
        if (started())
            xvfb_->child().stop(std::chrono::seconds(10));
        std::ifstream report(clip_report());
        for (std::string line; std::getline(report, line);)
            ADD_FAILURE() << "the studio under Xvfb reported " << line;
        if (const auto mine = std::ranges::find(watched_homes(), home_); mine != watched_homes().end())
            watched_homes().erase(mine);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool started() const { return xvfb_ && xvfb_->started(); }
    const std::vector<std::string>& env() const { return env_; }
    // Stops the server, then lets it go on: meanwhile a client that connects waits for the server's first answer.
    void stop_answering() const { ::kill(xvfb_->pid(), SIGSTOP); }
    void answer_again() const { ::kill(xvfb_->pid(), SIGCONT); }
    // Where the programs on this display write the texts they cut, one line each.
    std::filesystem::path clip_report() const { return home_ / "clip-report.txt"; }

    Ran xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return run_with_env(args, env_, std::chrono::seconds(20));
    }

    // Moves the pointer to (x, y) of the window's own pixels; once it returns 0 the X server has the pointer
    // there, and the window has the motion before anything sent after. Not `mousemove --sync`: that waits for
    // the pointer to leave where it stood, in vain for 15 seconds when it already stood on the target. The
    // query chained after the move in the same connection is answered only once the server made the move.
    int move_pointer(const std::string& window, int x, int y) const {
        return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "getmouselocation"})
            .status;
    }

    // The first window whose name holds the text, once it is there; empty when none came.
    std::string find_window(const std::string& name) const {
        std::string window;
        eventually_true_unpaced([&] {
            auto found = xdotool({"search", "--name", name});
            window = found.out.substr(0, found.out.find('\n'));
            return found.status == 0 && !window.empty();
        });
        return window;
    }

  private:
    std::filesystem::path home_;
    std::vector<std::string> env_;
    std::optional<test_support::RunningProgram> xvfb_;
};

// The command that saves what a window shows at `file`, through ImageMagick's import, as an 8-bit binary PPM
// whatever the file's name: compressing a PNG took the most processor time of the window tests that wait for
// their window to hold still (import's and the test's own decoding), and a PPM is the pixels as they are.
inline std::vector<std::string> import_window(const std::string& window, const std::filesystem::path& file) {
    return {"/usr/bin/import", "-window", window, "-depth", "8", "ppm:" + file.string()};
}

// A picture saved by `import_window`; a null image when there is none.
inline QImage read_shot(const std::filesystem::path& file) {
    return QImage(QString::fromStdString(file.string()), "PPM");
}

// What the window shows; a null image when it could not be taken.
inline QImage screenshot(const XDisplay& x, const std::string& window, const std::filesystem::path& file) {
    if (run_with_env(import_window(window, file), x.env(), std::chrono::seconds(20)).status != 0)
        return QImage();
    return read_shot(file);
}

// How many pixels differ between two shots of the same size; the most there is otherwise. Rows are compared
// whole first: most of a window's rows are the same in two shots.
inline int changed_pixels(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return std::numeric_limits<int>::max();
    // The colours as `QImage::pixel` gives them (0xAARRGGBB), so that each pixel is one word.
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    const auto row_bytes = static_cast<std::size_t>(first.width()) * sizeof(QRgb);
    int count = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        if (std::memcmp(one, other, row_bytes) == 0)
            continue;
        for (int x = 0; x < first.width(); ++x)
            count += one[x] != other[x];
    }
    return count;
}

// How many of a rectangle's pixels are in a colour (within a small tolerance for smoothing), of how many.
struct ColourCount {
    int hits = 0;
    int total = 0;
};
inline ColourCount count_colour(const QImage& shot, const QRectF& area, core::theme::Color colour) {
    const auto near = [](float a, float b) { return std::abs(a - b) < 0.06f; };
    ColourCount count;
    for (int y = static_cast<int>(std::ceil(area.top())); y < static_cast<int>(area.bottom()); ++y)
        for (int x = static_cast<int>(std::ceil(area.left())); x < static_cast<int>(area.right()); ++x) {
            if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height())
                continue;
            ++count.total;
            const QColor c = shot.pixelColor(x, y);
            count.hits += near(c.redF(), colour.r) && near(c.greenF(), colour.g) && near(c.blueF(), colour.b);
        }
    return count;
}

// The share of a rectangle's pixels in a colour.
inline double share_of(const QImage& shot, const QRectF& area, core::theme::Color colour) {
    const ColourCount count = count_colour(shot, area, colour);
    return count.total == 0 ? 0.0 : static_cast<double>(count.hits) / count.total;
}

// The window once its picture holds still: three shots in a row that differ by no more than the caret's
// blink. A null image when it never settled.
inline QImage settled_screenshot(const XDisplay& x, const std::string& window, const std::filesystem::path& file) {
    QImage before;
    int unchanged = 0;
    const bool settled = eventually_true_unpaced([&] {
        QImage shot = screenshot(x, window, file);
        unchanged = changed_pixels(before, shot) < 2'000 ? unchanged + 1 : 0;
        before = std::move(shot);
        return unchanged >= 3;
    });
    return settled ? before : QImage();
}

// The environment the real program starts with on the display: the display's, with the guard against calls that
// wait in the studio's update or view preloaded (test-support's blocking guard; the program holds none of it). The
// guard takes itself out of the environment as it loads, so that the programs the studio starts run without it.
inline std::string blocking_guard_preload() {
    return std::string("LD_PRELOAD=") + TAMLORE_BLOCKING_GUARD_PRELOAD;
}
inline std::vector<std::string> studio_env(std::vector<std::string> env) {
    env.push_back(blocking_guard_preload());
    return env;
}

// The real program started on the display with `args`, logging to studio.log in the home, and its window
// once it is there and focused; `window` is empty when none came.
struct StartedStudio {
    test_support::RunningProgram program;
    std::string window;
};
inline StartedStudio start_studio(const XDisplay& x, const std::filesystem::path& home,
                                  std::vector<std::string> args = {}) {
    args.insert(args.begin(), TAMLORE_CORVANA_EXE);
    StartedStudio started{spawn(args, studio_env(x.env()), (home / "studio.log").string()), {}};
    if (!started.program.started())
        return started;
    started.window = x.find_window("Tamlore Corvana");
    if (!started.window.empty())
        x.xdotool({"windowfocus", "--sync", started.window});
    return started;
}

} // namespace studio::app::testing
