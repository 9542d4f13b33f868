/*
 * Carries out one planned deploy and turns the outcome into a line of text for the user. The
 * alternative held in the device value picks the route: the Ultimate routes build a device client
 * and make one or two calls on it, the Etherload route runs an external program through
 * run_bounded, and the Apollo route uploads files over a connection. The calls block until the
 * machine or program answers or a limit ends them, so the caller decides which thread waits. A
 * failure comes back as an unexpected string, a success as a sentence that names the label.
 */
#include "run/network/deploy.hpp"
#include <core/try.hpp>

#include "run/deploy_command.hpp"
#include "run/network/network_plans.hpp"
#include "run/service/run_bounded.hpp"
#include "run/text.hpp"

#include <transfer/ultimate/device.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace run {

namespace {

transfer::ultimate::Device ultimate_device(const std::string& host, const std::optional<std::string>& password) {
    transfer::ultimate::Device device(host, deploy_limits);
    // An empty password counts as no password. c64u::password hands the stored answer on as it is,
    // so the empty case has to be caught here.
    if (password && !password->empty())
        device = device.with_password(*password);
    return device;
}

transfer::ultimate::DiskKind disk_kind(ultimate::DiskKind kind) {
    switch (kind) {
    case ultimate::DiskKind::D64:
        return transfer::ultimate::DiskKind::D64;
    case ultimate::DiskKind::D71:
        return transfer::ultimate::DiskKind::D71;
    case ultimate::DiskKind::D81:
        return transfer::ultimate::DiskKind::D81;
    }
    // Reached only by a value that matches none of the cases above.
    return transfer::ultimate::DiskKind::D64;
}

DeployResult device_failure(const std::string& label, const transfer::ultimate::DeviceError& error) {
    return std::unexpected(fmt::format("{}: {}", label, error.message()));
}

// Holds references only, so the bytes and the label must outlive the visit. deploy keeps to this
// by building the visitor inside the std::visit call.
struct DeployVisitor {
    const std::string& bytes;
    const std::string& label;

    DeployResult operator()(const DeployDevice::UltimatePrg& target) const {
        if (auto sent = ultimate_device(target.host, target.password).run_prg(bytes); !sent)
            return device_failure(label, sent.error());
        return fmt::format("running on {} ({})", label, target.host);
    }

    // Success here means that the device accepted the request, so the text claims no more than
    // that, unlike the one for a PRG.
    DeployResult operator()(const DeployDevice::UltimateCrt& target) const {
        if (auto sent = ultimate_device(target.host, target.password).run_crt(bytes); !sent)
            return device_failure(label, sent.error());
        return fmt::format("{} sent to {} ({}); accepted by the API", "CRT", label, target.host);
    }

    DeployResult operator()(const DeployDevice::UltimateSid& target) const {
        if (auto sent = ultimate_device(target.host, target.password).play_sid(bytes); !sent)
            return device_failure(label, sent.error());
        return fmt::format("{} sent to {} ({}); accepted by the API", "SID", label, target.host);
    }

    // Mounts the image first and then, if asked, sends a small program that starts it. If that
    // second step fails the result is a failure, although the disk is already mounted by then.
    DeployResult operator()(const DeployDevice::UltimateDisk& target) const {
        const auto device = ultimate_device(target.host, target.password);
        if (auto mounted = device.mount_disk(bytes, disk_kind(target.disk)); !mounted)
            return device_failure(label, mounted.error());
        if (!target.autostart)
            return fmt::format("mounted on drive A of {} ({})", label, target.host);
        // The starter goes through the same run_prg call as an ordinary program, and it needs the
        // mounted disk, so it must come after mount_disk.
        if (auto started = device.run_prg(transfer::ultimate::autostart_bytes()); !started)
            return device_failure(label, started.error());
        return fmt::format("mounted on {} ({}); loading the first program from drive 8 can take a while", label,
                           target.host);
    }

    // The bytes are not used on this route: etherload::plan has already put the artifact's path
    // into the arguments, and the tool reads the file itself.
    DeployResult operator()(const DeployDevice::Etherload& target) const {
        auto captured = TAMLORE_TRY(run_bounded(target.program, target.args, target.timeout, label));
        if (captured.status.success())
            return fmt::format("sent to {}", label);
        // The tool ran to its end but reported failure, so its own last lines explain why. A
        // failed start or a timeout has already returned through the TRY above.
        return std::unexpected(fmt::format("{}: {}", label, failure_text(captured, target.program)));
    }

    DeployResult operator()(const DeployDevice::ApolloUpload& target) const {
        // Checked before connecting: Amiga names ignore case, so this payload would be its own marker.
        if (text::ascii_iequal(target.payload_path, target.marker_path))
            return std::unexpected(
                fmt::format("{}: the program would overwrite the deploy marker {} — rename the entry file", label,
                            target.marker_path));
        auto connection = transfer::apollo::Connection::open(target.host, deploy_limits);
        if (!connection)
            return std::unexpected(fmt::format("{}: {}", label, connection.error().message()));
        // The volume is checked against the machine's own list before anything is written, because
        // a path on an unknown volume would make the server wait behind a system requester.
        const auto volume = apollo::volume_of(target.payload_path);
        if (!volume)
            return std::unexpected(fmt::format("{}: the deploy path {} names no volume", label, target.payload_path));
        auto names = connection->volumes();
        if (!names)
            return std::unexpected(fmt::format("{}: {}", label, names.error().message()));
        TAMLORE_TRY_VOID(refuse_unknown_volume(label, *volume, *names));
        // The marker is built before the upload starts, so a command that cannot be turned into a
        // marker fails with nothing sent.
        auto marker = TAMLORE_TRY(with_message(marker_contents(target.command)));
        auto count = TAMLORE_TRY(
            send_payload_then_marker(target.payload_path, bytes, target.marker_path, marker, label, *connection));
        return fmt::format("{} bytes on {} ({}) at {} — deployd notified", count, label, target.host,
                           target.payload_path);
    }
};

} // namespace

DeployResult deploy(const DeployDevice& device, const std::string& bytes, const std::string& label) {
    return std::visit(DeployVisitor{bytes, label}, device.value);
}

// Succeeds if the volume is in the list, ignoring ASCII case, so "personal" matches "Personal". An
// empty list refuses every volume. The volume is passed without its colon, which the message adds.
std::expected<void, std::string> refuse_unknown_volume(std::string_view label, std::string_view volume,
                                                       const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (text::ascii_iequal(name, volume))
            return {};
    return std::unexpected(fmt::format("{}: no volume named {}: on the machine — it has {} (a wrong volume would "
                                       "freeze the server behind a system requester)",
                                       label, volume, fmt::join(names, ", ")));
}

// Sends the payload before the marker, because the marker tells deployd that there is something to
// run. If the payload fails, no marker is sent. If only the marker fails, the message says that
// the executable did arrive. The count returned is the one put_file gave for the payload, without
// the marker.
std::expected<std::uint64_t, std::string> send_payload_then_marker(std::string_view payload_path,
                                                                   std::string_view bytes, std::string_view marker_path,
                                                                   std::string_view marker_bytes,
                                                                   std::string_view label,
                                                                   transfer::apollo::Connection& connection) {
    auto stored = connection.put_file(payload_path, bytes);
    if (!stored)
        return std::unexpected(fmt::format("{}: {}", label, stored.error().message()));
    if (auto marked = connection.put_file(marker_path, marker_bytes); !marked)
        return std::unexpected(
            fmt::format("{}: executable arrived, but deployd was not notified: {}", label, marked.error().message()));
    return *stored;
}

} // namespace run
