#include <core/platform/rename.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace core::platform {
namespace {

std::error_code from_errno(int code) {
    return {code, std::generic_category()};
}

} // namespace

std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace) {
    if (replace == Replace::Yes) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : from_errno(errno);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    const int refused = errno;
    if (refused != EINVAL && refused != ENOSYS) {
        return from_errno(refused);
    }
    // Some file systems (older FUSE ones among them) lack the flag: a hard link refuses an existing name
    // just as atomically, for files.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno == EEXIST ? from_errno(EEXIST) : from_errno(refused);
    }
    ::unlink(from.c_str());
    return {};
}

} // namespace core::platform
