#pragma once

// The four emulators the file manager starts, with the settings each keeps in the shared set-up.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace file_manager::emulators {

// The order is the display and iteration order everywhere.
enum class Emulator : std::uint8_t { Vice = 0, Xemu = 1, Amiberry = 2, FsUae = 3 };

inline constexpr std::array<Emulator, 4> all_emulators = {Emulator::Vice, Emulator::Xemu, Emulator::Amiberry,
                                                          Emulator::FsUae};
// The two that take Amiga floppy and hard-disk images, in display order.
inline constexpr std::array<Emulator, 2> amiga_emulators = {Emulator::Amiberry, Emulator::FsUae};

// The tool id in the shared set-up, which is also the run destination: "vice-x64sc", "xemu-xmega65",
// "amiberry", "fs-uae".
std::string_view id(Emulator emulator);
// "VICE", "Xemu", "Amiberry", "FS-UAE".
std::string_view label(Emulator emulator);
std::optional<Emulator> from_id(std::string_view id);

// One setting of an emulator's tool entry.
struct Field {
    std::string_view key;
    std::string_view label;
    bool folder = false;
};
std::span<const Field> fields(Emulator emulator);

// "fs-uae" for FS-UAE, "uae" for the others.
std::string_view config_extension(Emulator emulator);
// The folder inside Documents where the emulator keeps its configurations; empty for VICE and Xemu.
std::string_view config_subfolder(Emulator emulator);

} // namespace file_manager::emulators
