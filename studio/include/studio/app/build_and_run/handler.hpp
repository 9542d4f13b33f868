#pragma once

// What the build, run and machine messages do, and the diagnostics the build left.

#include <studio/app/update.hpp>

namespace studio::app::build_and_run {

struct Handler {
    StudioApp& app;

    Task operator()(msg::Build);
    Task operator()(msg::Run);
    Task operator()(msg::RunPlanned m);
    Task operator()(msg::BuildAndRun);
    Task operator()(msg::BuildDistribution);
    Task operator()(msg::SendAssets);
    Task operator()(msg::AssetsPlanned m);
    Task operator()(msg::MachineAction m);
    Task operator()(msg::MachineSetupRead m);
    Task operator()(msg::NextDiagnostic);
    Task operator()(msg::DiagnosticPressed m);
};

} // namespace studio::app::build_and_run
