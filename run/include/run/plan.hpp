#pragma once

#include "run/context/run_context.hpp"
#include "run/context/run_request.hpp"
#include "run/run_plan.hpp"

#include "run/plan_error.hpp"
#include <string>

namespace run {

// Turns a request into a plan with the planner of its destination; does nothing but read.
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);

} // namespace run
