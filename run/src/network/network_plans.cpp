/*
 * Turns a run request and the user's settings into a deploy plan for the C64 Ultimate, a MEGA65
 * reached through etherload, or an Apollo. Each planner first rejects an artifact it cannot take,
 * then reads its settings, and last fills in the device value that the deploy visitor acts on. A
 * setting can be in three states, which the code keeps apart throughout: the lookup failed,
 * nothing is set, or there is a value. Whether an unset value is an error depends on the setting.
 */
#include <core/debug_text.hpp>
#include <core/try.hpp>
#include "run/network/network_plans.hpp"

#include "run/deploy_command.hpp"
#include "run/text.hpp"

#include <fmt/format.h>

namespace run {

namespace {

using Optional = std::expected<std::optional<std::string>, PlanError>;

// Treats a blank answer as unset and strips white space from the rest, so "  myhost " becomes
// "myhost" and "   " becomes nothing. A failed lookup is passed on unchanged.
Optional trimmed(Optional answer) {
    if (!answer)
        return answer;
    if (!*answer || text::is_blank(**answer))
        return std::nullopt;
    return std::string(text::trim(**answer));
}

using core::debug_quoted;

} // namespace

namespace c64u {

Optional host(const context::RunContext& context) {
    return trimmed(asked(context.machine_setting("c64-ultimate", "host")));
}

// Not trimmed, unlike the host: spaces at either end stay part of the password.
Optional password(const context::RunContext& context) {
    return asked(context.password("c64-ultimate"));
}

// The kind is checked before the settings are read, so a wrong artifact is reported as such even
// when no host is configured. The final else below relies on this check: only "c64-sid" can reach
// it.
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    const auto& kind = request.kind;
    if (kind != "c64-prg" && kind != "c64-crt" && kind != "c64-sid")
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("the C64 Ultimate runs {}, {} and {} artifacts, not {}", "c64-prg", "c64-crt",
                                        "c64-sid", kind));
    auto found = TAMLORE_TRY(host(context));
    if (!found)
        return plan_failure(PlanError::Kind::NotConfigured, std::string(no_host));
    // A missing password does not stop the plan. The empty optional travels in the device value,
    // and the client is then built without one.
    auto secret = TAMLORE_TRY(password(context));
    DeployDevice device;
    if (kind == "c64-prg")
        device.value = DeployDevice::UltimatePrg{*found, secret};
    else if (kind == "c64-crt")
        device.value = DeployDevice::UltimateCrt{*found, secret};
    else
        device.value = DeployDevice::UltimateSid{*found, secret};
    return RunPlan{RunPlan::Deploy{request.artifact, "C64 Ultimate", std::move(device)}};
}

// Plans the mounting of a disk image whose type is told by the file name's extension alone; the
// contents are not looked at. The extension is judged before the settings are read.
std::expected<RunPlan, PlanError> disk_plan(const context::RunContext& context, const std::filesystem::path& image,
                                            Autostart autostart) {
    const auto name = image.filename().native();
    // The text after the last dot counts: "game.v2.D64" gives "D64". A name without a dot gives an
    // empty extension, which ends in the refusal at the bottom.
    const auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The extension is quoted in the messages below, so bytes that are not UTF-8 are dropped here.
    // An empty extension matches no disk kind.
    if (!text::is_utf8(extension))
        extension.clear();
    // ASCII letters only: "D64" and "d64" are the same kind.
    std::string lower = extension;
    // Only this copy is lowered; the messages keep the spelling of the file name.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Left without a value on purpose of the branches below: each one either sets it or returns,
    // and a new branch must do the same.
    ultimate::DiskKind disk;
    if (lower == "d64")
        disk = ultimate::DiskKind::D64;
    else if (lower == "d71")
        disk = ultimate::DiskKind::D71;
    else if (lower == "d81")
        disk = ultimate::DiskKind::D81;
    else if (lower == "g64" || lower == "g71")
        return plan_failure(
            PlanError::Kind::WrongArtifact,
            fmt::format("{} mounting is refused: the C64 Ultimate firmware 1.1.0 mount mapping is broken", extension));
    else
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("The C64 Ultimate cannot mount .{} through this action", extension));

    auto found = TAMLORE_TRY(host(context));
    if (!found)
        return plan_failure(PlanError::Kind::NotConfigured, std::string(no_host));
    auto secret = TAMLORE_TRY(password(context));
    return RunPlan{
        RunPlan::Deploy{text::lossy_path(image), "C64 Ultimate",
                        DeployDevice{DeployDevice::UltimateDisk{*found, secret, autostart == Autostart::Yes, disk}}}};
}

} // namespace c64u

