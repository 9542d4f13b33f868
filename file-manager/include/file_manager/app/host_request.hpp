#pragma once

// What the embedded file manager asks of its host, taken after every update until none is left.

#include <file_manager/sources/approval.hpp>

#include <run/run_plan.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace file_manager::app {

namespace host {
// Never raised by the embedded file manager (releases carry changed paths); kept for hosts that share
// handling with the standalone tool.
struct PathsChanged {
    file_manager::PathsChanged paths;
};
struct OpenInEditor {
    std::filesystem::path path;
};
struct RunPlan {
    std::string label;
    run::RunPlan plan;
};
// "c64-ultimate", "apollo", "mega65-etherload", or an emulator id.
struct OpenMachineSettings {
    std::string id;
};
struct CloseCancelled {};
// A worker waits until the host answers with `App::answer_filesystem` under this number.
struct Approve {
    std::uint64_t number = 0;
    FilesystemOperation operation;
};
struct Release {
    std::uint64_t number = 0;
    file_manager::PathsChanged paths;
};
struct CloseFinished {};
} // namespace host

using HostRequest = std::variant<host::PathsChanged, host::OpenInEditor, host::RunPlan, host::OpenMachineSettings,
                                 host::CloseCancelled, host::Approve, host::Release, host::CloseFinished>;

} // namespace file_manager::app
