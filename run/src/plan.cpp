/*
 * Hands a run request to the planner of its destination and returns that planner's plan or error.
 * The destination ids are compared exactly, and one that matches none gives UnknownDestination.
 */
#include "run/plan.hpp"

#include "run/emulators/amiga.hpp"
#include "run/emulators/vice.hpp"
#include "run/emulators/xmega65.hpp"
#include "run/network/network_plans.hpp"

#include <fmt/format.h>

namespace run {

std::expected<RunPlan, PlanError> plan(const context::RunContext& caller, const context::RunRequest& request) {
    // The planners see the settings through this wrapper, which adds the request's machine to the
    // caller's context. It lives only for this call, so a plan must not keep a reference to it.
    const context::RequestContext context(caller, request.machine);
    const auto& destination = request.destination;
    if (destination == "vice-x64sc")
        return vice::plan(context, request);
    if (destination == "xemu-xmega65")
        return xmega65::plan(context, request);
    if (destination == "fs-uae")
        return fsuae::deploy_plan(context, request);
    if (destination == "winuae")
        return winuae::plan(context, request);
    if (destination == "amiberry")
        return amiberry::plan(context, request);
    if (destination == "c64-ultimate")
        return c64u::plan(context, request);
    if (destination == "mega65-etherload")
        return etherload::plan(context, request);
    if (destination == "apollo")
        return apollo::plan(context, request);
    return plan_failure(PlanError::Kind::UnknownDestination, fmt::format("unknown run destination: {}", destination));
}

} // namespace run
