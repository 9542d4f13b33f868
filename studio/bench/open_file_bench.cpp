// Opening a 10 MB file as a whole process, beside `vim -u NONE` opening the same file, both started as
// processes in the same run and timed from their start to their exit once the file's text is in place:
//   - the studio: this benchmark program started again (OpenFileChild below, alone), which builds the
//     studio headless over a home whose project's entry file is the 10 MB file, runs its loop until the
//     editor holds the whole text, checks the line count and exits;
//   - vim: `vim -u NONE -i NONE -N -n -es FILE`, which checks the line count and quits.
// Neither paints a frame. The counter peak_rss_mb is each process's own peak memory; children_peak_mb is
// the summed peak of the studio's own children when it was ready (its read helper and its shell). The studio's side
// also pays for this benchmark program's own start (its library reads the processor's description), which vim does not.

#include "starter_home.hpp"

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace studio;
using Clock = std::chrono::steady_clock;

constexpr const char* child_home_variable = "TAMLORE_OPEN_BENCH_HOME";
constexpr const char* child_project_variable = "TAMLORE_OPEN_BENCH_PROJECT";
constexpr const char* child_lines_variable = "TAMLORE_OPEN_BENCH_LINES";

// About 10 MB of assembly source in 6502 style, every line different.
std::string ten_megabytes(std::size_t& lines) {
    std::string text;
    text.reserve(10'500'000);
    lines = 0;
    while (text.size() < 10'000'000) {
        text += fmt::format("label_{:06}  lda #${:02x}      ; load the value for step {}\n", lines, lines % 256, lines);
        ++lines;
    }
    return text;
}

// The peak memory (VmHWM) of a process, in KiB; 0 when it cannot be read.
std::size_t peak_kib(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}

// The summed peak memory of this process's children (the studio's read helper, its shell), in KiB.
std::size_t children_peak_kib() {
    std::size_t total = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        while (children >> pid)
            total += peak_kib(pid);
    }
    return total;
}

// The starter project with the 10 MB file as its entry file, made once per run.
struct OpenHome : bench::StarterHome {
    std::size_t lines = 0;
    fs::path file;
    OpenHome() : StarterHome("open") {
        file = project / "main.asm";
        if (!fs::exists(file))
            std::abort(); // the starter project's entry file moved
        std::ofstream(file, std::ios::binary | std::ios::trunc) << ten_megabytes(lines);
    }
};

OpenHome& home() {
    static OpenHome instance;
    return instance;
}

// The studio's side exits with this status once it has checked the whole text: a program that ran
// nothing (no benchmark matched its filter) exits with 0.
constexpr int child_opened_whole = 42;
// The line in which it tells its children's summed peak memory, in KiB.
constexpr std::string_view children_line = "children peak KiB ";

struct Finished {
    double wall_ms = 0;
    double peak_rss_mb = 0;
    int status = -1;
    double children_peak_mb = 0;
};

