// Opening a 10 MB file in the studio's window as a whole process, beside terminal vim opening the same file, in
// turns in the same run. The studio is started on Xvfb as a user starts it (x_programs.hpp: a fresh home, a small
// environment, a session bus) over a starter project whose entry file is the 10 MB file; the time runs from its
// start to the first frame that shows the file's text, told by the frame's pixels: the window is read after
// each frame the studio reports (TAMLORE_REPORT_FRAMES), and the text is there once the editor is full of long
// lines. vim: `vim -u NONE -i NONE -N -n -es FILE`, which checks the line count and quits. Counters are medians
// of the rounds:
//   - studio_ms, vim_ms and ratio_to_vim (target: at most 1.2), first_frame_ms (the studio's first frame), and
//     qt_first_paint_ms: the smallest Qt window program from its start to its first paint, the least any window of
//     the toolkit takes;
//   - studio_peak_mb (the studio's own peak memory, once the text is shown), children_peak_mb (its read helper
//     and shell), vim_peak_mb, and qt_peak_mb: the smallest Qt window program's peak, the window toolkit's own
//     share; share_mb: the studio's peak over the Qt window's, the median of the rounds' differences (target:
//     at most target_share_mb, the file's size; megabytes here are MiB, as the peaks are), share_to_file and
//     share_met: 1 when share_mb is within target_share_mb, else 0;
//   - load: the machine's one-minute load average at the end.
// With TAMLORE_OPEN_WINDOW_DUMP naming a folder, every frame read is saved there as a PNG with its row count; with
// TAMLORE_OPEN_WINDOW_BEFORE naming another build's program, each round opens the file with it too (before_ms);
// with TAMLORE_OPEN_WINDOW_SMAPS naming a folder, the studio's memory map (/proc/PID/smaps) is saved there once
// the text is shown.

#include "x_programs.hpp"

#include <benchmark/benchmark.h>

#include <QImage>

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace studio::bench::x_programs;

// About 10 MB of assembly source in 6502 style, every line different (as open_file_bench.cpp writes it).
std::string window_open_text(std::size_t& lines) {
    std::string text;
    text.reserve(10'500'000);
    lines = 0;
    while (text.size() < 10'000'000) {
        text += fmt::format("label_{:06}  lda #${:02x}      ; load the value for step {}\n", lines, lines % 256, lines);
        ++lines;
    }
    return text;
}

struct WindowOpenHome : FreshHome {
    std::size_t lines = 0;
    fs::path file;
    WindowOpenHome() : FreshHome("open-window") {
        file = project / "main.asm";
        if (!fs::exists(file))
            std::abort(); // the starter project's entry file moved
        std::ofstream(file, std::ios::binary | std::ios::trunc) << window_open_text(lines);
    }
};

// Pixel rows of the window in which the colour changes from one pixel to the next at least this often: rows
// through a line of the file's text (some 55 characters), not through a menu, a panel's names or a border.
constexpr int busy_row_edges = 90;
// A frame shows the text once this many pixel rows are busy: a screenful of the file's lines.
constexpr int text_rows_needed = 200;

// The window's pixels, read from the server; a null image when it cannot be read.
QImage window_image(xcb_connection_t* x, xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
    if (geometry == nullptr)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    auto* reply =
        xcb_get_image_reply(x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (reply == nullptr)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    const auto* data = xcb_get_image_data(reply);
    if (xcb_get_image_data_length(reply) >= width * height * 4)
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), data + static_cast<std::ptrdiff_t>(y) * width * 4,
                        static_cast<std::size_t>(width) * 4);
    std::free(reply);
    return image;
}

int busy_rows(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int edges = 0;
        for (int x = 1; x < image.width(); ++x)
            edges += line[x] != line[x - 1] ? 1 : 0;
        rows += edges >= busy_row_edges ? 1 : 0;
    }
    return rows;
}

// The peak memory (VmHWM) of a process, in KiB; 0 when it cannot be read.
std::size_t window_open_peak_kib(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}

// The pids of a process's children and theirs.
std::vector<std::string> descendants_of(const std::string& pid) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string child;
        while (children >> child) {
            out.push_back(child);
            const auto deeper = descendants_of(child);
            out.insert(out.end(), deeper.begin(), deeper.end());
        }
    }
    return out;
}

