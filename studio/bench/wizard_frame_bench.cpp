// The Set Up Machine wizard drawn frame by frame, headless at 1024 × 768 over the studio with the C64 ACME
// starter project open. Discovery answers with the C64's five tool rows (Java and ACME found, KickAssembler,
// petcat and VICE missing, so their download buttons show); the Languages stage draws four of them, Java
// under KickAssembler.
//   - a frame: Tab moves the keyboard focus to the next button, then the studio's update, view, layout and
//     paint: target under 8 ms;
//   - input to paint: a click on Continue (and back on Back) changes the stage, then the next frame is
//     painted: target under 16 ms.
// The budget is the counter target_ms.

#include <studio/app/construct.hpp>
#include <studio/app/update.hpp>
#include <studio/app/wizard/flow.hpp>

#include "starter_home.hpp"
#include "studio_frames.hpp"

#include <gui/headless.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace studio;
namespace wm = app::wizard_flow::message;

bench::StarterHome& wizard_home() {
    static bench::StarterHome home("wizard");
    return home;
}

discovery::Discovered found(std::string_view adapter, std::string_view field, std::string version, fs::path path) {
    return {discovery::probe_for(adapter, field), discovery::finding::Ok{std::move(version), std::move(path)}};
}

discovery::Discovered missing(std::string_view adapter, std::string_view field) {
    return {discovery::probe_for(adapter, field), discovery::finding::Missing{}};
}

// The studio settled over the project with the wizard open on the C64's Languages stage; empty when any of it
// did not happen.
std::unique_ptr<app::StudioApp> studio_with_wizard(benchmark::State& state) {
    auto& home = wizard_home();
    std::ostringstream errors;
    auto studio = app::construct(home.start_options(), errors);
    app::StudioApp& s = *studio;
    s.window_width = 1024;
    s.window_height = 768;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((s.editor.io_pending() || s.io->busy()) && std::chrono::steady_clock::now() < deadline) {
        bench::send(s, app::msg::Tick{});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto& services = s.setup_wizard.services;
    services.discover = [](const discovery::Configured&) {
        return std::vector<discovery::Discovered>{
            found("kickassembler", "java", "21.0.2", "/usr/lib/jvm/java-21/bin/java"),
            missing("kickassembler", "jar"),
            found("acme", "program", "0.97", "/usr/bin/acme"),
            missing("petcat", "program"),
            missing("vice-x64sc", "program"),
        };
    };
    services.refresh = [] { return std::optional<std::string>("Using the built-in tool list."); };
    services.no_compiler = [](const std::string&) { return std::optional<std::string>(); };
    bench::send(s, app::wizard_flow::wrap(wm::OpenWizard{"c64"}));
    const auto& w = s.setup_wizard.wizard;
    if (!w || !w->plan || w->plan->rows.size() != 5 || w->stage != wizard::Stage::Languages) {
        state.SkipWithError("the wizard did not open on the C64's five tool rows");
        return nullptr;
    }
    return studio;
}

void WizardFrame(benchmark::State& state) {
    auto studio = studio_with_wizard(state);
    if (!studio)
        return;
    gui::Headless<bench::Held, app::Message> ui(bench::Held{std::move(studio)}, bench::window_program(), {1024, 768});
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    ui->render_into(image);
    // The key reaches the wizard, which moves the focus.
    ui->press_key(gui::Key::named(gui::NamedKey::Tab));
    if (ui.take_messages().empty()) {
        state.SkipWithError("Tab did not reach the wizard");
        return;
    }
    ui->render_into(image);
    for (auto _ : state) {
        ui->press_key(gui::Key::named(gui::NamedKey::Tab));
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ui.take_messages();
    }
    if (ui.state().app->setup_wizard.wizard->stage != wizard::Stage::Languages)
        state.SkipWithError("Tab left the Languages stage");
    state.counters["tool_rows"] = static_cast<double>(ui.state().app->setup_wizard.wizard->plan->rows.size());
    state.counters["target_ms"] = 8;
}
BENCHMARK(WizardFrame)->Unit(benchmark::kMillisecond);

void WizardStageClickToPaint(benchmark::State& state) {
    auto studio = studio_with_wizard(state);
    if (!studio)
        return;
    gui::Headless<bench::Held, app::Message> ui(bench::Held{std::move(studio)}, bench::window_program(), {1024, 768});
    QImage image(1024, 768, QImage::Format_ARGB32_Premultiplied);
    const auto& w = *ui.state().app->setup_wizard.wizard;
    ui->render_into(image);
    const auto forward = ui->bounds_of(gui::Id("wizard-continue"));
    ui->click(forward ? forward->center() : QPointF());
    ui->render_into(image);
    const auto back = ui->bounds_of(gui::Id("wizard-back"));
    ui->click(back ? back->center() : QPointF());
    ui->render_into(image);
    if (!forward || !back || w.stage != wizard::Stage::Languages) {
        state.SkipWithError("Continue and Back did not walk the stages");
        return;
    }
    bool on_languages = true;
    for (auto _ : state) {
        ui->click(on_languages ? forward->center() : back->center());
        ui->render_into(image);
        benchmark::DoNotOptimize(image.constBits());
        ui.take_messages();
        on_languages = !on_languages;
    }
    if (w.stage != (on_languages ? wizard::Stage::Languages : wizard::Stage::Emulators))
        state.SkipWithError("a click did not change the stage");
    state.counters["target_ms"] = 16;
}
BENCHMARK(WizardStageClickToPaint)->Unit(benchmark::kMillisecond);

} // namespace
