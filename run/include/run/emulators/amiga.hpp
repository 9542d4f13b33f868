/*
 * Turns a context's answers into run plans for three Amiga emulators, with shared helpers that
 * read configuration text and numbers. The emulators are told apart by namespace, not by objects:
 * program, required and setup have the same signatures in each. Every one of these calls is handed
 * the RunContext to ask, and failures come back as a PlanError.
 */
#pragma once

#include "run/context/run_context.hpp"
#include "run/context/run_request.hpp"
#include "run/run_plan.hpp"

#include <cstdint>
#include "run/plan_error.hpp"
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace run {

// What an Amiga emulator's set-up check found: its program, configuration file and deploy folder.
struct EmulatorSetup {
    std::string program;
    std::string config;
    std::string deploy_dir;
    // Compares the three texts byte for byte, so two spellings of the same path count as
    // different.
    bool operator==(const EmulatorSetup&) const = default;
};

// With Exact, "Key = 1" does not answer for "key"; with IgnoreAscii it does. As the first match
// wins, ignoring case can also pick an earlier line.
enum class KeyCase { Exact, IgnoreAscii };

// The value of the first "key = value" line whose key matches; trimmed.
std::optional<std::string> config_value(std::string_view text, std::string_view key, KeyCase key_case = KeyCase::Exact);

// "+"-optional unsigned decimal number without overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

} // namespace run

// FS-UAE (destination "fs-uae"). Its deploy plan is made by run::plan.
namespace run::fsuae {
std::expected<std::string, PlanError> program(const context::RunContext& context);
// A context may answer "not set", but this result has no empty state, so callers get a text or an
// error.
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label);
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context);
std::expected<std::string, PlanError> resolved_tool_program(const context::RunContext& context);
std::expected<RunPlan, PlanError> deploy_plan(const context::RunContext& context, const context::RunRequest& request);
std::expected<RunPlan, PlanError> floppy_plan(const context::RunContext& context, const std::filesystem::path& image,
                                              const std::filesystem::path& config, std::uint8_t drive);
} // namespace run::fsuae

// WinUAE (destination "winuae").
namespace run::winuae {
std::expected<std::string, PlanError> program(const context::RunContext& context);
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label);
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);
} // namespace run::winuae

// Amiberry (destination "amiberry").
namespace run::amiberry {
std::expected<std::string, PlanError> program(const context::RunContext& context);
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label);
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context);
std::expected<std::string, PlanError> resolved_tool_program(const context::RunContext& context);
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request);
// No request is passed, so a chosen machine can reach this plan only through the context. The
// drive has eight bits: a caller's 256 would arrive as 0.
std::expected<RunPlan, PlanError> floppy_plan(const context::RunContext& context, const std::filesystem::path& image,
                                              const std::filesystem::path& config, std::uint8_t drive);
} // namespace run::amiberry
