// Confirming a prompt: the planning runs as a job, since a planner may ask the keychain for a password.
#include <file_manager/app/run/run_choices.hpp>
#include <file_manager/emulators/readiness.hpp>

#include <run/context/run_request.hpp>
#include <run/context/setup_context.hpp>
#include <run/emulators/amiberry_hdf.hpp>
#include <run/emulators/amiga.hpp>
#include <run/emulators/xmega65.hpp>
#include <run/network/network_plans.hpp>
#include <run/plan.hpp>

#include <fmt/format.h>

namespace file_manager::run_choices {

namespace {

// Each job calls this for itself when it runs, so a plan is made from the set-up as it is then. An
// error comes back as text, which the jobs below put into a failure notice.
std::expected<run::context::SetupContext, std::string> read_context(const RunServices& services) {
    return run::context::SetupContext::read(services.setup_file, services.keychain, std::nullopt, "Machine");
}

// An outcome with one notice and nothing else: no plan to execute, no follow-up prompt and no
// answers to remember, so a failed run leaves the saved choices as they were.
RunOutcome failure_outcome(std::string text) {
    RunOutcome outcome;
    outcome.notices.push_back(Notice{std::move(text), NoticeTone::Failure});
    return outcome;
}

// The answers travel with the plan, so they reach the settings only once planning has succeeded.
RunOutcome handed_over(run::RunPlan plan, std::string label, std::vector<Remember> remember) {
    RunOutcome outcome;
    outcome.execute = HostRun{std::move(plan), std::move(label)};
    outcome.remember = std::move(remember);
    return outcome;
}

// A path such as "/disks/game.prg" gives "/disks". A bare "game.prg" has an empty parent, and "/"
// stands in for it, so the request never carries an empty folder.
std::string parent_or_root(const std::filesystem::path& path) {
    const auto parent = path.parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

// The text kept for a mode: 1 is "mount-and-run" and every other value is "mount". The jobs below
// test for 1 in the same way, so what is remembered matches what was planned.
std::string mount_mode_text(std::uint8_t mode) {
    return mode == 1 ? "mount-and-run" : "mount";
}

// Takes the prompt when it is of the wanted kind (and `ready` accepts it).
template <class Prompt, class Ready> std::optional<Prompt> take(std::optional<RunPrompt>& prompt, Ready ready) {
    // An empty prompt and a prompt of another kind both end up as a null pointer here, so one test
    // turns both away. A refused prompt is left untouched.
    auto* open = prompt ? std::get_if<Prompt>(&*prompt) : nullptr;
    if (open == nullptr || !ready(*open))
        return std::nullopt;
    // The value is moved out before the reset, as the reset destroys what `open` points to.
    // Without the reset the caller would keep a moved-from prompt that still looks open.
    Prompt taken = std::move(*open);
    prompt.reset();
    return taken;
}

// A step that carries a job is not applied by answer_prompt in run_flow.cpp, which only starts the
// job; there the card closes when the result arrives.
ChoiceStep with_job(RunJob job) {
    ChoiceStep step;
    step.close_card = true;
    step.job = std::move(job);
    return step;
}

} // namespace

// Builds the job without running it. All it needs is captured by value, since it is called later,
// when the caller's arguments may be gone.
RunJob run_in(const RunServices& services, std::filesystem::path path, std::string name, Emulator emulator,
              std::string kind) {
    return [services, path = std::move(path), name = std::move(name), emulator, kind = std::move(kind)] {
        auto context = read_context(services);
        if (!context)
            return failure_outcome(fmt::format("Could not run {}: {}", name, context.error()));
        // A missing emulator is found before planning and comes back as a prompt, not as a failure
        // notice, so the user can go from there to the emulator's settings.
        auto ready = emulators::readiness(*context, emulator, services.search_path);
        if (!ready) {
            RunOutcome outcome;
            outcome.prompt = EmulatorMissing{emulator, ready.error()};
            return outcome;
        }
        const run::context::RunRequest request{path.string(),        kind, std::string(emulators::id(emulator)),
                                               parent_or_root(path), "",   std::nullopt};
        auto plan = run::plan(*context, request);
        if (!plan)
            return failure_outcome(
                fmt::format("Could not run {} in {}: {}", name, emulators::label(emulator), plan.error().message()));
        // The empty list means that a direct run has no answers to remember.
        return handed_over(std::move(*plan), fmt::format("{} \u2014 {}", emulators::label(emulator), name), {});
    };
}

// A job is made only if the selected index lies inside the list of configurations. With an empty
// list no index does, so the step comes back empty and the prompt stays open.
ChoiceStep run_floppy(std::optional<RunPrompt>& prompt, const RunServices& services) {
    auto floppy = take<FloppyPrompt>(prompt, [](const FloppyPrompt& p) { return p.selected < p.configs.size(); });
    if (!floppy)
        return {};
    return with_job([services, floppy = std::move(*floppy)] {
        auto context = read_context(services);
        if (!context)
            return failure_outcome(fmt::format("Could not boot {}: {}", floppy.name, context.error()));
        // In range because take checked it, and the job owns its copy of the prompt, so a later
        // selection cannot shift the index.
        const auto& config = floppy.configs[floppy.selected];
        // Every emulator other than FS-UAE is planned as Amiberry.
        auto plan = floppy.emulator == Emulator::FsUae
                        ? run::fsuae::floppy_plan(*context, floppy.path, config, floppy.drive)
                        : run::amiberry::floppy_plan(*context, floppy.path, config, floppy.drive);
        const auto label = emulators::label(floppy.emulator);
        if (!plan)
            return failure_outcome(
                fmt::format("Could not boot {} in {}: {}", floppy.name, label, plan.error().message()));
        // Both answers are saved as text: drive 0 becomes "df0", and the configuration is kept by
        // its path, not its index, which could point elsewhere once the list changes.
        return handed_over(std::move(*plan), fmt::format("{} \u2014 {}", label, floppy.name),
                           {Remember{RunKey::FloppyConfig, config.string()},
                            Remember{RunKey::FloppyDrive, fmt::format("df{}", floppy.drive)}});
    });
}

ChoiceStep run_hdf(std::optional<RunPrompt>& prompt, const RunServices& services) {
    auto hdf = take<HdfPrompt>(prompt, [](const HdfPrompt& p) { return p.selected < p.configs.size(); });
    if (!hdf)
        return {};
    return with_job([services, hdf = std::move(*hdf)] {
        auto context = read_context(services);
        if (!context)
            return failure_outcome(fmt::format("Could not run {}: {}", hdf.name, context.error()));
        const auto& config = hdf.configs[hdf.selected];
        // Mode 1 attaches the image and every other value boots it. The same test picks the
        // remembered word further down, so the two must change together.
        const auto mode = hdf.mode == 1 ? run::amiberry::hdf::Mode::Attach : run::amiberry::hdf::Mode::Boot;
        auto plan = run::amiberry::hdf::hdf_plan(*context, hdf.path, config, mode, services.settings_folder);
        if (!plan)
            return failure_outcome(
                fmt::format("Could not run {} in {}: {}", hdf.name, "Amiberry", plan.error().message()));
        return handed_over(std::move(*plan), fmt::format("Amiberry \u2014 {}", hdf.name),
                           {Remember{RunKey::HdfConfig, config.string()},
                            Remember{RunKey::HdfMode, hdf.mode == 1 ? "attach" : "boot"}});
    });
}

// There is no list to index here, so any open D81 prompt is accepted as it stands.
ChoiceStep run_d81(std::optional<RunPrompt>& prompt, const RunServices& services) {
    auto d81 = take<D81Prompt>(prompt, [](const D81Prompt&) { return true; });
    if (!d81)
        return {};
    return with_job([services, d81 = std::move(*d81)] {
        auto context = read_context(services);
        if (!context)
            return failure_outcome(fmt::format("Could not run {}: {}", d81.name, context.error()));
        const auto autoload = d81.mode == 1 ? run::xmega65::Autoload::Yes : run::xmega65::Autoload::No;
        auto plan = run::xmega65::d81_plan(*context, d81.path, autoload);
        if (!plan)
            return failure_outcome(fmt::format("Could not run {} in Xemu: {}", d81.name, plan.error().message()));
        return handed_over(std::move(*plan), fmt::format("Xemu \u2014 {}", d81.name),
                           {Remember{RunKey::D81Mode, mount_mode_text(d81.mode)}});
    });
}

ChoiceStep run_ultimate_disk(std::optional<RunPrompt>& prompt, const RunServices& services) {
    auto disk = take<UltimateDiskPrompt>(prompt, [](const UltimateDiskPrompt&) { return true; });
    if (!disk)
        return {};
    return with_job([services, disk = std::move(*disk)] {
        auto context = read_context(services);
        if (!context)
            return failure_outcome(fmt::format("Could not mount {}: {}", disk.name, context.error()));
        // Only mode 1 starts the disk after mounting, in step with mount_mode_text, which supplies
        // the remembered word.
        const auto autostart = disk.mode == 1 ? run::c64u::Autostart::Yes : run::c64u::Autostart::No;
        auto plan = run::c64u::disk_plan(*context, disk.path, autostart);
        if (!plan)
            return failure_outcome(fmt::format("Could not mount {}: {}", disk.name, plan.error().message()));
        return handed_over(std::move(*plan), fmt::format("C64 Ultimate \u2014 {}", disk.name),
                           {Remember{RunKey::UltimateDiskMode, mount_mode_text(disk.mode)}});
    });
}

} // namespace file_manager::run_choices
