/*
 * Builds launch plans for FS-UAE, WinUAE and Amiberry from shared helpers, each steered by one
 * constant record. A deploy plan checks the artifact kind, then the program, configuration and
 * deploy directory, then builds the command and the emulator's arguments. The functions in the
 * three namespaces mostly just pass their own record to these helpers. Floppy plans take another
 * path: they are given a configuration, read its text and work out which drive options to add.
 * Nothing is started here; the result is a description for the caller to carry out.
 */
#include "run/emulators/amiga.hpp"
#include <core/try.hpp>

#include "run/deploy_command.hpp"
#include "run/io.hpp"
#include "run/program.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run {

namespace {

// id selects the tool's settings and also appears in messages, so it must match the settings key.
// environment and default_command are handed to the program lookup.
struct AmigaEmulator {
    const char* id;
    const char* label;
    const char* environment;
    const char* default_command;
    const char* config_label;
    bool gui_arguments; // "-f" before the configuration and "-s use_gui=no" after it
};

constexpr AmigaEmulator fs_uae{"fs-uae", "FS-UAE", "FSUAE", "fs-uae", "config (.fs-uae)", false};
constexpr AmigaEmulator win_uae{"winuae", "WinUAE", "WINUAE", "winuae64", "config (.uae)", true};
constexpr AmigaEmulator amiberry_emulator{"amiberry", "Amiberry", "AMIBERRY", "amiberry", "config (.uae)", true};

std::expected<std::string, PlanError> program_of(const context::RunContext& context, const AmigaEmulator& emulator) {
    return configured_program(context, {emulator.id, emulator.environment, emulator.default_command, true});
}

std::expected<std::string, PlanError> required_of(const context::RunContext& context, const AmigaEmulator& emulator,
                                                  std::string_view key, std::string_view label) {
    // A value of only blanks counts as missing, and any other is returned trimmed. The message
    // names the settings page for the requested key.
    auto value = TAMLORE_TRY(asked(context.tool(emulator.id, key)));
    if (value.has_value() && !text::is_blank(*value))
        return std::string(text::trim(*value));
    return plan_failure(PlanError::Kind::NotConfigured,
                        fmt::format("the {} {} is not configured — set it in Settings ▸ {}", emulator.label, label,
                                    context.setting_page(emulator.id, key)));
}

// Checks the program, then the configuration, then the deploy directory, and reports the first
// problem only. Plans that need no deploy directory use resolved_tool_program instead, so that
// they work without that setting.
std::expected<EmulatorSetup, PlanError> setup_of(const context::RunContext& context, const AmigaEmulator& emulator) {
    auto program = TAMLORE_TRY(program_of(context, emulator));
    auto checked = TAMLORE_TRY(existing_program(context, emulator.id, emulator.label, program));

    auto config = TAMLORE_TRY(required_of(context, emulator, "config", emulator.config_label));
    std::error_code error;
    // With the error_code overload a failed lookup returns false instead of throwing, so a missing
    // path and an unreadable one get the same message.
    if (!std::filesystem::is_regular_file(config, error))
        return plan_failure(PlanError::Kind::BadSetting,
                            fmt::format("the {} config does not point at a file: {} — fix it in Settings ▸ {}",
                                        emulator.label, config, context.setting_page(emulator.id, "config")));

    auto deploy_dir = TAMLORE_TRY(required_of(context, emulator, "deploy_dir", "deploy directory"));
    if (!std::filesystem::is_directory(deploy_dir, error))
        return plan_failure(PlanError::Kind::BadSetting,
                            fmt::format("the {} deploy directory does not exist: {} — fix it in Settings ▸ {}",
                                        emulator.label, deploy_dir, context.setting_page(emulator.id, "deploy_dir")));
    return EmulatorSetup{checked, config, deploy_dir};
}

std::expected<RunPlan, PlanError> deploy_plan_of(const context::RunContext& context, const context::RunRequest& request,
                                                 const AmigaEmulator& emulator) {
    // Tested first, so an unsuitable artifact is reported even when the emulator is not set up.
    if (request.kind != "amiga-exe")
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("{} runs {} artifacts, not {}", emulator.id, "amiga-exe", request.kind));
    auto setup = TAMLORE_TRY(setup_of(context, emulator));
    // Rejects a file name the Amiga shell would split before any plan exists.
    auto command = TAMLORE_TRY(deploy_command(request.artifact, request.run_arguments));
    std::vector<std::string> args;
    if (emulator.gui_arguments)
        args = {"-f", setup.config, "-s", "use_gui=no"};
    else
        args = {setup.config};
    // Carries the artifact, the target directory and the command next to the process to start; no
    // file is copied at this point.
    return RunPlan{RunPlan::EmulatorDeploy{request.artifact, setup.deploy_dir, command,
                                           ProcessPlan{setup.program, std::move(args), request.working_dir, {}}}};
}

// Used as the working directory of the floppy plans; an image given as a bare name yields "/".
std::string folder_of(const std::filesystem::path& image) {
    const auto parent = image.parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

} // namespace

