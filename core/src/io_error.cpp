/*
 * Translates errno numbers into an IoKind for branching and into text for showing. Numbers without
 * a case become Other, so only os_error_text, which repeats the number, still tells those apart.
 */
#include <core/io_error.hpp>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace core {

IoKind io_kind_for_errno(int error_number) {
    switch (error_number) {
    case ENOENT:
        return IoKind::NotFound;
    // Both refusals share one kind, so a caller cannot tell EACCES from EPERM by the kind alone.
    case EACCES:
    case EPERM:
        return IoKind::PermissionDenied;
    case ENOTDIR:
        return IoKind::NotADirectory;
    case EISDIR:
        return IoKind::IsADirectory;
    case EEXIST:
        return IoKind::AlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return IoKind::StorageFull;
    case EROFS:
        return IoKind::ReadOnlyFilesystem;
    case ENOTCONN:
        return IoKind::NotConnected;
    case ECONNABORTED:
        return IoKind::ConnectionAborted;
    case ECONNRESET:
        return IoKind::ConnectionReset;
    case EHOSTUNREACH:
        return IoKind::HostUnreachable;
    case ENETDOWN:
        return IoKind::NetworkDown;
    case ETIMEDOUT:
        return IoKind::TimedOut;
    case ESTALE:
        return IoKind::StaleNetworkFileHandle;
    default:
        return IoKind::Other;
    }
}

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers with the text, which may or may not live in the buffer.
    const char* description = ::strerror_r(error_number, buffer, sizeof buffer);
    // ENOENT, number 2 on Linux, gives "No such file or directory (os error 2)" in the C locale.
    return fmt::format("{} (os error {})", description, error_number);
}

} // namespace core