// The summed peak memory of a process's children and theirs, in KiB.
std::size_t descendants_peak_kib(const std::string& pid) {
    std::size_t total = 0;
    for (const std::string& child : descendants_of(pid))
        total += window_open_peak_kib(child);
    return total;
}

struct Opened {
    double first_frame_ms = 0;
    double text_ms = 0;
    double peak_mb = 0;
    double children_mb = 0;
};

// The seconds of every complete "frame SECONDS" line in `errors` from `from` on; `from` moves past them.
std::vector<double> frame_moments(const std::string& errors, std::size_t& from) {
    std::vector<double> out;
    while (true) {
        const auto at = errors.find("frame ", from);
        if (at == std::string::npos)
            break;
        const auto end = errors.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = errors.substr(at, end - at);
        from = end + 1;
        const bool starts_line = at == 0 || errors[at - 1] == '\n';
        if (starts_line && line.find("partial") == std::string::npos && line.size() > 6 &&
            std::isdigit(static_cast<unsigned char>(line[6])))
            out.push_back(std::stod(line.substr(6)));
    }
    return out;
}

double seconds_now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::optional<Opened> open_in_studio(const fs::path& program, const WindowOpenHome& home, benchmark::State& state,
                                     int round) {
    const double begin = seconds_now();
    auto started = start({program.string(), home.project.string()}, home.root, true, state,
                         {{"TAMLORE_REPORT_FRAMES", std::string("1")}});
    if (!started)
        return std::nullopt;
    Opened opened;
    opened.first_frame_ms = started->painted_ms;
    const char* dump = std::getenv("TAMLORE_OPEN_WINDOW_DUMP");
    Display& x = display();
    const xcb_window_t window = x.last_mapped();
    std::size_t read_to = 0;
    int frame = 0;
    const auto until = Clock::now() + start_limit;
    bool open = true;
    std::optional<double> shown;
    while (!shown && open && Clock::now() < until) {
        for (const double moment : frame_moments(started->errors, read_to)) {
            const QImage image = window_image(x.connection(), window);
            const int rows = busy_rows(image);
            if (dump != nullptr)
                image.save(
                    QString::fromStdString(fmt::format("{}/round{}-frame{:02}-rows{}.png", dump, round, frame, rows)));
            ++frame;
            if (rows >= text_rows_needed) {
                shown = moment;
                break;
            }
        }
        if (shown)
            break;
        pollfd err{started->child.stderr_pipe().get(), POLLIN, 0};
        if (::poll(&err, 1, 100) > 0 && (err.revents & (POLLIN | POLLHUP)) != 0)
            open = read_available(err.fd, started->errors);
    }
    if (!shown) {
        state.SkipWithError(("the studio never showed the file's text: " + started->errors).c_str());
        started->child.stop(std::chrono::seconds(5));
        return std::nullopt;
    }
    opened.text_ms = (*shown - begin) * 1000;
    const std::string pid = std::to_string(started->child.pid());
    opened.peak_mb = static_cast<double>(window_open_peak_kib(pid)) / 1024;
    opened.children_mb = static_cast<double>(descendants_peak_kib(pid)) / 1024;
    if (const char* maps = std::getenv("TAMLORE_OPEN_WINDOW_SMAPS")) // read, not copied: its size says 0
        std::ofstream(fmt::format("{}/round{}-smaps.txt", maps, round))
            << std::ifstream("/proc/" + pid + "/smaps").rdbuf();
    started->child.stop(std::chrono::seconds(5));
    return opened;
}

struct Ran {
    double wall_ms = 0;
    int status = -1;
};

