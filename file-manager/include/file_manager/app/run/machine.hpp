#pragma once

// Running a file on the default network machine of its kind: which machine takes a kind of file, and the
// planning of that run, which reads the shared set-up and may wait for the keychain.

#include <file_manager/app/run/run_choices.hpp>
#include <file_manager/emulators/classify.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace file_manager::app::run_flow {

// The machine a kind of file runs on: its label in texts, its run-target id and the run kind it is sent as.
struct MachineTarget {
    std::string label;
    std::string destination;
    std::string kind;
};

// The machine for `kind`, or the reason no machine takes it.
std::expected<MachineTarget, std::string> on_machine(const std::optional<emulators::FileKind>& kind);

// The planning of a run on the machine: a missing machine or tool becomes its prompt, disk images the
// C64 Ultimate disk prompt, everything else a plan for the host. `kind` must be one `on_machine` accepts.
run_choices::RunJob run_on_machine(const run_choices::RunServices& services, std::filesystem::path path,
                                   std::string name, emulators::FileKind kind, run_choices::Remembered remembered);

} // namespace file_manager::app::run_flow
