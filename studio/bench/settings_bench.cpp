// The Settings dialog over a whole studio built headless in a temporary home, as the window runs it:
//   - opening it (OpenSettings through the studio's update: the studio's settings file and a shared set-up
//     of 50 machines read, the editor's preferences captured): target under 16 ms;
//   - a frame of the Target page scrolled to both previews, the "Runs: …" command line and the deploy line
//     (update, view, layout and paint of the 1280 × 800 window): target under 8 ms;
//   - a key typed into the target's entry field, through the field, to the next painted frame: target under
//     16 ms.
// No peer draws this dialog; each result carries the target it is held to as the counter target_ms.

#include <core/temp_folder.hpp>
#include <studio/app/construct.hpp>
#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/dialogs/internal.hpp>
#include <studio/app/update.hpp>
#include <studio/project/project.hpp>

#include <run/credentials/memory_keychain.hpp>
#include <run/setup/setup_file.hpp>

#include <gui/headless.hpp>

#include <core/config/paths.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace studio;
using app::Message;
using app::StudioApp;
using app::dialogs::Page;

constexpr int machine_count = 50;
constexpr QSize window_size{1280, 800};

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// HOME points at the bench's home while a Settings benchmark runs, so the studio reads and writes only there.
class HomeOverride {
  public:
    explicit HomeOverride(const fs::path& home) {
        if (const char* old = std::getenv("HOME"))
            old_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeOverride() {
        if (old_)
            ::setenv("HOME", old_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    HomeOverride(const HomeOverride&) = delete;
    HomeOverride& operator=(const HomeOverride&) = delete;

  private:
    std::optional<std::string> old_;
};

// 50 network machines of the three kinds, the first of each kind its default, and the tools a user has set.
std::string fifty_machines() {
    ::run::setup::Setup setup;
    const ::run::setup::Kind kinds[] = {::run::setup::Kind::C64u, ::run::setup::Kind::Mega65,
                                        ::run::setup::Kind::Apollo};
    for (int i = 0; i < machine_count; ++i) {
        const auto kind = kinds[i % 3];
        const auto name = std::string(::run::setup::label(kind)) + " " + std::to_string(i + 1);
        auto id = setup.add_machine(kind, name, "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 2));
        if (!id)
            std::abort();
        if (kind == ::run::setup::Kind::Apollo && !setup.set_drawer(*id, "Work:Games/" + std::to_string(i)))
            std::abort();
    }
    setup.set_tool("acme", "program", "/usr/bin/acme");
    setup.set_tool("vice-x64sc", "program", "/usr/bin/x64sc");
    setup.set_tool("fs-uae", "program", "/usr/bin/fs-uae");
    return setup.to_json();
}

// The bench's home, made once: the shared set-up with 50 machines, the studio's settings file (the update
// check off, so no thread goes to the network) and the C64 ACME starter project.
struct BenchHome {
    fs::path root;
    fs::path project;

    BenchHome() {
        const auto scratch = core::temp::new_folder("tamlore-settings-bench-");
        if (!scratch)
            std::abort();
        root = *scratch;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        HomeOverride home(root);
        write(::run::setup::SetupFile::standard().path(), fifty_machines());
        write(core::config::config_path("tamlore-corvana"), "{\"check_for_updates\": false}\n");
        auto row = std::ranges::find(project::templates, "c64-acme", &project::ProjectTemplate::id);
        if (row == project::templates.end())
            std::abort();
        auto made = project::Project::create_in(root / "Tamlore Corvana" / "bench", "bench", *row, false);
        if (!made)
            std::abort();
        project = made->root;
    }
    ~BenchHome() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

BenchHome& bench_home() {
    static BenchHome home;
    return home;
}

// The studio's own executable beside this one serves the editor's reads, as it does for the studio.
std::string read_helper() {
    std::error_code error;
    const auto self = fs::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "tamlore-corvana").string();
}

bool helper_present() {
    return fs::exists(read_helper());
}

// The studio as it starts with the project open, its editor settled on the project's entry file.
std::unique_ptr<StudioApp> studio_with_project(benchmark::State& state) {
    auto& home = bench_home();
    app::StartOptions options;
    options.paths = app::standard_paths();
    options.paths.helper_executable = read_helper();
    options.project_argument = home.project.string();
    options.keychain = std::make_shared<::run::credentials::MemoryKeychain>();
    std::ostringstream errors;
    auto studio = app::construct(std::move(options), errors);
    if (!studio->has_project()) {
        state.SkipWithError("the project did not open");
        return studio;
    }
    studio->window_width = static_cast<float>(window_size.width());
    studio->window_height = static_cast<float>(window_size.height());
    if (helper_present()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (studio->editor.io_pending() || studio->io->busy()) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("the editor did not settle");
                break;
            }
            app::update(*studio, app::msg::Tick{});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        state.SetLabel("no tamlore-corvana beside the bench: the editor shows no file");
    }
    return studio;
}

void hold_to(benchmark::State& state, double target_ms) {
    state.counters["target_ms"] = target_ms;
}

// The window's state: the studio stays where it was built.
struct Window {
    StudioApp* studio = nullptr;
};

gui::Application<Window, Message> window_application() {
    gui::Application<Window, Message> program;
    program.update = [](Window& w, Message m) { return app::update(*w.studio, std::move(m)); };
    program.view = [](const Window& w) { return app::view(*w.studio); };
    // What no widget takes reaches the studio's key handling, as in the window.
    program.subscription = [](const Window& w) { return app::subscription(*w.studio); };
    return program;
}

// Settings opens as the window opens it: its files are read off the window's thread, then the dialog is made
// from what was read.
bool open_settings(gui::Headless<Window, Message>& ui, StudioApp& studio,
                   app::dialogs::Page page = app::msg::remembered_settings_page) {
    ui.run_task(app::Task::done(Message(app::msg::OpenSettings{page})));
    return ui->wait_until([&] { return studio.dialogs.settings.has_value(); }, std::chrono::seconds(30));
}

void SettingsOpen(benchmark::State& state) {
    HomeOverride home(bench_home().root);
    auto studio = studio_with_project(state);
    gui::Headless<Window, Message> ui(Window{studio.get()}, window_application(), window_size);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        open_settings(ui, *studio);
        const auto stop = std::chrono::steady_clock::now();
        if (!studio->dialogs.settings || studio->dialogs.settings->setup.machines().size() != machine_count) {
            state.SkipWithError("Settings did not open over the 50 machines");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        // Closed outside the timed part, so each iteration opens a fresh dialog.
        studio->dialogs.settings.reset();
    }
    hold_to(state, 16);
    state.counters["machines"] = machine_count;
}
BENCHMARK(SettingsOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The Target page of the C64 ACME target with both preview lines on it: the deploy line shows for a run
// target of the Amiga family, so the form's run target is the Apollo, whose machine list holds a third of the
// 50 machines.
bool open_target_page_with_both_previews(gui::Headless<Window, Message>& ui, StudioApp& studio,
                                         benchmark::State& state) {
    if (!open_settings(ui, studio, Page::Target)) {
        state.SkipWithError("Settings did not open");
        return false;
    }
    ui.run_task(app::Task::done(app::dialogs::wrap(app::dialogs::TargetRunChanged{"apollo"})));
    if (!studio.dialogs.settings || !studio.dialogs.settings->form) {
        state.SkipWithError("the Target page has no form");
        return false;
    }
    const auto previews = app::dialogs::target_previews(studio);
    if (!previews.command || !previews.command->starts_with("Runs: ")) {
        state.SkipWithError("the command preview failed");
        return false;
    }
    if (!previews.deploy || !previews.deploy->starts_with("Runs on Amiga: ")) {
        state.SkipWithError("the deploy preview failed");
        return false;
    }
    return true;
}

void SettingsTargetPageFrame(benchmark::State& state) {
    HomeOverride home(bench_home().root);
    auto studio = studio_with_project(state);
    if (!studio->has_project())
        return;
    gui::Headless<Window, Message> ui(Window{studio.get()}, window_application(), window_size);
    if (!open_target_page_with_both_previews(ui, *studio, state))
        return;
    QImage image(window_size, QImage::Format_ARGB32_Premultiplied);
    // The page scrolled to its end, where the preview lines are.
    ui->render_into(image);
    ui->scroll(QPointF(720, 360), gui::ScrollDelta{gui::ScrollDelta::Unit::Pixels, 0, -10'000});
    const Message select = app::dialogs::wrap(app::dialogs::SettingsPageSelected{Page::Target});
    for (auto _ : state) {
        // The page's rail entry pressed again: one update, then the view, layout and paint it causes.
        ui.run_task(app::Task::done(select));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    ui.take_messages();
    hold_to(state, 8);
}
BENCHMARK(SettingsTargetPageFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void SettingsKeystrokeToFrame(benchmark::State& state) {
    HomeOverride home(bench_home().root);
    auto studio = studio_with_project(state);
    if (!studio->has_project())
        return;
    gui::Headless<Window, Message> ui(Window{studio.get()}, window_application(), window_size);
    if (!open_target_page_with_both_previews(ui, *studio, state))
        return;
    QImage image(window_size, QImage::Format_ARGB32_Premultiplied);
    // Tab twice: the target's name, then its entry field takes the keys.
    for (int i = 0; i < 2; ++i) {
        ui->render_into(image);
        ui->press_key(gui::Key::named(gui::NamedKey::Tab));
    }
    ui->render_into(image);
    const std::string entry = studio->dialogs.settings->form->entry;
    ui->type_text("x");
    if (studio->dialogs.settings->form->entry != entry + "x") {
        state.SkipWithError("the entry field did not take the key");
        return;
    }
    ui->press_key(gui::Key::named(gui::NamedKey::Backspace));
    bool typed = false;
    for (auto _ : state) {
        // A character typed, then taken back: every iteration is one key into the field and the painted frame.
        if (typed)
            ui->press_key(gui::Key::named(gui::NamedKey::Backspace));
        else
            ui->type_text("x");
        typed = !typed;
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (studio->dialogs.settings->form->entry != (typed ? entry + "x" : entry))
        state.SkipWithError("the entry field lost a key");
    ui.take_messages();
    hold_to(state, 16);
}
BENCHMARK(SettingsKeystrokeToFrame)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace
