/*
 * Plans a run of a C64 artifact in VICE's x64sc. The artifact kind decides the form of the
 * arguments, and after that the program is looked up and checked.
 */
#include "run/emulators/vice.hpp"
#include <core/try.hpp>

#include "run/program.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run::vice {

std::expected<std::string, PlanError> setup(const context::RunContext& context) {
    return checked_program(context, {"vice-x64sc", "X64SC", "x64sc", false}, "VICE x64sc");
}

std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    std::vector<std::string> args;
    // Disk images and cartridges need an option in front of the path, while a program file is
    // passed bare. Choosing first means an unsupported kind is reported even when VICE is not set
    // up.
    if (request.kind == "c64-image")
        args = {"-autostart", request.artifact};
    else if (request.kind == "c64-prg")
        args = {request.artifact};
    else if (request.kind == "c64-crt")
        args = {"-cartcrt", request.artifact};
    else
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("vice-x64sc runs {}, {} and {} artifacts, not {}", "c64-prg", "c64-image",
                                        "c64-crt", request.kind));
    auto program = TAMLORE_TRY(setup(context));
    // Runs over the option strings as well as the artifact path.
    for (auto& arg : args)
        arg = text::lossy(arg);
    return RunPlan{RunPlan::Process{ProcessPlan{program, std::move(args), request.working_dir, {}}}};
}

} // namespace run::vice
