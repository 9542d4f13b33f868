#pragma once

// Mounting a remote folder over SSH into an empty local folder with the external `sshfs`, and unmounting
// it again. Options never ask questions, error output is captured within a bound, and every run ends
// within 12 seconds.

#include <file_manager/sources/provider.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace file_manager::sshfs {

inline constexpr std::chrono::milliseconds time_limit{12000};
inline constexpr std::size_t stderr_limit = 16384;

struct Programs {
    std::vector<std::string> mount = {"/usr/local/bin/sshfs", "/opt/homebrew/bin/sshfs", "/opt/local/bin/sshfs"};
    std::string mount_fallback = "sshfs"; // looked up on PATH
    // fusermount3 unmounts what the user mounted; umount what root did.
    std::vector<std::vector<std::string>> unmount = {
        {"/usr/bin/fusermount3", "-u"}, {"/bin/fusermount3", "-u"}, {"/usr/bin/umount"}, {"/bin/umount"}};
    // A mount made after a connect gave up is detached even while something holds it busy: it was never the
    // user's, and left behind it would stay until the next restart.
    std::vector<std::vector<std::string>> detach = {{"/usr/bin/fusermount3", "-u", "-z"},
                                                    {"/bin/fusermount3", "-u", "-z"},
                                                    {"/usr/bin/umount", "-l"},
                                                    {"/bin/umount", "-l"}};
    std::chrono::milliseconds limit = time_limit; // of a mount or an unmount
};

Status connect(std::string_view remote, const std::filesystem::path& mount_point, const Programs& programs = {});
Status disconnect(const std::filesystem::path& mount_point, const Programs& programs = {});

std::string stderr_suffix(std::string_view output);
// A raw wait status into success or "{label} exited {detail}{suffix}".
Status status_result(std::string_view label, int wait_status, std::string_view output);

} // namespace file_manager::sshfs
