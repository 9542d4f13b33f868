/*
 * Finds the program to run for an emulator and checks that it is usable. configured_program
 * chooses between the user's setting, an environment variable and a default command, and
 * checked_program passes the choice on to existing_program. emulator_setup answers the same
 * question by emulator id, through each emulator's own setup.
 */
#include "run/program.hpp"
#include <core/try.hpp>

#include "run/emulators/amiga.hpp"
#include "run/emulators/vice.hpp"
#include "run/emulators/xmega65.hpp"
#include "run/text.hpp"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

namespace run {

std::expected<std::string, PlanError> existing_program(const context::RunContext& context, std::string_view tool_id,
                                                       std::string_view label, std::string program) {
    // A name without a slash is a command to be looked up in the search path, so there is no file
    // to check yet and it passes as it is.
    if (program.find('/') == std::string::npos)
        return program;
    std::error_code error;
    // The overload with an error code does not throw. A path that cannot be examined counts as not
    // being a file.
    if (std::filesystem::is_regular_file(program, error))
        return program;
    return plan_failure(PlanError::Kind::BadSetting,
                        fmt::format("the {} path does not point at a file: {} — fix it in Settings ▸ {}", label,
                                    program, context.setting_page(tool_id, "program")));
}

std::expected<std::string, PlanError> emulator_setup(const context::RunContext& context, std::string_view id) {
    // The Amiga emulators return a whole setup, of which only the program is wanted here; errors
    // pass through unchanged.
    const auto program_of = [](std::expected<EmulatorSetup, PlanError> setup) -> std::expected<std::string, PlanError> {
        return TAMLORE_TRY(std::move(setup)).program;
    };
    if (id == "fs-uae")
        return program_of(fsuae::setup(context));
    if (id == "winuae")
        return program_of(winuae::setup(context));
    if (id == "amiberry")
        return program_of(amiberry::setup(context));
    if (id == "vice-x64sc")
        return vice::setup(context);
    if (id == "xemu-xmega65")
        return xmega65::setup(context);
    return plan_failure(PlanError::Kind::UnknownDestination, fmt::format("{} is not an emulator", id));
}

// An unset variable, an empty one and one that is not UTF-8 all count as no value, so the caller
// goes on to its default.
std::optional<std::string> environment_program(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0' || !text::is_utf8(value))
        return std::nullopt;
    return std::string(value);
}

// The setting wins over the environment, and the environment over the default command. For a
// trimmed source a blank setting counts as unset and the search goes on; for an untrimmed one the
// setting is returned exactly as stored, even when blank.
std::expected<std::string, PlanError> configured_program(const context::RunContext& context,
                                                         const ProgramSource& source) {
    auto configured = TAMLORE_TRY(asked(context.tool(source.tool_id, "program")));
    if (configured.has_value()) {
        if (!source.trimmed)
            return *configured;
        if (!text::is_blank(*configured))
            return std::string(text::trim(*configured));
    }
    if (auto from_environment = environment_program(source.environment))
        return *from_environment;
    return std::string(source.default_command);
}

std::expected<std::string, PlanError> checked_program(const context::RunContext& context, const ProgramSource& source,
                                                      std::string_view label) {
    auto program = configured_program(context, source);
    if (!program)
        return program;
    // The check covers whichever source supplied the program, so a path from the environment can
    // also fail here.
    return existing_program(context, source.tool_id, label, std::move(*program));
}

} // namespace run
