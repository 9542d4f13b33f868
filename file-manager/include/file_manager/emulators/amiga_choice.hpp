#pragma once

// Which Amiga emulator runs a file: the choice the user made last, else what the shared set-up suggests.

#include <file_manager/emulators/emulator.hpp>

#include <run/setup/setup.hpp>
#include <run/setup/setup_file.hpp>

#include <optional>
#include <string>

namespace file_manager::emulators {

// The emulator `remembered` names when it decides by itself, without the set-up.
std::optional<Emulator> remembered_emulator(const std::optional<std::string>& remembered);

// `remembered` is the settings' run choice ("amiga" for executables, "floppy_emulator" for floppy
// images): exactly "fs-uae" or "amiberry" decides. Otherwise FS-UAE when only FS-UAE has a configuration
// set up, else Amiberry.
Emulator amiga_emulator_in(const std::optional<std::string>& remembered, const run::setup::Setup& setup);

// The same over the set-up file as it is now; an unreadable file counts as an empty set-up.
Emulator amiga_emulator(const std::optional<std::string>& remembered, const run::setup::SetupFile& file);

} // namespace file_manager::emulators
