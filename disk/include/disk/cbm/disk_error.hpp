#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace disk::cbm {

// The engine's failure reasons; the order is part of the contract (variant index).
enum class DiskError : std::uint8_t {
    Unknown,
    ReadOnly,
    InvalidLocation,
    InvalidOffset,
    InvalidHeader,
    InvalidBAM,
    InvalidLayout,
    InvalidRecord,
    ReadOverflow,
    ReadUnderrun,
    WriteUnderrun,
    Unformatted,
    NotFound,
    ChainLoop,
    InvalidChainLink,
    InvalidRelativeFile,
    Unpositioned,
    FilenameTooLong,
    FileExists,
    DiskFull,
    InvalidRecordIndex,
    UnknownFormat,
    GEOSInfoNotFound,
    RecordTooLarge,
    NonLinearFile,
};

// The kinds of I/O failure that callers branch on.
enum class ErrorKind : std::uint8_t {
    Other,
    InvalidInput,
    InvalidData,
    NotFound,
    AlreadyExists,
    PermissionDenied,
};

std::string_view message(DiskError error);
std::string_view debug_name(DiskError error);
ErrorKind kind_of(DiskError error);

// A failure of the engine or of the host system: a kind and a text, plus the engine's own reason
// when the engine produced it.
struct IoError {
    ErrorKind kind = ErrorKind::Other;
    std::string text;
    std::optional<DiskError> disk;

    static IoError from(DiskError error);
    // A host-system failure described by errno.
    static IoError from_errno(int error_number);
    static IoError invalid_data(std::string text);
};

std::optional<DiskError> from_io_error(const IoError& error);

template <class T> using Result = std::expected<T, IoError>;
using Status = std::expected<void, IoError>;

inline std::unexpected<IoError> fail(DiskError error) {
    return std::unexpected(IoError::from(error));
}

} // namespace disk::cbm
