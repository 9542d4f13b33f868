/*
 * Runs an external program to its end within a time limit and makes its output presentable.
 * run_bounded returns an error only when the program could not be started or ran out of time; a
 * program that failed by itself still gives a Captured, and the caller must look at its status.
 * last_lines and failure_text then turn the output into a short explanation.
 */
#include "run/service/run_bounded.hpp"

#include "run/io.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run {

std::expected<Captured, std::string> run_bounded(const std::string& program, const std::vector<std::string>& args,
                                                 std::chrono::milliseconds limit, std::string_view label) {
    core::process::Command command;
    command.program = program;
    command.args = args;
    command.own_process_group = true;
    command.timeout = limit;
    auto output = core::process::run(command);
    if (!output)
        return std::unexpected(fmt::format("{}: failed to start {}: {}", label, program,
                                           io::error_text({output.error().code, std::generic_category()})));
    // The limit is shown in whole seconds, rounded down: 1500 ms would read as 1s.
    if (output->timed_out)
        return std::unexpected(
            fmt::format("{}: {} did not finish within {}s — is the machine on, on the network, and armed?", label,
                        program, std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    return Captured{text::lossy(output->out), text::lossy(output->err), output->status};
}

// Returns all the lines that are not blank, trimmed and in order: "a\n\nb\n" gives "a" and "b". A
// last line without a line break is kept, and empty text gives an empty list.
std::vector<std::string> last_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = text.find('\n', at);
        const auto line =
            text::trim(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// Prefers standard error and turns to standard output only when the former has no lines, quoting
// at most the last two. A silent program is described by its signal or exit code, with -1 where
// there is no code.
std::string failure_text(const Captured& captured, std::string_view program) {
    const auto summary = [](const std::vector<std::string>& lines) {
        if (lines.size() == 1)
            return lines.front();
        return fmt::format("{} · {}", lines[lines.size() - 2], lines.back());
    };
    if (const auto lines = last_lines(captured.standard_error); !lines.empty())
        return summary(lines);
    if (const auto lines = last_lines(captured.standard_output); !lines.empty())
        return summary(lines);
    if (captured.status.signal)
        return fmt::format("{} was killed by a signal", program);
    return fmt::format("{} failed (exit {}), with no message", program, captured.status.code.value_or(-1));
}

} // namespace run
