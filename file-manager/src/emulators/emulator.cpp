/*
 * Holds the fixed facts about each supported emulator: its id, its label, the fields a user can
 * edit and where its configs live. The ids also serve as tool names in the setup, and from_id
 * searches through id, so the two directions can't disagree.
 */
#include <file_manager/emulators/emulator.hpp>

namespace file_manager::emulators {

namespace {

// The first string of each entry is the key under which the value is stored in the setup. Changing
// one would cut users off from values they have already saved.
constexpr Field program_only[] = {{"program", "Program", false}};
constexpr Field amiberry_fields[] = {
    {"program", "Program", false}, {"config", "Config (.uae)", false}, {"deploy_dir", "Deploy folder", true}};
constexpr Field fs_uae_fields[] = {
    {"program", "Program", false}, {"config", "Config (.fs-uae)", false}, {"deploy_dir", "Deploy folder", true}};

} // namespace

std::string_view id(Emulator emulator) {
    switch (emulator) {
    case Emulator::Vice:
        return "vice-x64sc";
    case Emulator::Xemu:
        return "xemu-xmega65";
    case Emulator::Amiberry:
        return "amiberry";
    case Emulator::FsUae:
        return "fs-uae";
    }
    return "vice-x64sc";
}

std::string_view label(Emulator emulator) {
    switch (emulator) {
    case Emulator::Vice:
        return "VICE";
    case Emulator::Xemu:
        return "Xemu";
    case Emulator::Amiberry:
        return "Amiberry";
    case Emulator::FsUae:
        return "FS-UAE";
    }
    return "VICE";
}

// The match is exact and case-sensitive: "fs-uae" is found, but the label "FS-UAE" isn't.
std::optional<Emulator> from_id(std::string_view text) {
    for (const Emulator emulator : all_emulators)
        if (id(emulator) == text)
            return emulator;
    return std::nullopt;
}

std::span<const Field> fields(Emulator emulator) {
    switch (emulator) {
    case Emulator::Amiberry:
        return amiberry_fields;
    case Emulator::FsUae:
        return fs_uae_fields;
    case Emulator::Vice:
    case Emulator::Xemu:
        break;
    }
    return program_only;
}

// Lower case and without a dot, because floppy_configs compares it with a lowered extension whose
// dot is removed.
std::string_view config_extension(Emulator emulator) {
    return emulator == Emulator::FsUae ? "fs-uae" : "uae";
}

// An empty result means the emulator has no config folder under documents, and floppy_configs then
// adds none.
std::string_view config_subfolder(Emulator emulator) {
    switch (emulator) {
    case Emulator::Amiberry:
        return "Amiberry/Configurations";
    case Emulator::FsUae:
        return "FS-UAE/Configurations";
    case Emulator::Vice:
    case Emulator::Xemu:
        break;
    }
    return {};
}

} // namespace file_manager::emulators
