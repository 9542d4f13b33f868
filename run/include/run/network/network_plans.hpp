#pragma once

#include "run/context/run_context.hpp"
#include "run/context/run_request.hpp"
#include "run/run_plan.hpp"

#include <transfer/apollo/apollo.hpp>

#include "run/plan_error.hpp"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The C64 Ultimate on the network (destination "c64-ultimate").
namespace run::c64u {
// What the user reads when no C64 Ultimate is set up to reach.
inline constexpr std::string_view no_host = "no C64 Ultimate host configured — add a default C64 Ultimate in the "
                                            "Settings ▸ Machine machine list, e.g. c64u.local";

std::expected<std::optional<std::string>, PlanError> host(const context::RunContext& context);
std::expected<std::optional<std::string>, PlanError> password(const context::RunContext& context);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);
enum class Autostart { No, Yes };
// Mounts a D64, D71 or D81 image on drive A, optionally starting its first program.
std::expected<RunPlan, PlanError> disk_plan(const context::RunContext& context, const std::filesystem::path& image,
                                            Autostart autostart);
} // namespace run::c64u

// A MEGA65 on the network through the etherload tool (destination "mega65-etherload").
namespace run::etherload {
std::expected<std::string, PlanError> program(const context::RunContext& context);
std::expected<std::optional<std::string>, PlanError> address(const context::RunContext& context);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);
} // namespace run::etherload

// An Apollo on the network through its file server (destination "apollo").
namespace run::apollo {
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);
// The volume an Amiga path names: the non-empty text before its first colon.
using transfer::apollo::volume_of;
} // namespace run::apollo
