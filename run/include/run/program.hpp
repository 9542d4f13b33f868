#pragma once

#include "run/context/run_context.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace run {

// The program text unchanged, unless it holds a "/" and names no existing regular file.
std::expected<std::string, std::string> existing_program(const context::RunContext& context, std::string_view tool_id,
                                                         std::string_view label, std::string program);

// The emulator's program after all of its set-up checks.
std::expected<std::string, std::string> emulator_setup(const context::RunContext& context, std::string_view id);

// The environment variable's value when it is set, valid UTF-8 and not empty.
std::optional<std::string> environment_program(const char* variable);

} // namespace run
