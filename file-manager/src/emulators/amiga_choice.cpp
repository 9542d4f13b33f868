/*
 * Picks the Amiga emulator to use: a remembered choice wins, then FS-UAE if it alone has a config
 * in the setup, and Amiberry otherwise.
 */
#include <file_manager/emulators/amiga_choice.hpp>

namespace file_manager::emulators {

std::optional<Emulator> remembered_emulator(const std::optional<std::string>& remembered) {
    if (remembered == "fs-uae")
        return Emulator::FsUae;
    if (remembered == "amiberry")
        return Emulator::Amiberry;
    return std::nullopt;
}

Emulator amiga_emulator_in(const std::optional<std::string>& remembered, const run::setup::Setup& setup) {
    if (auto chosen = remembered_emulator(remembered))
        return *chosen;
    if (setup.tool("fs-uae", "config") && !setup.tool("amiberry", "config"))
        return Emulator::FsUae;
    return Emulator::Amiberry;
}

Emulator amiga_emulator(const std::optional<std::string>& remembered, const run::setup::SetupFile& file) {
    auto setup = file.read();
    // A setup file that can't be read counts as an empty setup, so without a remembered choice the
    // answer is Amiberry.
    return amiga_emulator_in(remembered, setup ? *setup : run::setup::Setup());
}

} // namespace file_manager::emulators
