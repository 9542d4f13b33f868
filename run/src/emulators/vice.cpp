#include "run/emulators/vice.hpp"

#include "run/program.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run::vice {

namespace {
constexpr auto tool_id = "vice-x64sc";
constexpr auto label = "VICE x64sc";
} // namespace

std::expected<std::string, std::string> setup(const context::RunContext& context) {
    auto configured = context.tool(tool_id, "program");
    if (!configured)
        return std::unexpected(configured.error());
    std::string program;
    if (configured->has_value())
        program = **configured;
    else if (auto from_environment = environment_program("X64SC"))
        program = *from_environment;
    else
        program = "x64sc";
    return existing_program(context, tool_id, label, std::move(program));
}

std::expected<RunPlan, std::string> plan(const context::RunContext& context, const context::RunRequest& request) {
    std::vector<std::string> args;
    if (request.kind == "c64-image")
        args = {"-autostart", request.artifact};
    else if (request.kind == "c64-prg")
        args = {request.artifact};
    else if (request.kind == "c64-crt")
        args = {"-cartcrt", request.artifact};
    else
        return std::unexpected(fmt::format("vice-x64sc runs {}, {} and {} artifacts, not {}", "c64-prg", "c64-image",
                                           "c64-crt", request.kind));
    auto program = setup(context);
    if (!program)
        return std::unexpected(program.error());
    for (auto& arg : args)
        arg = text::lossy(arg);
    return RunPlan{RunPlan::Process{ProcessPlan{*program, std::move(args), request.working_dir, {}}}};
}

} // namespace run::vice
