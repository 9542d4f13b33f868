// The whole workbench drawn frame by frame, headless at 1024 × 768: a key in the focused Explorer moves its
// selection, then the studio's view is built, laid out and painted. The project is the C64 ACME starter with
// 5,000 (then 50,000) files beside its own, so the Explorer shows that many rows; its entry file gives acme
// 1,000 warnings, so the Build tab lists 1,000 diagnostics over acme's output; and 2,000 of the files are
// untracked in the project's git repository, so the Source Control tab lists 2,000 entries. Each case runs
// with the dock on its Build tab and on its Source Control tab. The frame budget is the counter target_ms.
// The toolkit's own list of as many rows (gui_bench's BM_FrameScrolling) is the anchor to run beside it.
// SidebarKeyToFrame times one key in the focused Explorer to the next painted frame (budget 16 ms).

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>

#include "starter_home.hpp"
#include "studio_frames.hpp"
#include <studio/project/project.hpp>

#include <gui/headless.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace studio;
using app::Message;
using app::StudioApp;
using bench::Held;
using bench::send;
using bench::window_program;

constexpr int diagnostics = 1000;
constexpr int untracked = 2000;

void run_or_abort(const fs::path& folder, const std::string& command) {
    if (std::system(fmt::format("cd '{}' && {} >/dev/null 2>&1", folder.string(), command).c_str()) != 0)
        std::abort();
}

void touch(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    ::close(fd);
}

// A temporary home with the project: `files` empty files beside the template's own, the last 2,000 of them
// untracked, and an entry file that assembles with 1,000 warnings.
struct BenchHome : bench::StarterHome {
    explicit BenchHome(int files) : StarterHome("frame") {
        std::string source = "* = $0801\n!byte $0c,$08,$0a,$00,$9e,$32,$30,$36,$34,$00,$00,$00\n* = $0810\n";
        for (int i = 0; i < diagnostics; ++i)
            source += fmt::format("!warn \"check {} of the table\"\n", i);
        source += "    rts\n";
        std::ofstream(project / "main.asm") << source;
        const int tracked = files - untracked;
        for (int i = 0; i < tracked; ++i)
            touch(project / fmt::format("part{:05}.asm", i));
        run_or_abort(project, "git init -q -b main . && git add -A && git -c user.email=bench@example.invalid "
                              "-c user.name=bench commit -qm base");
        for (int i = tracked; i < files; ++i)
            touch(project / fmt::format("part{:05}.asm", i));
    }
};

BenchHome& home_with(int files) {
    static std::map<int, std::unique_ptr<BenchHome>> homes;
    auto& home = homes[files];
    if (!home)
        home = std::make_unique<BenchHome>(files);
    return *home;
}

