#pragma once

#include <studio/build/toolchain.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// Command-line templates: words split the way a shell splits quotes (no escapes, no shell), placeholders in
// braces filled in by the toolchain adapter or the three built-ins.
namespace studio::build::command {

struct Command {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const Command&) const = default;
};

// The words of a template before any placeholder is filled in.
std::expected<std::vector<std::string>, PlanError> split_words(std::string_view line);

std::expected<std::vector<std::string>, PlanError> resolve(const ToolchainAdapter& adapter, const BuildContext& context,
                                                           std::string_view name);

std::expected<Command, PlanError> expand(const ToolchainAdapter& adapter, const BuildContext& context,
                                         std::string_view line);

} // namespace studio::build::command
