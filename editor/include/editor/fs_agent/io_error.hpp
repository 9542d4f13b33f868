#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace editor::fs_agent {

// The failure category of a file access (its wire index is the enumerator's value).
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
};
inline constexpr std::uint32_t io_kind_count = 21;

IoKind io_kind_for_errno(int error_number);

// An input-output failure: its category, the operating system's error number when it came from
// the system, and its text.
struct IoError {
    IoKind kind = IoKind::Other;
    std::optional<std::int32_t> os_code;
    std::string message;

    // The system's description of the error number followed by " (os error N)".
    static IoError from_errno(int error_number);
    static IoError custom(IoKind kind, std::string message) { return {kind, std::nullopt, std::move(message)}; }

    bool operator==(const IoError&) const = default;
};

} // namespace editor::fs_agent