bool tick_until(StudioApp& studio, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        send(studio, app::msg::Tick{});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The studio settled over the project: the Explorer listed, the build done with its diagnostics, git's
// status read, the sidebar focused and the dock open on `tab`. Empty when any of it did not happen.
std::unique_ptr<StudioApp> settled_studio(const BenchHome& home, int files, app::BottomTab tab,
                                          benchmark::State& state) {
    std::ostringstream errors;
    auto studio = app::construct(home.start_options(), errors);
    StudioApp& s = *studio;
    s.window_width = 1024;
    s.window_height = 768;
    if (!tick_until(s, [&] { return !s.editor.io_pending() && !s.io->busy(); })) {
        state.SkipWithError("the editor did not settle");
        return nullptr;
    }
    send(s, app::msg::Build{});
    if (!tick_until(s,
                    [&] {
                        return !s.pending_build && s.build.status() != build::BuildStatus::Running &&
                               s.build.status() != build::BuildStatus::Idle;
                    }) ||
        s.build.diagnostics().size() != diagnostics) {
        state.SkipWithError("the build did not give its warnings");
        return nullptr;
    }
    send(s, app::msg::DockTabSelected{app::BottomTab::SourceControl});
    if (!tick_until(s, [&] { return !s.git.busy() && s.git.has_read(); }) || s.git.entries().size() < untracked) {
        state.SkipWithError("git's status was not read");
        return nullptr;
    }
    send(s, app::msg::DockTabSelected{tab});
    s.output_visible = true;
    s.terminal_visible = true;
    s.sidebar_visible = true;
    s.sidebar_panel = app::SidebarPanel::Explorer;
    if (!tick_until(
            s, [&] { return s.sidebar.explorer && s.sidebar.explorer->tree.rows().size() > std::size_t(files); })) {
        state.SkipWithError("the Explorer was not listed");
        return nullptr;
    }
    send(s, app::msg::FocusRegion{app::Region::Sidebar});
    return studio;
}

void WorkbenchFrame(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const auto tab = static_cast<app::BottomTab>(state.range(1));
    BenchHome& home = home_with(files);
    auto studio = settled_studio(home, files, tab, state);
    if (!studio)
        return;
    const std::size_t explorer_rows = studio->sidebar.explorer->tree.rows().size();
    const std::size_t diagnostic_rows = studio->build.diagnostics().size();
    const std::size_t status_rows = studio->git.entries().size();

    gui::Headless<Held, Message> ui(Held{std::move(studio)}, window_program(), {1024, 768});
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    // The key reaches the tree: the selection moves down one row.
    const auto& tree = ui.state().app->sidebar.explorer->tree;
    const std::size_t before = tree.selected();
    ui->press_key(gui::Key::named(gui::NamedKey::ArrowDown));
    if (tree.selected() != before + 1) {
        state.SkipWithError("the key did not move the Explorer's selection");
        return;
    }
    ui->press_key(gui::Key::named(gui::NamedKey::ArrowUp));
    ui->render_into(image);
    int frame = 0;
    for (auto _ : state) {
        // Down the list for a while, then back up, so the selection stays near the rows in view.
        const bool down = frame++ % 40 < 20;
        ui->press_key(gui::Key::named(down ? gui::NamedKey::ArrowDown : gui::NamedKey::ArrowUp));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    ui.take_messages();
    state.counters["explorer_rows"] = static_cast<double>(explorer_rows);
    state.counters["diagnostics"] = static_cast<double>(diagnostic_rows);
    state.counters["status_entries"] = static_cast<double>(status_rows);
    state.counters["target_ms"] = 8;
}
BENCHMARK(WorkbenchFrame)
    ->ArgNames({"files", "tab"})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

// One key in the focused Explorer to the next painted frame: Down (then, further on, Up) goes through the
// headless window as a real key event, the studio's update moves the selection, and the next frame is built,
// laid out and painted. Every key must move the selection by one row. The time of each key is kept, and the
// median of them is the counter median_ms.
void SidebarKeyToFrame(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    BenchHome& home = home_with(files);
    auto studio = settled_studio(home, files, app::BottomTab::Build, state);
    if (!studio)
        return;
    const std::size_t explorer_rows = studio->sidebar.explorer->tree.rows().size();

    gui::Headless<Held, Message> ui(Held{std::move(studio)}, window_program(), {1024, 768});
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    const auto& tree = ui.state().app->sidebar.explorer->tree;
    std::vector<double> times;
    int key = 0;
    for (auto _ : state) {
        // Down the list for a while, then back up, so the selection stays near the rows in view.
        const bool down = key++ % 40 < 20;
        const std::size_t before = tree.selected();
        const auto start = std::chrono::steady_clock::now();
        ui->press_key(gui::Key::named(down ? gui::NamedKey::ArrowDown : gui::NamedKey::ArrowUp));
        ui->render_into(image);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
        benchmark::DoNotOptimize(image.constBits());
        if (tree.selected() != (down ? before + 1 : before - 1)) {
            state.SkipWithError("the key did not move the Explorer's selection by one row");
            break;
        }
    }
    ui.take_messages();
    if (!times.empty()) {
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        state.counters["median_ms"] = *middle;
    }
    state.counters["explorer_rows"] = static_cast<double>(explorer_rows);
    state.counters["target_ms"] = 16;
}
BENCHMARK(SidebarKeyToFrame)->ArgName("files")->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
