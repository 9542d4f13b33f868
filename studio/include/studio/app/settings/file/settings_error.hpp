#pragma once

#include <studio/error.hpp>

#include <cstdint>

namespace studio::settings {

// Why the settings file was not saved.
enum class Fault : std::uint8_t {
    Locked,     // its lock could not be taken, or another Studio kept it
    Unreadable, // the file on disk cannot be read, so it is not overwritten
    Unsaved,    // writing it failed
};

using SettingsError = Error<Fault>;

} // namespace studio::settings