// Returns the first matching line's value, trimmed: "nr_floppies = 2" gives "2". Lines without "="
// are skipped, and later duplicates are ignored. A key with nothing after "=" gives an empty
// string, which differs from the empty optional for an absent key. Section headers have no special
// meaning, so a key matches wherever it stands.
std::optional<std::string> config_value(std::string_view text, std::string_view key, KeyCase key_case) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // For a last line without a newline this moves past the end of the text, which ends the
        // loop.
        at = end + 1;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const auto line_key = text::trim(line.substr(0, equals));
        const bool same = key_case == KeyCase::Exact ? line_key == key : text::ascii_iequal(line_key, key);
        if (same)
            return std::string(text::trim(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// Accepts one optional "+" and then digits only, so "-1", " 2" and an empty text give nothing.
// Callers must trim first.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, as the wrapped result could not be recognised
        // afterwards. With value at 1844674407370955161, a next digit of 5 still fits and gives
        // UINT64_MAX, while 6 is rejected.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace fsuae {

std::expected<std::string, PlanError> program(const context::RunContext& context) {
    return program_of(context, fs_uae);
}
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label) {
    return required_of(context, fs_uae, key, label);
}
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context) {
    return setup_of(context, fs_uae);
}
// program only finds out which program is configured; this also requires it to exist.
std::expected<std::string, PlanError> resolved_tool_program(const context::RunContext& context) {
    auto found = program(context);
    if (!found)
        return found;
    return existing_program(context, fs_uae.id, fs_uae.label, *found);
}
std::expected<RunPlan, PlanError> deploy_plan(const context::RunContext& context, const context::RunRequest& request) {
    return deploy_plan_of(context, request, fs_uae);
}

// The configuration comes from the caller, so neither the config nor the deploy directory setting
// is needed.
std::expected<RunPlan, PlanError> floppy_plan(const context::RunContext& context, const std::filesystem::path& image,
                                              const std::filesystem::path& config, std::uint8_t drive) {
    auto found = TAMLORE_TRY(resolved_tool_program(context));
    auto content = io::read_text(config);
    if (!content)
        return plan_failure(
            PlanError::Kind::Unreadable,
            fmt::format("the FS-UAE config {}: {}", text::lossy_path(config), content.error().message()));

    // Stays "auto" when the setting is absent or not a plain number.
    std::string count = "auto";
    if (auto value = config_value(*content, "floppy_drive_count", KeyCase::IgnoreAscii))
        if (auto number = parse_unsigned(*value))
            count = std::to_string(std::max<std::uint64_t>(*number, std::uint64_t{drive} + 1));

    std::vector<std::string> args{text::lossy_path(config),
                                  fmt::format("--floppy-drive-{}={}", drive, text::lossy_path(image)),
                                  fmt::format("--floppy-drive-count={}", count), "--floppy-drive-speed=0"};
    return RunPlan{RunPlan::Process{ProcessPlan{found, std::move(args), folder_of(image), {}}}};
}

} // namespace fsuae

namespace winuae {
std::expected<std::string, PlanError> program(const context::RunContext& context) {
    return program_of(context, win_uae);
}
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label) {
    return required_of(context, win_uae, key, label);
}
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context) {
    return setup_of(context, win_uae);
}
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    return deploy_plan_of(context, request, win_uae);
}
} // namespace winuae

namespace amiberry {

std::expected<std::string, PlanError> program(const context::RunContext& context) {
    return program_of(context, amiberry_emulator);
}
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label) {
    return required_of(context, amiberry_emulator, key, label);
}
std::expected<EmulatorSetup, PlanError> setup(const context::RunContext& context) {
    return setup_of(context, amiberry_emulator);
}
std::expected<std::string, PlanError> resolved_tool_program(const context::RunContext& context) {
    auto found = program(context);
    if (!found)
        return found;
    return existing_program(context, amiberry_emulator.id, amiberry_emulator.label, *found);
}
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    return deploy_plan_of(context, request, amiberry_emulator);
}

// Starts from the given configuration and adds "-s" settings only where its drive setup does not
// reach the requested drive. The configuration file itself is not changed.
std::expected<RunPlan, PlanError> floppy_plan(const context::RunContext& context, const std::filesystem::path& image,
                                              const std::filesystem::path& config, std::uint8_t drive) {
    auto found = TAMLORE_TRY(resolved_tool_program(context));
    auto content = io::read_text(config);
    if (!content)
        return plan_failure(
            PlanError::Kind::Unreadable,
            fmt::format("the Amiberry config {}: {}", text::lossy_path(config), content.error().message()));

    std::vector<std::string> args{"-f", text::lossy_path(config)};
    const std::uint64_t needed = std::uint64_t{drive} + 1;
    // One drive is assumed when nr_floppies is absent or not a number, so drive 0 then needs no
    // extra setting. Drive 2 needs 3, and a configured 1 therefore adds "nr_floppies=3".
    std::uint64_t configured = 1;
    if (auto value = config_value(*content, "nr_floppies"))
        if (auto number = parse_unsigned(*value))
            configured = *number;
    if (configured < needed) {
        args.push_back("-s");
        args.push_back(fmt::format("nr_floppies={}", needed));
    }
    // Each drive from 1 up to the requested one must be enabled; drive 0 is left as configured.
    // For drive 2, with "floppy1type=0" present and no floppy2type, only "floppy2type=0" is added.
    // The unsigned counter lets the loop end even when drive is 255, where an 8-bit one would
    // wrap.
    for (unsigned i = 1; i <= drive; ++i) {
        const auto key = fmt::format("floppy{}type", i);
        const auto type = config_value(*content, key);
        // An absent type is treated like "-1", and any other value is kept, so a drive type chosen
        // by the user survives.
        if (!type || *type == "-1") {
            args.push_back("-s");
            args.push_back(key + "=0");
        }
    }
    // The drive number itself is the option, so drive 1 gives "-1" followed by the image path.
    args.push_back(fmt::format("-{}", drive));
    args.push_back(text::lossy_path(image));
    args.insert(args.end(), {"-s", "floppy_speed=0", "-G"});
    return RunPlan{RunPlan::Process{ProcessPlan{found, std::move(args), folder_of(image), {}}}};
}

} // namespace amiberry

} // namespace run
