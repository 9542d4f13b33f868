/*
 * Describes disk errors and turns them, and errno values, into IoError. One table holds the name,
 * kind and message for each DiskError, and message(), debug_name() and kind_of() are lookups in
 * it. An IoError made from a DiskError carries that value along, so from_io_error() can recover
 * it; one made from errno or free text carries none.
 */
#include <array>
#include <cerrno>
#include <cstring>
#include <disk/cbm/disk_error.hpp>

namespace disk::cbm {
namespace {

struct ErrorRow {
    std::string_view name;
    ErrorKind kind;
    std::string_view message;
};

// Indexed by the numeric value of DiskError, so the rows must stand in the enum's order and a new
// error needs its row at the matching place. A missing row would compile and shift or blank the
// texts, while a row beyond the stated size would not compile.
constexpr std::array<ErrorRow, 25> rows{{
    {"Unknown", ErrorKind::Other, "Unknown error"},
    {"ReadOnly", ErrorKind::Other, "Write access attempted to read-only media"},
    {"InvalidLocation", ErrorKind::InvalidInput, "Bad track or sector"},
    {"InvalidOffset", ErrorKind::InvalidInput, "Offset out of bounds"},
    {"InvalidHeader", ErrorKind::InvalidData, "Invalid header"},
    {"InvalidBAM", ErrorKind::InvalidData, "Invalid BAM"},
    {"InvalidLayout", ErrorKind::InvalidData, "Invalid layout"},
    {"InvalidRecord", ErrorKind::InvalidInput, "Record out of bounds"},
    {"ReadOverflow", ErrorKind::InvalidInput, "Read overflow"},
    {"ReadUnderrun", ErrorKind::InvalidInput, "Read underrun"},
    {"WriteUnderrun", ErrorKind::InvalidInput, "Write underrun"},
    {"Unformatted", ErrorKind::InvalidData, "Attempt to use unformatted media"},
    {"NotFound", ErrorKind::NotFound, "File not found"},
    {"ChainLoop", ErrorKind::InvalidData, "Chain loop detected"},
    {"InvalidChainLink", ErrorKind::InvalidData, "Invalid chain link"},
    {"InvalidRelativeFile", ErrorKind::InvalidData, "Invalid relative file layout"},
    {"Unpositioned", ErrorKind::InvalidInput, "Attempt to write a resource with no embedded position"},
    {"FilenameTooLong", ErrorKind::InvalidInput, "Filename exceeds maximum length"},
    {"FileExists", ErrorKind::InvalidInput, "A file with the specified filename already exists"},
    {"DiskFull", ErrorKind::Other, "Disk is full"},
    {"InvalidRecordIndex", ErrorKind::InvalidInput, "Invalid record index"},
    {"UnknownFormat", ErrorKind::InvalidData, "Unknown format"},
    {"GEOSInfoNotFound", ErrorKind::InvalidData, "A required GEOS info block was not found."},
    {"RecordTooLarge", ErrorKind::InvalidData, "A record exceeded the maximum size."},
    {"NonLinearFile", ErrorKind::InvalidInput, "Attempt to linearly access non-linear file."},
}};

// The index isn't range-checked: error must be a declared DiskError that has a row.
const ErrorRow& row(DiskError error) {
    return rows[static_cast<std::size_t>(error)];
}

} // namespace

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view message(DiskError error) {
    return row(error).message;
}

std::string_view debug_name(DiskError error) {
    return row(error).name;
}

ErrorKind kind_of(DiskError error) {
    return row(error).kind;
}

IoError IoError::from(DiskError error) {
    return IoError{kind_of(error), std::string(message(error)), error};
}

// Codes not listed become Other but keep the system's text. An existing host file gives
// AlreadyExists here, whereas DiskError::FileExists, for a name on the disk image, is
// InvalidInput.
IoError IoError::from_errno(int error_number) {
    ErrorKind kind = ErrorKind::Other;
    switch (error_number) {
    case ENOENT:
        kind = ErrorKind::NotFound;
        break;
    case EEXIST:
        kind = ErrorKind::AlreadyExists;
        break;
    case EACCES:
    case EPERM:
        kind = ErrorKind::PermissionDenied;
        break;
    case EINVAL:
        kind = ErrorKind::InvalidInput;
        break;
    default:
        break;
    }
    // The text is copied into the IoError at once, because a later strerror call may overwrite its
    // buffer.
    return IoError{kind, std::strerror(error_number), std::nullopt};
}

IoError IoError::invalid_data(std::string text) {
    return IoError{ErrorKind::InvalidData, std::move(text), std::nullopt};
}

// Empty for errors that didn't start as a DiskError.
std::optional<DiskError> from_io_error(const IoError& error) {
    return error.disk;
}

} // namespace disk::cbm
