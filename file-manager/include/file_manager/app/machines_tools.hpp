#pragma once

// Two set-up values the connections card edits because runs on machines need them: where the MEGA65's
// etherload tool is, and the deploy drawer of the default Apollo. Saving takes the set-up's lock, so the
// write is a job for the blocking pool and its outcome is applied afterwards.

#include <file_manager/app/machines.hpp>

#include <expected>
#include <optional>
#include <string>

namespace file_manager::machines {

void etherload_input(MachinesState& state, std::string text);
void drawer_input(MachinesState& state, std::string text);

// The value to write (trimmed) when the field changed and the set-up may be written; none otherwise.
std::optional<std::string> begin_save_etherload(MachinesState& state, const SaveGuard& guard,
                                                const run::setup::SetupFile& file);
std::optional<std::string> begin_save_drawer(MachinesState& state, const SaveGuard& guard,
                                             const run::setup::SetupFile& file);

std::expected<void, run::setup::SetupError> save_etherload_job(const run::setup::SetupFile& file,
                                                               const std::string& value);
void apply_saved_etherload(MachinesState& state, const run::setup::SetupFile& file,
                           const std::expected<void, run::setup::SetupError>& saved, const Notify& notify);

// The default Apollo's name when the drawer was set; none when there is no default Apollo.
using DrawerSaved = std::expected<std::optional<std::string>, run::setup::SetupError>;
DrawerSaved save_drawer_job(const run::setup::SetupFile& file, const std::string& value);
void apply_saved_drawer(MachinesState& state, const run::setup::SetupFile& file, const std::string& value,
                        const DrawerSaved& saved, const Notify& notify);

} // namespace file_manager::machines
