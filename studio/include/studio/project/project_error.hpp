#pragma once

#include <studio/error.hpp>

#include <cstdint>

namespace studio::project {

// What went wrong making, opening, saving or editing a project (the project file's own faults are a
// ManifestError).
enum class Fault : std::uint8_t {
    Open,          // the project file cannot be opened or is not valid
    NotAProject,   // the folder holds no project file
    Name,          // the project name is empty or not a plain folder name
    Exists,        // the folder already holds a project file
    Create,        // the folder or its starter file could not be made
    ChangedOnDisk, // the project file is not the one last read or written
    Read,          // the project file could not be read
    Parse,         // the project file's text is not a manifest
    Write,         // the project file could not be written
    Folder,        // a folder cannot be attached or detached
    Row,           // a row of a list being edited is incomplete
    Field,         // a value being edited is not valid
    Closed,        // no project is open
    Gone,          // the target being edited no longer exists
};

using ProjectError = Error<Fault>;

} // namespace studio::project
