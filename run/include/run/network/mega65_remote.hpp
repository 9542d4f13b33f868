#pragma once

#include "run/context/run_context.hpp"
#include "run/plan_error.hpp"
#include "run/service/run_bounded.hpp"
#include "run/service/run_service.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Resetting a MEGA65 on the network through the etherload tool, judged from the tool's output.
namespace run::mega65_remote {

enum class Mode { C64 = 0, Mega65 = 1 };

struct ResetVerdict {
    enum class Kind { Confirmed, Missing, Silent, Unconfirmed, Failed };
    Kind kind = Kind::Failed;
    std::string text; // Unconfirmed, Failed
    bool operator==(const ResetVerdict&) const = default;
};

// The etherload program and its arguments: "-i" and the address when one is set, then the mode's flag.
std::expected<std::pair<std::string, std::vector<std::string>>, PlanError>
invocation(const context::RunContext& context, Mode mode);

// Runs the tool for at most 60 s and judges it; blocking, so never on the interface thread.
ResetVerdict run(const std::string& program, const std::vector<std::string>& args, Mode mode);

ResetVerdict verdict(Mode mode, std::string_view program, const std::expected<Captured, std::string>& result);
std::string tail(const std::vector<std::string>& lines, const Captured& captured, std::string_view program);
// A tool log line without its time stamp and level word.
std::string words(std::string_view line);

DeployResult report(Mode mode, const ResetVerdict& verdict);
std::string in_flight(Mode mode);

} // namespace run::mega65_remote
