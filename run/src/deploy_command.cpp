/*
 * Turns an artifact path and its run arguments into the single command line that starts the
 * program on the Amiga. The file name is extracted and checked, joined with the trimmed arguments,
 * and the result is passed through marker_contents, which enforces the line and length limits.
 * deploy_command returns the command without a newline, while marker_contents returns it with one.
 */
#include "run/deploy_command.hpp"

#include "run/text.hpp"

#include <core/try.hpp>

#include <core/path_components.hpp>

#include <fmt/format.h>
#include <utility>

namespace run {

// A path with no components, or one whose last component is the root, "." or "..", yields nothing.
std::optional<std::string> file_name_of(std::string_view path) {
    auto parts = core::path_components(std::filesystem::path(path));
    if (parts.empty())
        return std::nullopt;
    auto& last = parts.back();
    if (last == "/" || last == "." || last == "..")
        return std::nullopt;
    return std::move(last);
}

std::expected<std::string, PlanError> deploy_command(std::string_view artifact, std::string_view run_arguments) {
    const auto name = file_name_of(artifact);
    if (!name || !text::is_utf8(*name))
        return plan_failure(PlanError::Kind::BadArtifact,
                            fmt::format("artifact has no usable file name: {}", text::lossy(artifact)));

    // Stays empty while the name is acceptable. The callback cannot stop the walk, so it returns
    // early once the first offending character is recorded.
    std::string description;
    text::for_each_char(*name, [&](char32_t c, std::size_t at, std::size_t n) {
        if (!description.empty())
            return;
        // Other white space, such as a tab, is also reported as "a space".
        if (text::is_white_space(c))
            description = "a space";
        else if (c == '"' || c == '*' || c == ';')
            description = fmt::format("`{}`", name->substr(at, n));
    });
    if (!description.empty())
        return plan_failure(PlanError::Kind::BadArtifact,
                            fmt::format("the Amiga cannot run `{}`: its name contains {}, which the Amiga "
                                        "shell splits or interprets — rename the "
                                        "entry file",
                                        *name, description));

    const auto arguments = text::trim(run_arguments);
    // With the name "game", the arguments "  -x 1 " give "game -x 1", and blank arguments give
    // just "game".
    std::string command = arguments.empty() ? std::string(*name) : fmt::format("{} {}", *name, arguments);
    // Called only for its checks, which also catch a line break inside the arguments.
    TAMLORE_TRY_VOID(marker_contents(command));
    return command;
}

std::expected<std::string, PlanError> marker_contents(std::string_view command) {
    if (command.empty() || command.find_first_of("\n\r") != std::string_view::npos)
        return plan_failure(PlanError::Kind::BadArtifact, "the deploy command must be one non-empty line");
    // The limit counts bytes without the added newline, and a command of exactly marker_limit
    // bytes is accepted.
    if (command.size() > marker_limit)
        return plan_failure(PlanError::Kind::BadArtifact,
                            fmt::format("the deploy command is {} bytes; deployd accepts at most {}: {}",
                                        command.size(), marker_limit, command));
    return std::string(command) + "\n";
}

} // namespace run
