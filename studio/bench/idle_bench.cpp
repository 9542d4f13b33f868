// The studio left alone beside gvim: both started on one Xvfb server in the same run, each in a fresh home with
// the C64 ACME starter project, the studio over the project (its entry file open in the editor) and gvim over
// the same entry file; with the argument 1, the studio's File Manager tab is opened first (Window ▸ File
// Manager, pressed with xdotool as a user presses the keys). Both are left to settle for 10 s, then watched together
// for 60 s, so both see the same load. Counters:
//   - cpu_percent and gvim_cpu_percent: processor time over the minute (utime + stime of /proc/<pid>/stat, all
//     threads) as a share of one core; ratio_to_gvim is their ratio, target_ratio the target (2);
//   - thread_cpu_us and gvim_thread_cpu_us: the same minute from /proc/<pid>/task/*/schedstat in microseconds
//     (nanosecond accounting, where /proc/<pid>/stat counts in clock ticks of 10 ms), and their ratio
//     thread_ratio_to_gvim: the finer measure when either program spends only a few ticks in the minute;
//   - wakes_per_s and gvim_wakes_per_s: how often each main thread went to sleep and woke, from its context
//     switches;
//   - load: the machine's one-minute load average at the end of the watch.
// The iteration's time is the studio's processor time over the minute.

#include "x_programs.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace studio::bench::x_programs;

// The main thread's voluntary and involuntary context switches.
std::optional<long> context_switches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    std::string line;
    long total = 0;
    int found = 0;
    while (std::getline(in, line))
        for (const std::string_view key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"})
            if (line.starts_with(key)) {
                total += std::stol(line.substr(key.size()));
                ++found;
            }
    if (found != 2)
        return std::nullopt;
    return total;
}

// Nanoseconds on a processor per thread, by thread id.
std::map<std::string, long long> thread_times(pid_t pid) {
    std::map<std::string, long long> times;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        long long on_cpu = 0;
        if (in >> on_cpu)
            times[task.path().filename().string()] = on_cpu;
    }
    return times;
}

// Processor time of the threads that lived through the whole watch, and of those that began during it.
long long thread_time_between(const std::map<std::string, long long>& before,
                              const std::map<std::string, long long>& after) {
    long long total = 0;
    for (const auto& [thread, time] : after) {
        const auto earlier = before.find(thread);
        total += time - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

struct Sample {
    long ticks = 0;
    long switches = 0;
    std::map<std::string, long long> threads;
};

std::optional<Sample> sample(pid_t pid) {
    const auto ticks = cpu_ticks(pid);
    const auto switches = context_switches(pid);
    if (!ticks || !switches)
        return std::nullopt;
    return Sample{*ticks, *switches, thread_times(pid)};
}

// Waits while draining both programs' standard error, so a full pipe never stops either.
void leave_alone(std::vector<Started*> programs, std::chrono::seconds length) {
    const auto until = Clock::now() + length;
    std::vector<bool> open(programs.size(), true);
    while (Clock::now() < until) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < programs.size(); ++i)
            if (open[i]) {
                fds.push_back({programs[i]->child.stderr_pipe().get(), POLLIN, 0});
                owners.push_back(i);
            }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (fds.empty()) {
            ::usleep(static_cast<useconds_t>(std::max<long long>(0, left.count())) * 1000);
            continue;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            continue;
        for (std::size_t k = 0; k < fds.size(); ++k)
            if ((fds[k].revents & (POLLIN | POLLHUP)) != 0)
                open[owners[k]] = read_available(fds[k].fd, programs[owners[k]]->errors);
    }
}

// Window ▸ File Manager by the menu bar's keys in the studio's window: F10, Right to the ninth title, Down to its
// first row, Enter.
bool open_file_manager_tab(pid_t studio) {
    const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(studio)});
    if (!found || found->empty())
        return false;
    const std::string window = found->substr(0, found->find('\n'));
    std::vector<std::string> keys{"windowfocus", "--sync", window, "key", "--delay", "60", "F10"};
    for (int i = 0; i < 8; ++i)
        keys.emplace_back("Right");
    keys.insert(keys.end(), {"Down", "Return"});
    return xdotool(keys).has_value();
}

void IdleBesideGvim(benchmark::State& state) {
    constexpr auto settle = std::chrono::seconds(10);
    constexpr auto watch = std::chrono::seconds(60);
    for (auto _ : state) {
        FreshHome home("idle");
        const fs::path entry = home.project / "main.asm";
        if (!fs::exists(entry)) {
            state.SkipWithError("the starter project has no main.asm");
            return;
        }
        auto studio = start({beside_us("tamlore-corvana").string(), home.project.string()}, home.root, true, state);
        if (!studio)
            return;
        if (state.range(0) == 1 && !open_file_manager_tab(studio->child.pid())) {
            state.SkipWithError("the File Manager tab could not be opened with xdotool");
            return;
        }
        // -f: gvim stays the process we started instead of forking into the background.
        auto gvim = start({"/usr/bin/gvim", "-f", entry.string()}, home.root, false, state);
        if (!gvim)
            return;
        leave_alone({&*studio, &*gvim}, settle);
        const auto studio_before = sample(studio->child.pid());
        const auto gvim_before = sample(gvim->child.pid());
        const auto begin = Clock::now();
        leave_alone({&*studio, &*gvim}, watch);
        const auto studio_after = sample(studio->child.pid());
        const auto gvim_after = sample(gvim->child.pid());
        const double watched = std::chrono::duration<double>(Clock::now() - begin).count();
        if (!studio_before || !studio_after || !gvim_before || !gvim_after) {
            state.SkipWithError("the studio or gvim ended while idle");
            return;
        }
        const double studio_cpu = seconds_of(studio_after->ticks - studio_before->ticks);
        const double gvim_cpu = seconds_of(gvim_after->ticks - gvim_before->ticks);
        state.SetIterationTime(studio_cpu);
        state.counters["cpu_percent"] = 100 * studio_cpu / watched;
        state.counters["gvim_cpu_percent"] = 100 * gvim_cpu / watched;
        // gvim may spend less than one clock tick in the minute: the ratio then counts it as one.
        state.counters["ratio_to_gvim"] = static_cast<double>(studio_after->ticks - studio_before->ticks) /
                                          static_cast<double>(std::max(1L, gvim_after->ticks - gvim_before->ticks));
        const double studio_threads =
            static_cast<double>(thread_time_between(studio_before->threads, studio_after->threads));
        const double gvim_threads = static_cast<double>(thread_time_between(gvim_before->threads, gvim_after->threads));
        state.counters["thread_cpu_us"] = studio_threads / 1000;
        state.counters["gvim_thread_cpu_us"] = gvim_threads / 1000;
        state.counters["thread_ratio_to_gvim"] = gvim_threads > 0 ? studio_threads / gvim_threads : 0;
        state.counters["wakes_per_s"] = static_cast<double>(studio_after->switches - studio_before->switches) / watched;
        state.counters["gvim_wakes_per_s"] =
            static_cast<double>(gvim_after->switches - gvim_before->switches) / watched;
        state.counters["load"] = load_average();
        state.counters["watched_s"] = watched;
        studio->child.stop(std::chrono::seconds(5));
        gvim->child.stop(std::chrono::seconds(5));
    }
    state.counters["target_ratio"] = 2;
}
BENCHMARK(IdleBesideGvim)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
