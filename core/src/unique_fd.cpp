/*
 * Closes the descriptor held, if any, before taking the new one.
 */
#include <core/unique_fd.hpp>

#include <unistd.h>

namespace core {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

} // namespace core
