#include "project/rename_no_replace.hpp"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace studio::project {

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

} // namespace studio::project
