// Copying a sample into the projects folder, and opening it as the project (with the chosen emulator's target).

#include "steps.hpp"

#include <studio/app/projects/project_ops.hpp>
#include <studio/project/project.hpp>

#include <core/overloaded.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

namespace studio::app::wizard_flow {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> projects_setting(const StudioApp& app) {
    if (!app.projects_dir)
        return std::nullopt;
    return app.projects_dir->string();
}

std::optional<fs::path> remembered(const Wizard& w, std::string_view sample) {
    // Gives the first path stored under the id; an empty answer means the wizard has no copy on
    // record.
    for (const auto& [id, path] : w.copies)
        if (id == sample)
            return path;
    return std::nullopt;
}

// The sample's folder once it is copied when needed; with an emulator chosen, the project's target that runs
// on it becomes the default, and its project file is saved.
wizard::WizardResult<fs::path> ready_sample(const samples::Sample& sample, const fs::path& projects,
                                            const std::optional<fs::path>& previous,
                                            const std::optional<std::string>& emulator) {
    auto outcome = samples::copy_once(sample, projects, previous);
    fs::path folder;
    // Copied and Already both yield a folder; the std::get below relies on Failed being the one
    // remaining alternative.
    if (auto* c = std::get_if<samples::copy::Copied>(&outcome))
        folder = c->path;
    else if (auto* a = std::get_if<samples::copy::Already>(&outcome))
        folder = a->path;
    else
        return std::unexpected(
            wizard::WizardError{wizard::WizardError::Kind::Sample, std::get<samples::copy::Failed>(outcome).sentence});
    if (!emulator)
        return folder;
    auto project = project::Project::open(folder);
    // A project that does not open is not an error here: the copy stands and its folder is still
    // returned.
    if (!project)
        return folder;
    for (const auto& target : project->manifest.targets)
        if (target.run_target == *emulator && project->manifest.default_target != target.name) {
            // Taken before the change, because save_or_restore() is handed the earlier manifest.
            auto previous_manifest = project->manifest;
            if (project->manifest.set_default_target(target.name))
                if (auto saved = project->save_or_restore(std::move(previous_manifest)); !saved)
                    return std::unexpected(
                        wizard::WizardError{wizard::WizardError::Kind::Sample, std::string(saved.error())});
            // The loop must end here: the manifest it walks may just have been changed and passed
            // through a save that can put the earlier one back.
            break;
        }
    return folder;
}

} // namespace

// Copies the sample into the projects folder in a job; `SampleCopied` says how it went.
Task copy_sample(StudioApp& app, const std::string& id) {
    auto& w = app.setup_wizard.wizard;
    // The outcome is told through the wizard's note, so without a wizard nothing is copied.
    if (!w)
        return Task::none();
    const auto* sample = samples::sample(id);
    if (sample == nullptr) {
        w->copy_note = Note{fmt::format("Could not copy {}: no sample called {} ships with this build", id, id),
                            build::Tone::Failure};
        return Task::none();
    }
    // The projects folder and the remembered path are worked out now and given to the job as
    // values, so it reads neither the app nor the wizard while it runs. The sample is carried as a
    // pointer and must outlive the job.
    return gui::blocking(
        [sample, id, projects = samples::projects_dir(projects_setting(app)), previous = remembered(*w, id)] {
            return message::SampleCopied{id, samples::copy_once(*sample, projects, previous)};
        },
        [](message::SampleCopied copied) { return wrap(std::move(copied)); });
}

void sample_copied(StudioApp& app, message::SampleCopied& m) {
    auto& w = app.setup_wizard.wizard;
    // The wizard may have closed while the copy ran; the copy stays, but there is nowhere to note
    // it.
    if (!w)
        return;
    const std::string& id = m.sample;
    std::visit(core::Overloaded{
                   [&](samples::copy::Copied& c) {
                       w->copy_note = Note{fmt::format("Copied to {}", c.path.string()), build::Tone::Good};
                       // Remembered so that the next copy or opening of this sample passes the
                       // path to copy_once() as the previous copy.
                       w->remember_copy(id, c.path);
                   },
                   [&](samples::copy::Already& a) {
                       w->copy_note =
                           Note{fmt::format("Already in your projects folder: {}", a.path.string()), build::Tone::Good};
                   },
                   [&](samples::copy::Failed& f) {
                       w->copy_note = Note{fmt::format("Could not copy {}: {}", id, f.sentence), build::Tone::Failure};
                   }},
               m.outcome);
}

// Copies the sample when needed and opens it (a job readies it, `SampleReady` opens it); from the wizard it
// also picks the chosen emulator's target and closes the wizard with what is still to set up.
Task open_sample(StudioApp& app, const std::string& id) {
    // Asked before any copying, so a refused switch leaves no new folder behind.
    if (auto refusal = project_ops::switch_refusal(app)) {
        app.set_notice(notice_attention(std::move(*refusal)));
        return Task::none();
    }
    const auto* sample = samples::sample(id);
    if (sample == nullptr) {
        app.set_notice(notice_failure(fmt::format("no sample called {} ships with this build", id)));
        return Task::none();
    }
    auto& w = app.setup_wizard.wizard;
    // Opening also works without a wizard; then there is no remembered copy and no emulator, and
    // the project's default target is left alone.
    std::optional<fs::path> previous = w ? remembered(*w, id) : std::nullopt;
    std::optional<std::string> emulator;
    // A chosen emulator counts only if its finding is usable; otherwise the project keeps its
    // default target.
    if (w)
        if (const auto* chosen = w->chosen_emulator(); chosen && discovery::usable(chosen->finding))
            emulator = chosen->need.adapter;
    return gui::blocking(
        [sample, id, projects = samples::projects_dir(projects_setting(app)), previous, emulator] {
            return message::SampleReady{id, with_sentence(ready_sample(*sample, projects, previous, emulator))};
        },
        [](message::SampleReady ready) { return wrap(std::move(ready)); });
}

Task sample_ready(StudioApp& app, message::SampleReady& m) {
    // On failure the wizard stays open, and nothing is applied or switched.
    if (!m.folder) {
        app.set_notice(notice_failure(std::move(m.folder.error())));
        return Task::none();
    }
    const fs::path folder = *m.folder;
    // Must run before the wizard is closed below: it reads the plan's suggestions from it and
    // would give no task afterwards. Passing false holds back the notice that counts the written
    // paths; failures still raise one.
    Task applying = apply_wizard(app, false);
    Task switched = Task::batch({std::move(applying), project_ops::switch_project(app, folder)});
    if (app.setup_wizard.wizard) {
        // Copied out first, since replace_wizard() discards the wizard that holds it.
        auto queue = app.setup_wizard.wizard->queue;
        // An install still running moves to the studio's own slot here, so its end is still
        // reported.
        replace_wizard(app, std::nullopt);
        std::vector<std::string> labels;
        for (const auto& machine : queue)
            labels.push_back(wizard::machine_name(machine));
        app.set_notice(notice_good(queue.empty()
                                       ? fmt::format("copied to {}", folder.string())
                                       : fmt::format("copied to {} — still to set up: {} (File ▸ Set Up Machines…)",
                                                     folder.string(), fmt::join(labels, ", "))));
    }
    return switched;
}

} // namespace studio::app::wizard_flow