namespace etherload {

// There is no fallback command for etherload: an unset or blank setting ends in NotConfigured, and
// the message names the place to set it.
std::expected<std::string, PlanError> program(const context::RunContext& context) {
    auto configured = TAMLORE_TRY(trimmed(asked(context.tool("mega65-etherload", "program"))));
    if (!configured)
        return plan_failure(
            PlanError::Kind::NotConfigured,
            std::string("no etherload configured — set it in Settings ▸ Machine, e.g. /usr/local/bin/etherload"));
    return *configured;
}

// May be empty without being an error. The callers then leave out "-i".
Optional address(const context::RunContext& context) {
    return trimmed(asked(context.machine_setting("mega65-etherload", "address")));
}

// With an address the arguments are "-i", the address, "-r" and the artifact's path; without one
// they are just the last two. The tool gets 60 seconds before the deploy is given up.
std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    if (request.kind != "mega65-prg")
        return plan_failure(
            PlanError::Kind::WrongArtifact,
            fmt::format("etherload sends {} artifacts to a MEGA65, not {}", "mega65-prg", request.kind));
    auto tool = TAMLORE_TRY(program(context));
    auto where = TAMLORE_TRY(address(context));
    std::vector<std::string> args;
    if (where)
        args = {"-i", *where};
    args.push_back("-r");
    args.push_back(text::lossy(request.artifact));
    return RunPlan{
        RunPlan::Deploy{request.artifact, "MEGA65",
                        DeployDevice{DeployDevice::Etherload{tool, std::move(args), std::chrono::seconds(60)}}}};
}

} // namespace etherload

namespace apollo {

// Reads an Apollo setting that must be present, so unset and blank both fail. The label only
// serves the message, and the host has a message of its own because it is set in the machine list
// rather than as a single field.
std::expected<std::string, PlanError> required(const context::RunContext& context, std::string_view key,
                                               std::string_view label) {
    auto value = TAMLORE_TRY(trimmed(asked(context.machine_setting("apollo", key))));
    if (value)
        return *value;
    if (key == "host")
        return plan_failure(
            PlanError::Kind::NotConfigured,
            std::string("no Apollo host configured — add a default Apollo in the Settings ▸ Machine machine list"));
    return plan_failure(PlanError::Kind::NotConfigured,
                        fmt::format("no Apollo {} configured — set it in Settings ▸ Machine", label));
}

std::expected<RunPlan, PlanError> plan(const context::RunContext& context, const context::RunRequest& request) {
    if (request.kind != "amiga-exe")
        return plan_failure(PlanError::Kind::WrongArtifact,
                            fmt::format("the Apollo runs {} artifacts, not {}", "amiga-exe", request.kind));
    auto host = TAMLORE_TRY(required(context, "host", "host"));
    auto drawer = TAMLORE_TRY(required(context, "drawer", "deploy drawer"));
    // A drawer without a volume is caught while planning, with a pointer to the settings page.
    // Whether the volume exists can only be asked of the machine, which the deploy does later.
    if (!volume_of(drawer))
        return plan_failure(
            PlanError::Kind::BadSetting,
            fmt::format("the Apollo deploy drawer must name a volume, like {} — got {}; fix it in Settings ▸ {}",
                        "Personal:Sources", debug_quoted(drawer), context.setting_page("apollo", "drawer")));
    auto command = TAMLORE_TRY(deploy_command(request.artifact, request.run_arguments));
    // The name becomes part of a path on the Amiga that is held as text, so a missing name or one
    // that is not UTF-8 cannot be used.
    const auto name = file_name_of(request.artifact);
    if (!name || !text::is_utf8(*name))
        return plan_failure(PlanError::Kind::BadArtifact,
                            fmt::format("artifact has no usable file name: {}", text::lossy(request.artifact)));
    // Amiga names ignore letter case: a program called deploy.txt would be overwritten by its own marker.
    if (text::ascii_iequal(*name, "deploy.txt"))
        return plan_failure(
            PlanError::Kind::BadArtifact,
            fmt::format(
                "the Apollo cannot take a program named {}: that is the deploy marker's name — rename the entry file",
                *name));
    // Adds a slash only where one is needed: "Personal:Sources" becomes "Personal:Sources/", while
    // "Personal:" stays as it is, since a slash right after the colon would mean a different
    // place. The program and the marker share this folder, which is why their names must differ.
    const std::string folder = drawer.ends_with('/') || drawer.ends_with(':') ? drawer : drawer + "/";
    return RunPlan{RunPlan::Deploy{
        request.artifact, "Apollo",
        DeployDevice{DeployDevice::ApolloUpload{host, folder + std::string(*name), folder + "deploy.txt", command}}}};
}

} // namespace apollo

} // namespace run
