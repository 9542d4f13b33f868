/*
 * Plans runs in Xemu's xmega65, either loading a program file directly or attaching a D81 disk
 * image. Both ways resolve the emulator through setup, but plan rejects a wrong artifact kind
 * before that, while d81_plan looks at the image afterwards.
 */
#include "run/emulators/xmega65.hpp"
#include <core/try.hpp>

#include "run/program.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run::xmega65 {

std::expected<std::string, PlanError> setup(const context::RunContext& context) {
    return checked_program(context, {"xemu-xmega65", "XMEGA65", "xmega65", true}, "Xemu xmega65");
}

std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    if (request.kind != "mega65-prg")
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("xemu-xmega65 runs {} artifacts, not {}", "mega65-prg", request.kind));
    auto program = TAMLORE_TRY(setup(context));
    return RunPlan{
        RunPlan::Process{ProcessPlan{program, {"-prg", text::lossy(request.artifact)}, request.working_dir, {}}}};
}

std::expected<RunPlan, PlanError> d81_plan(const context::RunContext& context, const std::filesystem::path& image,
                                           Autoload autoload) {
    auto program = TAMLORE_TRY(setup(context));
    // Tested separately because, depending on the standard library, making an empty path absolute
    // can yield the current directory instead of an error.
    if (image.empty())
        return plan_failure(
            PlanError::Kind::BadArtifact,
            fmt::format("the D81 image {}: cannot make an empty path absolute", text::lossy_path(image)));
    std::error_code error;
    // The process starts in the image's own folder, so a relative "disks/a.d81" would be looked up
    // as "disks/disks/a.d81". Whether the image exists is not checked.
    const auto absolute = std::filesystem::absolute(image, error);
    if (error)
        return plan_failure(PlanError::Kind::BadArtifact,
                            fmt::format("the D81 image {}: {}", text::lossy_path(image), error.message()));
    std::vector<std::string> args{"-8", text::lossy_path(absolute)};
    if (autoload == Autoload::Yes)
        args.push_back("-autoload");
    const auto folder = absolute.parent_path();
    return RunPlan{RunPlan::Process{ProcessPlan{program, std::move(args), folder.empty() ? "/" : folder.string(), {}}}};
}

} // namespace run::xmega65
