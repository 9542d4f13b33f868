/*
 * Turns build, run and machine messages into calls on build_flow and machine_actions, and decides
 * what is to follow a build. That choice is kept in app.after_build and is set before start_build,
 * which may launch the build within the same call. Diagnostics are handled here as well: stepping
 * to the next one ends in the same message as pressing one.
 */
#include <studio/app/build_and_run/build_flow.hpp>
#include <studio/app/build_and_run/handler.hpp>
#include <studio/app/build_and_run/machine_actions.hpp>

namespace studio::app::build_and_run {

Task Handler::operator()(msg::Build) {
    // A plain build drops any run or image still wanted from an earlier request.
    app.after_build = AfterBuild::Nothing;
    return build_flow::start_build(app);
}

Task Handler::operator()(msg::Run) {
    return build_flow::run_artifact(app);
}

Task Handler::operator()(msg::RunPlanned m) {
    build_flow::run_planned(app, std::move(m));
    return Task::none();
}

Task Handler::operator()(msg::BuildAndRun) {
    // start_build refuses while a build runs, so the follow-up is left alone then; otherwise the
    // running build would take on a run it was not started for.
    if (app.build.status() != build::BuildStatus::Running)
        app.after_build = AfterBuild::Run;
    return build_flow::start_build(app);
}

Task Handler::operator()(msg::BuildDistribution) {
    if (app.image_result || app.build.status() == build::BuildStatus::Running) {
        app.set_notice(notice_attention("a build or distribution image is already in progress"));
        return Task::none();
    }
    auto context = app.build_context();
    if (!context) {
        app.set_notice(std::move(context.error()));
        return Task::none();
    }
    if (!context->target().distribution_settings()) {
        app.set_notice(notice_attention("D64/D81 distributions require a C64 or MEGA65 target"));
        return Task::none();
    }
    app.after_build = AfterBuild::Image;
    return build_flow::start_build(app);
}

Task Handler::operator()(msg::SendAssets) {
    return build_flow::send_assets(app);
}

Task Handler::operator()(msg::AssetsPlanned m) {
    build_flow::assets_planned(app, std::move(m));
    return Task::none();
}

Task Handler::operator()(msg::MachineAction m) {
    return machine_actions::run(app, m.action);
}

Task Handler::operator()(msg::MachineSetupRead m) {
    machine_actions::setup_read(app, std::move(m));
    return Task::none();
}

Task Handler::operator()(msg::NextDiagnostic) {
    std::vector<std::size_t> with_file;
    const auto& diagnostics = app.build.diagnostics();
    for (std::size_t i = 0; i < diagnostics.size(); ++i)
        if (diagnostics[i].file)
            with_file.push_back(i);
    if (with_file.empty())
        return Task::none();
    // The cursor may stem from a longer list, so it is wrapped first: cursor 5 with two entries
    // picks entry 1, and the next press picks entry 0.
    std::size_t index = with_file[app.diagnostic_cursor % with_file.size()];
    app.diagnostic_cursor = (app.diagnostic_cursor + 1) % with_file.size();
    return update(app, msg::DiagnosticPressed{index});
}

Task Handler::operator()(msg::DiagnosticPressed m) {
    const auto& diagnostics = app.build.diagnostics();
    // The list can change between the making of the message and its handling, so the index is
    // checked again here.
    if (m.index >= diagnostics.size() || !diagnostics[m.index].file)
        return Task::none();
    const auto& d = diagnostics[m.index];
    app.editor.open_file_at(d.file->string(), d.line.value_or(1), d.column.value_or(1));
    app.focus = Region::Editor;
    return Task::none();
}

} // namespace studio::app::build_and_run
