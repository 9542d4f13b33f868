#pragma once

#include "run/context/run_context.hpp"
#include "run/context/run_request.hpp"
#include "run/run_plan.hpp"

#include "run/plan_error.hpp"
#include <filesystem>
#include <string>

// Xemu's xmega65 for the MEGA65 (destination "xemu-xmega65").
namespace run::xmega65 {

std::expected<std::string, PlanError> setup(const context::RunContext& context);
inline std::expected<std::string, PlanError> resolved_tool_program(const context::RunContext& context) {
    return setup(context);
}
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);

enum class Autoload { No, Yes };
// Starts xmega65 with a D81 image in drive 8, optionally loading its first program.
std::expected<RunPlan, PlanError> d81_plan(const context::RunContext& context, const std::filesystem::path& image,
                                           Autoload autoload);

} // namespace run::xmega65
