#pragma once

#include "run/run_plan.hpp"
#include "run/service/run_service.hpp"

#include <transfer/apollo/apollo.hpp>
#include <transfer/limits.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace run {

// The limits of every deploy request to a C64 Ultimate and of the Apollo connection.
inline constexpr transfer::Limits deploy_limits{};

// Sends an artifact's bytes to the network machine the plan named; blocking, it runs on the deploy thread.
// This is the Deployer the studio and the file manager give their RunService.
DeployResult deploy(const DeployDevice& device, const std::string& bytes, const std::string& label);

// A payload on a volume the Apollo does not have would freeze its server behind a system requester.
std::expected<void, std::string> refuse_unknown_volume(std::string_view label, std::string_view volume,
                                                       const std::vector<std::string>& names);

// The payload first, then the marker that makes the Amiga run it; the byte count stored for the payload.
std::expected<std::uint64_t, std::string> send_payload_then_marker(std::string_view payload_path,
                                                                   std::string_view bytes, std::string_view marker_path,
                                                                   std::string_view marker_bytes,
                                                                   std::string_view label,
                                                                   transfer::apollo::Connection& connection);

} // namespace run
