#include <file_manager/emulators/amiga_choice.hpp>

namespace file_manager::emulators {

Emulator amiga_emulator_in(const std::optional<std::string>& remembered, const run::setup::Setup& setup) {
    if (remembered == "fs-uae")
        return Emulator::FsUae;
    if (remembered == "amiberry")
        return Emulator::Amiberry;
    if (setup.tool("fs-uae", "config") && !setup.tool("amiberry", "config"))
        return Emulator::FsUae;
    return Emulator::Amiberry;
}

Emulator amiga_emulator(const std::optional<std::string>& remembered, const run::setup::SetupFile& file) {
    auto setup = file.read();
    return amiga_emulator_in(remembered, setup ? *setup : run::setup::Setup());
}

} // namespace file_manager::emulators
