/*
 * Makes private temporary folders and unnamed temporary files. A folder's name joins a prefix, the
 * process id and a counter value, and mkdir itself settles whether that name is free. A Folder
 * deletes its whole tree when it is destroyed.
 */
#include <core/temp_folder.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core::temp {

std::string process_name(std::string_view prefix, std::uint64_t n) {
    return fmt::format("{}{}-{}", prefix, ::getpid(), n);
}

std::expected<std::filesystem::path, NoFolder> make_private_folder(const std::filesystem::path& base,
                                                                   std::string_view prefix,
                                                                   std::atomic<std::uint64_t>& next, int attempts) {
    // This is the result when attempts is zero and no name is tried.
    NoFolder failure{base, EEXIST};
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::filesystem::path folder = base / process_name(prefix, next.fetch_add(1));
        // mkdir never takes over an existing folder or follows a link planted under the name.
        if (::mkdir(folder.c_str(), 0700) == 0) {
            return folder;
        }
        failure = NoFolder{std::move(folder), errno};
        // Only a taken name is worth another try with the next number.
        if (failure.code != EEXIST) {
            break;
        }
    }
    return std::unexpected(std::move(failure));
}

std::expected<UniqueFd, int> anonymous_file() {
    // O_TMPFILE takes a directory and creates a file without a name in it, so nothing has to be
    // unlinked later.
    UniqueFd fd(::open(system_folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        return std::unexpected(errno);
    }
    return fd;
}

std::expected<Folder, int> Folder::make(std::string_view prefix) {
    return Folder(TAMLORE_TRY(new_folder(prefix)));
}

Folder::~Folder() {
    // An empty path_ means there is nothing to delete.
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

} // namespace core::temp
