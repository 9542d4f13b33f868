/*
 * Checks how system error numbers become error values with a portable kind, the original number
 * and a readable text. One table drives both the error object and the free text function, so the
 * two cannot drift apart.
 */
#include <core/io_error.hpp>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using core::IoKind;

// Every error number a caller branches on has its kind, and the text is the one our messages have always
// shown: the system's description, then the number.
TEST(IoError, ErrorNumbersGiveTheirKindAndText) {
    // Kinds are coarser than numbers: EACCES and EPERM are both PermissionDenied, ENOSPC and
    // EDQUOT both StorageFull. Numbers without a kind of their own, such as EFBIG, become Other,
    // as do 0 and the unassigned 4242. The expected texts spell out Linux numbering, so ETIMEDOUT
    // has to read 110.
    const struct {
        int error_number;
        IoKind kind;
        const char* text;
    } cases[] = {
        {ENOENT, IoKind::NotFound, "No such file or directory (os error 2)"},
        {EACCES, IoKind::PermissionDenied, "Permission denied (os error 13)"},
        {EPERM, IoKind::PermissionDenied, "Operation not permitted (os error 1)"},
        {ENOTDIR, IoKind::NotADirectory, "Not a directory (os error 20)"},
        {EISDIR, IoKind::IsADirectory, "Is a directory (os error 21)"},
        {EEXIST, IoKind::AlreadyExists, "File exists (os error 17)"},
        {ENOSPC, IoKind::StorageFull, "No space left on device (os error 28)"},
        {EDQUOT, IoKind::StorageFull, "Disk quota exceeded (os error 122)"},
        {EROFS, IoKind::ReadOnlyFilesystem, "Read-only file system (os error 30)"},
        {ENOTCONN, IoKind::NotConnected, "Transport endpoint is not connected (os error 107)"},
        {ECONNABORTED, IoKind::ConnectionAborted, "Software caused connection abort (os error 103)"},
        {ECONNRESET, IoKind::ConnectionReset, "Connection reset by peer (os error 104)"},
        {EHOSTUNREACH, IoKind::HostUnreachable, "No route to host (os error 113)"},
        {ENETDOWN, IoKind::NetworkDown, "Network is down (os error 100)"},
        {ETIMEDOUT, IoKind::TimedOut, "Connection timed out (os error 110)"},
        {ESTALE, IoKind::StaleNetworkFileHandle, "Stale file handle (os error 116)"},
        {EFBIG, IoKind::Other, "File too large (os error 27)"},
        {EPIPE, IoKind::Other, "Broken pipe (os error 32)"},
        {0, IoKind::Other, "Success (os error 0)"},
        {4242, IoKind::Other, "Unknown error 4242 (os error 4242)"},
    };
    for (const auto& c : cases) {
        const auto error = core::IoError::from_errno(c.error_number);
        EXPECT_EQ(error.kind, c.kind) << c.text;
        // The number must survive even when the kind is Other, because it is then what tells EFBIG
        // from EPIPE.
        EXPECT_EQ(error.os_code, c.error_number) << c.text;
        EXPECT_EQ(error.message, c.text);
        EXPECT_EQ(core::os_error_text(c.error_number), c.text);
    }
}

} // namespace
