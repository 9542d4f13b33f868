/*
 * Works out what the open target form would run while its edits are still unsaved: the toolchain's
 * command line and the line that starts the program on the Amiga. The form is drafted onto its
 * target from the manifest, the draft goes into a build context, and the adapter plans from that.
 * A failure before the context exists fills both previews with the same text, while a later one
 * affects only its own line.
 */
#include <studio/app/dialogs/internal.hpp>
#include <studio/app/settings/dialog/setting_store.hpp>
#include <studio/app/settings/machine/machine_settings.hpp>
#include <studio/build/toolchain.hpp>

#include <run/deploy_command.hpp>

#include <core/debug_text.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

namespace studio::app::dialogs {

namespace {

// The build context the form would build with, or the first refusal: the shared set-up is the dialog's copy,
// which the Machine page's saves keep, with the unsaved tool drafts on top. The view reads no file.
std::expected<std::pair<const build::ToolchainAdapter*, build::BuildContext>, build::PlanError>
preview_context(const StudioApp& app) {
    if (!app.has_project())
        return std::unexpected("no project is open");
    // Both dereferences rely on target_previews having returned already when no dialog or form is
    // open.
    const auto& modal = *app.dialogs.settings;
    const auto& form = *modal.form;
    // The form keeps the old name until a rename is committed, so the lookup still succeeds while
    // a new name is being typed.
    const auto* base = app.project->manifest.find_target(form.name);
    if (base == nullptr)
        return std::unexpected("the target no longer exists");
    const auto* adapter = build::toolchain(form.toolchain);
    if (adapter == nullptr)
        return std::unexpected(fmt::format("no toolchain adapter registered for {:?}", form.toolchain));
    auto drafted = form.draft_target(*base);
    if (!drafted)
        return std::unexpected(build::PlanError(std::move(drafted.error().sentence)));
    return std::pair{adapter, build::BuildContext(app.project->root, std::move(*drafted), app.keychain,
                                                  machine_settings::preview_setup(modal))};
}

} // namespace

Previews target_previews(const StudioApp& app) {
    Previews out;
    if (!app.dialogs.settings || !app.dialogs.settings->form) {
        out.command = std::unexpected("no project is open");
        out.deploy = out.command;
        return out;
    }
    auto context = preview_context(app);
    if (!context) {
        out.command = std::unexpected(context.error());
        out.deploy = out.command;
        return out;
    }
    const auto& [adapter, ctx] = *context;
    if (auto plan = adapter->plan(ctx); plan) {
        std::string line = shell_word(plan->program);
        for (const auto& arg : plan->args)
            line += " " + shell_word(arg);
        out.command = "Runs: " + line;
    } else {
        out.command = std::unexpected(std::move(plan.error()));
    }
    std::optional<std::filesystem::path> runnable;
    // The first artifact with a non-empty kind is taken and the rest are ignored, so the adapter's
    // order decides which one is deployed.
    for (const auto& artifact : adapter->artifacts(ctx))
        if (!artifact.kind.empty()) {
            runnable = artifact.path;
            break;
        }
    if (!runnable) {
        out.deploy = std::unexpected("the toolchain publishes no runnable artifact");
        return out;
    }
    // Built from the artifact's path and the run arguments, not from the plan, so this line can be
    // shown even when the command preview holds a refusal.
    auto line = ::run::deploy_command(core::path_text(*runnable), app.dialogs.settings->form->run_arguments);
    if (!line)
        out.deploy = std::unexpected(line.error().message());
    else
        out.deploy = fmt::format("Runs on Amiga: {}  ·  {} / {} bytes", *line, line->size(), ::run::marker_limit);
    return out;
}

} // namespace studio::app::dialogs
