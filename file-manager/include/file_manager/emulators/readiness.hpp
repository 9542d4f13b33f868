#pragma once

// Whether an emulator can be started now, and if not, the sentence that says why.

#include <file_manager/emulators/emulator.hpp>

#include <run/context/run_context.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_manager::emulators {

// The program to start, or the reason shown to the user.
using Readiness = std::expected<std::string, std::string>;

// The value of PATH in this process, none when unset.
std::optional<std::string> current_search_path();

// Whether `program` names an executable regular file (links followed) in one of the search path's
// folders. Empty and relative entries are skipped: they would resolve against whatever folder the
// process happens to be in.
bool on_path(std::string_view program, const std::optional<std::string>& search_path);
// The first such file, by its path in the search path's folder.
std::optional<std::filesystem::path> find_on_path(std::string_view program,
                                                  const std::optional<std::string>& search_path);

// The program the emulator's planner resolves, checked against the search path when it is a bare name.
Readiness readiness(const run::context::RunContext& context, Emulator emulator,
                    const std::optional<std::string>& search_path);

// Whether the emulator can take a disk image now: none when it can, else the reason.
std::optional<std::string> floppy_readiness(const run::context::RunContext& context, Emulator emulator,
                                            const std::optional<std::string>& search_path);

} // namespace file_manager::emulators
