#include "run/plan.hpp"

#include "run/emulators/amiga.hpp"
#include "run/emulators/vice.hpp"
#include "run/emulators/xmega65.hpp"

#include <fmt/format.h>

namespace run {

std::expected<RunPlan, std::string> plan(const context::RunContext& caller, const context::RunRequest& request) {
  const context::RequestContext context(caller, request.machine);
  const auto& destination = request.destination;
  if (destination == "vice-x64sc") return vice::plan(context, request);
  if (destination == "xemu-xmega65") return xmega65::plan(context, request);
  if (destination == "fs-uae") return fsuae::deploy_plan(context, request);
  if (destination == "winuae") return winuae::plan(context, request);
  if (destination == "amiberry") return amiberry::plan(context, request);
  if (destination == "c64-ultimate" || destination == "mega65-etherload" || destination == "apollo")
    // The network machine planners belong to the deploy clients, which this build does not have yet.
    return std::unexpected(fmt::format("running on {} is not available in this build", destination));
  return std::unexpected(fmt::format("unknown run destination: {}", destination));
}

} // namespace run
