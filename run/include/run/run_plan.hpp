#pragma once

#include "run/process_plan.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace run {

namespace ultimate {
// Disk image kinds the C64 Ultimate mounts.
enum class DiskKind { D64, D71, D81 };
} // namespace ultimate

// What the deploy thread does with the artifact's bytes.
struct DeployDevice {
    struct UltimatePrg {
        std::string host;
        std::optional<std::string> password;
        bool operator==(const UltimatePrg&) const = default;
    };
    struct UltimateCrt {
        std::string host;
        std::optional<std::string> password;
        bool operator==(const UltimateCrt&) const = default;
    };
    struct UltimateSid {
        std::string host;
        std::optional<std::string> password;
        bool operator==(const UltimateSid&) const = default;
    };
    struct UltimateDisk {
        std::string host;
        std::optional<std::string> password;
        bool autostart = false;
        ultimate::DiskKind disk = ultimate::DiskKind::D64;
        bool operator==(const UltimateDisk&) const = default;
    };
    struct Etherload {
        std::string program;
        std::vector<std::string> args;
        std::chrono::milliseconds timeout{0};
        bool operator==(const Etherload&) const = default;
    };
    struct ApolloUpload {
        std::string host;
        std::string payload_path;
        std::string marker_path;
        std::string command;
        bool operator==(const ApolloUpload&) const = default;
    };

    std::variant<UltimatePrg, UltimateCrt, UltimateSid, UltimateDisk, Etherload, ApolloUpload> value;
    bool operator==(const DeployDevice&) const = default;
};

// What running a request means: start an emulator, deploy to a network machine, or drop the artifact into an
// Amiga emulator's deploy folder and start the emulator unless it already runs.
struct RunPlan {
    struct Process {
        ProcessPlan process;
        bool operator==(const Process&) const = default;
    };
    struct Deploy {
        std::string artifact;
        std::string label;
        DeployDevice device;
        bool operator==(const Deploy&) const = default;
    };
    struct EmulatorDeploy {
        std::string artifact;
        std::string deploy_dir;
        std::string command;
        ProcessPlan process;
        bool operator==(const EmulatorDeploy&) const = default;
    };

    std::variant<Process, Deploy, EmulatorDeploy> value;
    bool operator==(const RunPlan&) const = default;
};

} // namespace run
