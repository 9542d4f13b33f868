#pragma once

#include "run/plan_error.hpp"
#include <optional>
#include <string>
#include <string_view>

namespace run {

// The longest command line the Amiga-side deploy daemon accepts, without its line feed.
inline constexpr std::size_t marker_limit = 118;

// The command line the Amiga-side deploy daemon runs for the artifact, or why the Amiga cannot run it.
std::expected<std::string, PlanError> deploy_command(std::string_view artifact, std::string_view run_arguments);

// The deploy marker's bytes: the command and one line feed.
std::expected<std::string, PlanError> marker_contents(std::string_view command);

// The last component of a path text, as a path library would name it; none for "/", "", "." or a path ending
// in "..".
std::optional<std::string> file_name_of(std::string_view path);

} // namespace run
