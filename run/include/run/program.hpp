#pragma once

#include "run/context/run_context.hpp"

#include "run/plan_error.hpp"
#include <optional>
#include <string>
#include <string_view>

namespace run {

// The program text unchanged, unless it holds a "/" and names no existing regular file.
std::expected<std::string, PlanError> existing_program(const context::RunContext& context, std::string_view tool_id,
                                                       std::string_view label, std::string program);

// The emulator's program after all of its set-up checks.
std::expected<std::string, PlanError> emulator_setup(const context::RunContext& context, std::string_view id);

// The environment variable's value when it is set, valid UTF-8 and not empty.
std::optional<std::string> environment_program(const char* variable);

// Where an emulator's program comes from, first to last: its "program" setting, an environment
// variable, its command name.
struct ProgramSource {
    std::string_view tool_id;
    const char* environment;
    const char* default_command;
    bool trimmed; // the setting is trimmed of white space, and a blank one counts as unset
};

// The program of the first source that names one.
std::expected<std::string, PlanError> configured_program(const context::RunContext& context,
                                                         const ProgramSource& source);

// The configured program after `existing_program`'s check: the set-up of an emulator with one program.
std::expected<std::string, PlanError> checked_program(const context::RunContext& context, const ProgramSource& source,
                                                      std::string_view label);

} // namespace run
