#pragma once

// Failures of file and socket access as values callers can branch on: what went wrong, the system's error
// number when the system reported it, and the sentence the user reads.
//
//   if (::unlink(path) != 0) return std::unexpected(core::IoError::from_errno(errno));
//   if (error.kind == core::IoKind::NotFound) ...

#include <cstdint>
#include <optional>
#include <string>

namespace core {

// The category of a failed access. The values never change: the read helper's messages carry them as numbers.
enum class IoKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    NotADirectory,
    IsADirectory,
    NotConnected,
    ConnectionAborted,
    ConnectionReset,
    HostUnreachable,
    NetworkDown,
    TimedOut,
    StaleNetworkFileHandle,
    ReadOnlyFilesystem,
    InvalidData,
    Other,
    Cancelled,
    HelperStopped,
    HelperUnavailable,
    Unsendable,
    Busy,
    FileTooLarge,
    Internal,
    AlreadyExists,
    StorageFull,
};
inline constexpr std::uint32_t io_kind_count = 23;

IoKind io_kind_for_errno(int error_number);

// The system's description of the error number followed by the number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

struct IoError {
    IoKind kind = IoKind::Other;
    std::optional<std::int32_t> os_code; // the system's error number, when the system reported the failure
    std::string message;

    static IoError from_errno(int error_number) {
        return {io_kind_for_errno(error_number), error_number, os_error_text(error_number)};
    }
    static IoError custom(IoKind kind, std::string message) { return {kind, std::nullopt, std::move(message)}; }

    bool operator==(const IoError&) const = default;
};

} // namespace core