// A program run to its end with this environment, its output thrown away; its time and status.
Ran run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (auto& arg : args)
        arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);
    std::vector<std::string> environment = env;
    std::vector<char*> env_pointers;
    for (auto& entry : environment)
        env_pointers.push_back(entry.data());
    env_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Ran ran;
    pid_t pid = 0;
    const auto begin = Clock::now();
    const int spawned =
        ::posix_spawn(&pid, arg_pointers.front(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return ran;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return ran;
    ran.wall_ms = milliseconds_since(begin);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// A program's peak memory in MB, from a run of its own under time(1): a process this benchmark started itself
// would count this benchmark's own memory, which it shares until it execs, as its peak.
double peak_of_run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& scratch) {
    const fs::path said = scratch / "peak.txt";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", said.string()};
    timed.insert(timed.end(), argv.begin(), argv.end());
    run_to_end(timed, env);
    std::ifstream in(said);
    double kib = 0;
    in >> kib;
    return kib / 1024;
}

double median_of(std::vector<double> values) {
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

void StudioWindowOpen10MB(benchmark::State& state) {
    static const WindowOpenHome home;
    const std::string check = fmt::format("if line('$') != {} | cquit | endif", home.lines);
    const std::vector<std::string> vim = {"/usr/bin/vim",     "-u", "NONE", "-i", "NONE", "-N", "-n", "-es",
                                          home.file.string(), "-c", check,  "-c", "q"};
    std::vector<double> studio_ms, first_ms, vim_ms, ratios, studio_mb, children_mb, vim_mb, qt_mb, shares, before_ms,
        qt_ms;
    const char* before = std::getenv("TAMLORE_OPEN_WINDOW_BEFORE");
    int round = 0;
    for (auto _ : state) {
        const auto opened = open_in_studio(beside_us("tamlore-corvana"), home, state, round++);
        if (!opened)
            return;
        if (before != nullptr) {
            const auto earlier = open_in_studio(before, home, state, 1000 + round);
            if (!earlier)
                return;
            before_ms.push_back(earlier->text_ms);
        }
        const Ran peer = run_to_end(vim, {"LC_ALL=C", "HOME=" + home.root.string(), "PATH=/usr/bin:/bin"});
        if (peer.status != 0) {
            state.SkipWithError("vim did not open the whole file");
            return;
        }
        const std::vector<std::string> x_env = {"LC_ALL=C", "HOME=" + home.root.string(), "PATH=/usr/bin:/bin",
                                                "DISPLAY=" + display().name(),
                                                "DBUS_SESSION_BUS_ADDRESS=" + session_bus()->line};
        // The smallest Qt window program, exec to its first paint: how soon any window of this toolkit shows.
        auto qt_window = start({beside_us("qt_first_paint").string()}, home.root, true, state);
        if (!qt_window)
            return;
        qt_ms.push_back(qt_window->painted_ms);
        if (!qt_window->child.wait_for(std::chrono::seconds(10)))
            qt_window->child.stop(std::chrono::seconds(5));
        vim_mb.push_back(peak_of_run(vim, {"LC_ALL=C", "HOME=" + home.root.string(), "PATH=/usr/bin:/bin"}, home.root));
        qt_mb.push_back(peak_of_run({beside_us("qt_first_paint").string()}, x_env, home.root));
        state.SetIterationTime(opened->text_ms / 1000);
        studio_ms.push_back(opened->text_ms);
        first_ms.push_back(opened->first_frame_ms);
        vim_ms.push_back(peer.wall_ms);
        ratios.push_back(opened->text_ms / peer.wall_ms);
        studio_mb.push_back(opened->peak_mb);
        children_mb.push_back(opened->children_mb);
        shares.push_back(opened->peak_mb - qt_mb.back());
    }
    const double file_mb = static_cast<double>(fs::file_size(home.file)) / (1024 * 1024);
    state.counters["studio_ms"] = median_of(studio_ms);
    state.counters["first_frame_ms"] = median_of(first_ms);
    state.counters["vim_ms"] = median_of(vim_ms);
    state.counters["ratio_to_vim"] = median_of(studio_ms) / median_of(vim_ms);
    state.counters["median_ratio"] = median_of(ratios);
    state.counters["studio_peak_mb"] = median_of(studio_mb);
    state.counters["children_peak_mb"] = median_of(children_mb);
    state.counters["vim_peak_mb"] = median_of(vim_mb);
    state.counters["qt_peak_mb"] = median_of(qt_mb);
    state.counters["share_mb"] = median_of(shares);
    state.counters["target_share_mb"] = file_mb;
    state.counters["share_to_file"] = median_of(shares) / file_mb;
    state.counters["share_met"] = median_of(shares) <= file_mb ? 1 : 0;
    state.counters["qt_first_paint_ms"] = median_of(qt_ms);
    if (!before_ms.empty())
        state.counters["before_ms"] = median_of(before_ms);
    state.counters["load"] = load_average();
}
BENCHMARK(StudioWindowOpen10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace
