#pragma once

#include "run/context/run_context.hpp"
#include "run/context/run_request.hpp"
#include "run/run_plan.hpp"

#include "run/plan_error.hpp"
#include <string>

// VICE's x64sc for the Commodore 64 (destination "vice-x64sc").
namespace run::vice {

std::expected<std::string, PlanError> setup(const context::RunContext& context);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);

} // namespace run::vice