// Starts `argv` with `extra` added to this environment and waits for it, its output thrown away and its
// errors written to `errors`.
Finished run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                     const fs::path& errors = "/dev/null") {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> env_pointers;
    for (auto& entry : environment)
        env_pointers.push_back(entry.data());
    env_pointers.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_pointers;
    for (auto& arg : args)
        arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Finished finished;
    pid_t pid = 0;
    const auto begin = Clock::now();
    const int spawned =
        ::posix_spawnp(&pid, arg_pointers.front(), &actions, nullptr, arg_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return finished;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return finished;
    finished.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    finished.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

void report(benchmark::State& state, const std::vector<Finished>& runs) {
    double peak = 0;
    double children = 0;
    for (const auto& run : runs) {
        peak = std::max(peak, run.peak_rss_mb);
        children = std::max(children, run.children_peak_mb);
    }
    state.counters["peak_rss_mb"] = peak;
    state.counters["children_peak_mb"] = children;
}

void StudioOpen10MB(benchmark::State& state) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    (void)home();
    std::vector<Finished> runs;
    for (auto _ : state) {
        Finished run =
            run_process({self, "--benchmark_filter=^OpenFileChild"},
                        {fmt::format("{}={}", child_home_variable, home().root.string()),
                         fmt::format("{}={}", child_project_variable, home().project.string()),
                         fmt::format("{}={}", child_lines_variable, home().lines), "QT_QPA_PLATFORM=offscreen"},
                        home().root / "child-errors.txt");
        std::ifstream said(home().root / "child-errors.txt");
        const std::string errors((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
        if (run.status != child_opened_whole) {
            // 2: the text did not arrive within the limit; 3: it arrived with another line count.
            state.SkipWithError(
                fmt::format("the studio did not open the whole file (status {}): {}", run.status, errors).c_str());
            break;
        }
        if (const auto at = errors.find(children_line); at != std::string::npos)
            run.children_peak_mb = std::stod(errors.substr(at + children_line.size())) / 1024.0;
        state.SetIterationTime(run.wall_ms / 1000);
        runs.push_back(run);
    }
    report(state, runs);
}
BENCHMARK(StudioOpen10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

void VimOpen10MB(benchmark::State& state) {
    (void)home();
    // vim's buffer has one line per line feed; a short count quits with an error status.
    const std::string check = fmt::format("if line('$') != {} | cquit | endif", home().lines);
    std::vector<Finished> runs;
    for (auto _ : state) {
        const Finished run = run_process(
            {"vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es", home().file.string(), "-c", check, "-c", "q"},
            {"LC_ALL=C"});
        if (run.status != 0) {
            state.SkipWithError("vim did not open the whole file");
            break;
        }
        state.SetIterationTime(run.wall_ms / 1000);
        runs.push_back(run);
    }
    report(state, runs);
}
BENCHMARK(VimOpen10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

// The studio's side, run only as the process StudioOpen10MB starts: builds the studio over the given home,
// runs its loop until the editor holds the entry file's whole text, checks it and exits at once.
const bool child_registered = [] {
    const char* root = std::getenv(child_home_variable);
    const char* project = std::getenv(child_project_variable);
    const char* lines = std::getenv(child_lines_variable);
    if (root == nullptr || project == nullptr || lines == nullptr)
        return false;
    benchmark::RegisterBenchmark("OpenFileChild", [root = std::string(root), project = std::string(project),
                                                   lines = std::stoul(lines)](benchmark::State& state) {
        for (auto _ : state) {
        }
        app::StartOptions options;
        std::error_code error;
        const auto self = fs::read_symlink("/proc/self/exe", error);
        options.paths = {fs::path(root) / "settings.json", fs::path(root) / "setup.json",
                         (self.parent_path() / "tamlore-corvana").string(), fs::path(root) / "editor.json"};
        options.project_argument = project;
        options.keychain = std::make_shared<::run::credentials::MemoryKeychain>();
        std::ostringstream errors;
        auto studio = app::construct(std::move(options), errors);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        // The entry file's own document, not the empty one the editor starts with.
        const fs::path entry = fs::path(project) / "main.asm";
        const auto loaded = [&] {
            const auto& document = studio->editor.active_document();
            return document.path && fs::path(*document.path).filename() == entry.filename() && document.is_loaded() &&
                   document.text() != nullptr;
        };
        while (!loaded() && Clock::now() < deadline) {
            app::update(*studio, app::msg::Tick{});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!loaded())
            std::_Exit(2);
        // The editor's lines: one more than the line feeds, the empty line after the last one.
        const auto* text = studio->editor.active_document().text();
        if (text->buffer().len_lines() != lines + 1) {
            std::fprintf(stderr, "%zu lines where %zu were expected\n", text->buffer().len_lines(), lines + 1);
            std::_Exit(3);
        }
        std::fprintf(stderr, "\n%.*s%zu\n", static_cast<int>(children_line.size()), children_line.data(),
                     children_peak_kib());
        std::_Exit(child_opened_whole);
    })->Iterations(1);
    return true;
}();

} // namespace
