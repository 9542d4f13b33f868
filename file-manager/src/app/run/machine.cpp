/*
 * Builds the job that runs a file on a real machine instead of in an emulator. The file's variant
 * first picks a target, then the set-up is read and checked for the host or tool that target
 * needs, and only then is a run planned. The job returns a RunOutcome holding a failure notice, a
 * prompt for the user, or a plan for the host to execute. Disk images for the C64 Ultimate stop at
 * a prompt, because the user must first choose how to mount them.
 */
#include <file_manager/app/run/machine.hpp>

#include <run/context/run_request.hpp>
#include <run/context/setup_context.hpp>
#include <run/network/network_plans.hpp>
#include <run/plan.hpp>

#include <fmt/format.h>

#include <utility>

namespace file_manager::app::run_flow {

namespace {

using Variant = emulators::FileKind::Variant;
using run_choices::RunOutcome;

RunOutcome machine_failure(std::string text) {
    RunOutcome outcome;
    outcome.notices.push_back(Notice{std::move(text), NoticeTone::Failure});
    return outcome;
}

// The section number travels with the prompt, and set_up_machine turns it into a settings id: 1 is
// the C64 Ultimate, 2 the Apollo and 3 etherload for the MEGA65.
RunOutcome machine_missing(std::uint8_t section, std::string message) {
    RunOutcome outcome;
    outcome.prompt = run_choices::MachineMissing{section, std::move(message)};
    return outcome;
}

// A value of spaces or line ends counts as not set, so it leads to the set-up prompt and not to a
// run against an empty name.
bool blank(const std::optional<std::string>& value) {
    return !value || value->find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The answer to "is the machine there": a failure notice, the missing-machine prompt, or nothing (go on).
std::optional<RunOutcome> missing_prerequisite(const ::run::context::RunContext& context, Variant kind,
                                               const std::string& name) {
    if (kind == Variant::Mega65Program) {
        auto program = context.tool("mega65-etherload", "program");
        if (!program)
            return machine_failure(fmt::format("Could not run {}: {}", name, program.error()));
        if (blank(*program))
            return machine_missing(3, "No etherload is set. Choose Set up to locate it — it ships with the MEGA65 "
                                      "tools, which Tamlore Corvana can install.");
        return std::nullopt;
    }
    if (kind == Variant::AmigaExecutable) {
        auto host = context.machine_setting("apollo", "host");
        if (!host)
            return machine_failure(fmt::format("Could not run {}: {}", name, host.error()));
        if (blank(*host))
            return machine_missing(2, "No Apollo is saved. Choose Set up to add one — the configured default is the "
                                      "machine Alt+double-click runs on, and deployd must be running in its deploy "
                                      "drawer.");
        return std::nullopt;
    }
    // The remaining variants that on_machine accepts go to the C64 Ultimate. Two checks are
    // needed: the outer one catches a failed lookup, the inner one a lookup that worked but found
    // no host.
    auto host = ::run::c64u::host(context);
    if (!host)
        return machine_failure(fmt::format("Could not run {}: {}", name, host.error().message()));
    if (!*host)
        return machine_missing(1, "No C64 Ultimate is saved. Choose Set up to add one — the configured default is "
                                  "the machine Alt+double-click runs on.");
    return std::nullopt;
}

} // namespace

std::expected<MachineTarget, std::string> on_machine(const std::optional<emulators::FileKind>& kind) {
    if (!kind)
        return std::unexpected(std::string("It is not a program"));
    switch (kind->variant) {
    case Variant::C64Program:
    case Variant::C64Image:
    case Variant::D81Image:
        return MachineTarget{"C64 Ultimate", "c64-ultimate", "c64-prg"};
    case Variant::C64Cartridge:
        return MachineTarget{"C64 Ultimate", "c64-ultimate", "c64-crt"};
    case Variant::SidTune:
        return MachineTarget{"C64 Ultimate", "c64-ultimate", "c64-sid"};
    case Variant::Mega65Program:
        return MachineTarget{"MEGA65", "mega65-etherload", "mega65-prg"};
    case Variant::AmigaExecutable:
        return MachineTarget{"Apollo", "apollo", "amiga-exe"};
    // The load address is printed as at least four hex digits, so 0x400 reads $0400 in the notice.
    case Variant::OtherProgram:
        return std::unexpected(fmt::format("It loads at ${:04X}, not at a C64's $0801 or a MEGA65's $2001, so no "
                                           "machine is sure to run it",
                                           kind->load_address));
    // Both Amiga disk images leave the switch for the refusal below it.
    case Variant::AdfImage:
    case Variant::HdfImage:
        break;
    }
    return std::unexpected(std::string("Running an Amiga disk image on the machine is not built yet"));
}

run_choices::RunJob run_on_machine(const run_choices::RunServices& services, std::filesystem::path path,
                                   std::string name, emulators::FileKind kind, run_choices::Remembered remembered) {
    // Nothing is read until the job is called, so it holds its own copies of everything it needs
    // and does not depend on the caller still being there.
    return [services, path = std::move(path), name = std::move(name), kind,
            remembered = std::move(remembered)]() -> RunOutcome {
        // Checked before the set-up is read, so a file with no target is refused for that reason
        // even when the set-up is unreadable.
        auto target = on_machine(kind);
        if (!target)
            return machine_failure(fmt::format("Did not run {} on a machine. {}.", name, target.error()));
        auto context =
            ::run::context::SetupContext::read(services.setup_file, services.keychain, std::nullopt, "Machine");
        if (!context)
            return machine_failure(fmt::format("Could not run {}: {}", name, context.error()));
        if (auto missing = missing_prerequisite(*context, kind.variant, name))
            return std::move(*missing);
        // The kind that on_machine gives for these images is not used: the mode must be asked for
        // first, so the job ends with the prompt, or with a notice if the format cannot be
        // mounted.
        if (kind.variant == Variant::C64Image || kind.variant == Variant::D81Image) {
            auto asked = run_choices::ask_ultimate_disk(path, name, remembered);
            RunOutcome outcome;
            outcome.notices = std::move(asked.notices);
            outcome.prompt = std::move(asked.show);
            return outcome;
        }
        const auto parent = path.parent_path();
        // A bare name such as game.prg has no parent path, so the root folder is passed in its
        // place.
        const ::run::context::RunRequest request{
            path.string(), target->kind, target->destination, parent.empty() ? std::string("/") : parent.string(), "",
            std::nullopt};
        auto plan = ::run::plan(*context, request);
        if (!plan)
            return machine_failure(
                fmt::format("Could not run {} on the {}: {}", name, target->label, plan.error().message()));
        RunOutcome outcome;
        outcome.execute = run_choices::HostRun{std::move(*plan), fmt::format("{} \u2014 {}", target->label, name)};
        return outcome;
    };
}

} // namespace file_manager::app::run_flow
