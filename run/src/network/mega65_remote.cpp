/*
 * Resets a MEGA65 into C64 or MEGA65 mode by running the etherload tool and reading what it
 * prints. invocation builds the command from the settings, run executes it and passes the captured
 * output to verdict, and report turns the verdict into the user's message. The tool's exit status
 * alone is not taken as proof: a reset counts as confirmed only when the expected sentence appears
 * in the output.
 */
#include "run/network/mega65_remote.hpp"
#include <core/try.hpp>

#include "run/network/network_plans.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run::mega65_remote {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view machine = "MEGA65";

// One row of texts per mode. The flag goes to the tool, and confirmation must equal the end of a
// line the tool prints, so changing either alters behaviour and not just wording.
struct ModeTexts {
    const char* flag;
    const char* mode_text;
    const char* action;
    const char* confirmation;
};

ModeTexts texts(Mode mode) {
    if (mode == Mode::C64)
        return {"-4", "C64 mode", "Reset → C64 Mode", "Reset to C64 mode"};
    return {"-5", "MEGA65 mode", "Reset → MEGA65 Mode", "Reset to MEGA65 mode"};
}

bool contains(const std::vector<std::string>& lines, std::string_view needle) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

// The second word of the line, words separated by any white space.
std::string_view second_word(std::string_view line) {
    const auto space = " \t\r\n\f\v";
    // start moves to the first word, then to the gap after it, then to the second word. "12:00:01
    // ERRO no link" gives "ERRO", and a line with fewer than two words gives an empty view.
    auto start = line.find_first_not_of(space);
    if (start == std::string_view::npos)
        return {};
    start = line.find_first_of(space, start);
    if (start == std::string_view::npos)
        return {};
    start = line.find_first_not_of(space, start);
    if (start == std::string_view::npos)
        return {};
    const auto end = line.find_first_of(space, start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace

std::expected<std::pair<std::string, std::vector<std::string>>, PlanError>
invocation(const context::RunContext& context, Mode mode) {
    auto program = TAMLORE_TRY(etherload::program(context));
    // An unset address is not an error: the outer result carries a failed lookup, the inner
    // optional an empty setting. Without an address the "-i" pair is left out and only the mode
    // flag is passed.
    auto address = TAMLORE_TRY(etherload::address(context));
    std::vector<std::string> args;
    if (address) {
        args.push_back("-i");
        args.push_back(*address);
    }
    args.push_back(texts(mode).flag);
    return std::pair{std::move(program), std::move(args)};
}

ResetVerdict run(const std::string& program, const std::vector<std::string>& args, Mode mode) {
    return verdict(mode, program, run_bounded(program, args, 60s, machine));
}

// The order of the tests matters. The texts for a machine that was not found or did not answer
// come before the exit status, because they give a more exact verdict whatever the status is.
// Lines logged as errors come before the confirmation, so a run that printed both stays
// unconfirmed.
ResetVerdict verdict(Mode mode, std::string_view program, const std::expected<Captured, std::string>& result) {
    using Kind = ResetVerdict::Kind;
    if (!result)
        return {Kind::Failed, result.error()};
    // Standard error is appended after standard output, so when both have lines, tail quotes the
    // end of standard error.
    auto lines = last_lines(result->standard_output);
    for (auto& line : last_lines(result->standard_error))
        lines.push_back(std::move(line));
    if (contains(lines, "Unable to find a mega65") || contains(lines, "Unable to discover MEGA65"))
        return {Kind::Missing, {}};
    if (contains(lines, "No response from MEGA65"))
        return {Kind::Silent, {}};
    if (!result->status.success())
        return {Kind::Failed, tail(lines, *result, program)};
    std::vector<std::string> errors;
    for (const auto& line : lines) {
        const auto level = second_word(line);
        if (level == "ERRO" || level == "CRIT")
            errors.push_back(line);
    }
    if (!errors.empty())
        return {Kind::Unconfirmed, tail(errors, *result, program)};
    const std::string_view confirmation = texts(mode).confirmation;
    // ends_with is enough because last_lines has trimmed each line, and whatever stands before the
    // sentence, such as a time and a level, does not matter.
    if (std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(confirmation); }))
        return {Kind::Confirmed, {}};
    return {Kind::Unconfirmed, tail(lines, *result, program)};
}

// Quotes the last line, or the last two joined by a dot, with their log prefixes removed. Without
// lines it falls back on failure_text.
std::string tail(const std::vector<std::string>& lines, const Captured& captured, std::string_view program) {
    if (lines.empty())
        return failure_text(captured, program);
    if (lines.size() == 1)
        return words(lines.front());
    return fmt::format("{} · {}", words(lines[lines.size() - 2]), words(lines.back()));
}

// Drops a leading time and level from a log line: "12:00:01 INFO Reset done" becomes "Reset done".
// The second word must be exactly four capital letters, otherwise the line is returned whole.
// Words are split at single spaces here, so a double space before the level also leaves the line
// whole.
std::string words(std::string_view line) {
    const auto first = line.find(' ');
    if (first == std::string_view::npos)
        return std::string(line);
    const auto second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return std::string(line);
    const auto level = line.substr(first + 1, second - first - 1);
    const bool is_level =
        level.size() == 4 && std::all_of(level.begin(), level.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!is_level)
        return std::string(line);
    return std::string(text::trim(line.substr(second + 1)));
}

// Only a confirmed reset is reported as a success; an unconfirmed one is an error even though the
// machine may have reset.
DeployResult report(Mode mode, const ResetVerdict& verdict) {
    using Kind = ResetVerdict::Kind;
    switch (verdict.kind) {
    case Kind::Confirmed:
        if (mode == Mode::Mega65)
            return fmt::format("{} reset into MEGA65 mode — still listening", machine);
        return fmt::format("{} reset into C64 mode — still listening; Reset → MEGA65 Mode brings it back", machine);
    case Kind::Missing:
        return std::unexpected(fmt::format(
            "no {} found: DIP switch 2 ON · SHIFT+£ (LED blinks green/yellow) · firewall: UDP 4510", machine));
    case Kind::Silent:
        return std::unexpected(fmt::format(
            "{} did not answer: armed (SHIFT+£, LED blinks green/yellow)? ETHLOAD.M65 on its SD card?", machine));
    case Kind::Unconfirmed:
        return std::unexpected(fmt::format("{} unconfirmed — etherload said: {}", texts(mode).action, verdict.text));
    case Kind::Failed:
        return std::unexpected(fmt::format("{} failed: {}", texts(mode).action, verdict.text));
    }
    return std::unexpected(std::string());
}

std::string in_flight(Mode mode) {
    return fmt::format("resetting {} into {}…", machine, texts(mode).mode_text);
}

} // namespace run::mega65_remote
