// The whole file manager over two panes of 100,000 entries each, headless at 1024 × 768: a listing taken in
// by the update, a Down key from its event to the state, an idle host tick, and Down, F5 and Escape from
// the key event to the painted frame of the composed window.

#include "bench_folders.hpp"

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/window_view.hpp>
#include <file_manager/sources/local_provider.hpp>

#include <gui/headless.hpp>

#include <benchmark/benchmark.h>

#include <any>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

namespace {

using namespace file_manager;
using app::App;
using app::Message;
using app::Task;

// The messages a task's background jobs answer with, run here in order.
std::vector<Message> answers_of(const Task& task) {
    std::vector<Message> out;
    for (const auto& action : task.actions()) {
        if (const auto* job = std::get_if<gui::TaskAction::Blocking>(&action.kind)) {
            std::any result = job->job(job->token);
            out.push_back(std::any_cast<Message>(action.mapper ? action.mapper(std::move(result)) : result));
        } else if (const auto* emitted = std::get_if<gui::TaskAction::Emit>(&action.kind)) {
            out.push_back(std::any_cast<Message>(action.mapper ? action.mapper(emitted->message) : emitted->message));
        }
    }
    return out;
}

// Feeds everything a task leads to back through the update until nothing is left.
void settle(App& app, Task task) {
    std::deque<Message> pending;
    for (auto& answer : answers_of(task))
        pending.push_back(std::move(answer));
    while (!pending.empty()) {
        Task next = app.update(std::move(pending.front()));
        pending.pop_front();
        for (auto& answer : answers_of(next))
            pending.push_back(std::move(answer));
    }
}

Location many_location() {
    auto location = LocalProvider::location(bench::many().folder);
    if (!location)
        std::abort();
    return *location;
}

// One file manager for every benchmark of the run: both panes list the folder of 100,000 files.
App& listed_app() {
    static const std::filesystem::path settings = bench::fresh_folder("tamlore-fm-app-bench");
    static std::optional<App> made;
    if (!made) {
        auto built =
            App::build(std::make_shared<ProviderRouter>(), Config{}, std::nullopt, many_location(), many_location(),
                       settings / "config.json", run::setup::SetupFile(settings / "setup.json"));
        made.emplace(std::move(built.app));
        settle(*made, std::move(built.task));
        made->window_size = app::Size{1024, 768};
        made->window_bounds = app::Bounds{0, 0, 1024, 768};
        if (made->left.entries.size() != 100000 || made->right.entries.size() != 100000)
            std::abort();
    }
    return *made;
}

gui::Event key(gui::NamedKey named) {
    gui::keyboard::KeyPressed event;
    event.key = gui::Key::named(named);
    event.modified_key = event.key;
    return gui::Event(gui::keyboard::Event(std::move(event)));
}

// Steps the cursor down, and back up from the end, so every press moves it.
gui::NamedKey next_step(const App& app) {
    const auto& pane = app.pane(app.active);
    return pane.cursor == pane.entries.back().id ? gui::NamedKey::Home : gui::NamedKey::ArrowDown;
}

void AppRefreshed100k(benchmark::State& state) {
    App& app = listed_app();
    for (auto _ : state) {
        state.PauseTiming();
        auto listed = answers_of(app.reload(PaneId::Left));
        if (listed.size() != 1)
            std::abort();
        state.ResumeTiming();
        Task follow = app.update(std::move(listed.front()));
        state.PauseTiming();
        settle(app, std::move(follow));
        state.ResumeTiming();
    }
    if (app.left.entries.size() != 100000)
        state.SkipWithError("the listing was not taken in");
}
BENCHMARK(AppRefreshed100k)->Unit(benchmark::kMillisecond)->Iterations(20);

void AppDownKeyToState100k(benchmark::State& state) {
    App& app = listed_app();
    for (auto _ : state)
        settle(app, app.handle_event(key(next_step(app)), gui::EventStatus::Ignored));
}
BENCHMARK(AppDownKeyToState100k)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void AppIdleHostTick(benchmark::State& state) {
    App& app = listed_app();
    if (app.subscription().recipes().size() != 1) {
        state.SkipWithError("something besides the host tick is subscribed");
        return;
    }
    for (auto _ : state)
        settle(app, app.update(app::msg::HostTick{}));
}
BENCHMARK(AppIdleHostTick)->Unit(benchmark::kMicrosecond);

struct Host {
    App* app = nullptr;
};

// Arg 0: Down; 1: F5, opening the copy question; 2: Escape, closing it.
void AppKeyToPaintedFrame(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App& app = listed_app();
    gui::Application<Host, Message> application;
    application.update = [](Host& host, Message message) -> Task {
        settle(*host.app, host.app->update(std::move(message)));
        return Task::none();
    };
    application.view = [](const Host& host) {
        return chrome::window_view(*host.app, chrome::frame_of(*host.app, gui::Clock::now()));
    };
    gui::Headless<Host, Message> ui(Host{&app}, application, QSize(1024, 768));
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    // Presses a key as the host hands it over, then draws the frame it leads to.
    auto press = [&](gui::NamedKey named) {
        settle(app, app.handle_event(key(named), gui::EventStatus::Ignored));
        ui.run_task(Task::none());
        ui->render_into(image);
    };
    const auto which = state.range(0);
    for (auto _ : state) {
        if (which == 0) {
            press(next_step(app));
        } else {
            state.PauseTiming();
            press(which == 1 ? gui::NamedKey::Escape : gui::NamedKey::F5);
            state.ResumeTiming();
            press(which == 1 ? gui::NamedKey::F5 : gui::NamedKey::Escape);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    if (which > 0) {
        settle(app, app.handle_event(key(gui::NamedKey::Escape), gui::EventStatus::Ignored));
        if (which == 1 && app.notices.size() > 0 && app.notices.back().text.starts_with("Select"))
            state.SkipWithError("F5 found nothing to copy");
    }
    ui.take_messages();
}
BENCHMARK(AppKeyToPaintedFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
