/*
 * Mounts and unmounts remote folders by running outside programs and checking the result in the
 * mount table. connect checks its input, starts sshfs, and succeeds only when the program has
 * exited with status 0 and the mount is in the table. disconnect runs the first unmount command
 * that is installed. In both, a second thread collects stderr while the caller polls the child
 * against a time limit. A connect that runs out of time uses disconnect to remove a mount that
 * came too late.
 */
#include <file_manager/sshfs/sshfs.hpp>
#include <file_manager/sources/mounts.hpp>

#include <core/process.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace file_manager::sshfs {
namespace {

using Clock = std::chrono::steady_clock;
// Both wait loops sleep this long between checks, so a wait can run past its limit by about one
// interval.
constexpr auto poll_interval = std::chrono::milliseconds(50);

std::unexpected<ProviderError> sshfs_could_not(std::string_view action, int code) {
    const ProviderErrorKind kind = code == ENOENT                    ? ProviderErrorKind::NotFound
                                   : code == EACCES || code == EPERM ? ProviderErrorKind::PermissionDenied
                                                                     : ProviderErrorKind::Other;
    return fail(kind, fmt::format("Could not {}: {}", action, std::generic_category().message(code)));
}

// Drains the pipe to its end, keeping the first bytes only, so the writer never blocks on a full pipe.
std::future<std::string> read_bounded(core::UniqueFd pipe) {
    // The lambda owns the descriptor. The result is ready only when every write end of the pipe is
    // closed, and even dropping the future waits for that, so a child that hangs must be stopped
    // first.
    return std::async(std::launch::async, [pipe = std::move(pipe)] {
        std::string kept;
        char chunk[4096];
        while (true) {
            const ssize_t got = ::read(pipe.get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // End of file and a read error are treated alike: what was kept so far is the result.
            if (got <= 0) {
                return kept;
            }
            // With 100 bytes of room left and 4096 read, 100 are kept; after that 0 are, while
            // reading goes on. The inner min keeps the unsigned subtraction from wrapping around.
            kept.append(chunk, std::min<std::size_t>(static_cast<std::size_t>(got),
                                                     stderr_limit - std::min(stderr_limit, kept.size())));
        }
    });
}

// Drops the fraction: 1500 ms is reported as 1 second.
long long seconds_of(std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
}

// Packs the status in the layout of a POSIX wait status, which status_result takes apart again:
// exit code 1 becomes 256, and signal 9 stays 9.
int raw_status(const core::process::ExitStatus& status) {
    if (status.signal) {
        return *status.signal & 0x7F;
    }
    return (status.code.value_or(0) & 0xFF) << 8;
}

// `errors` can be read only once, since get() empties the future.
struct Started {
    core::process::Child child;
    std::future<std::string> errors;
};

// The error is an errno value. A failure that carries no code is passed on as ENOENT, which
// connect reports as a missing program.
std::expected<Started, int> start_program(const std::string& program, const std::vector<std::string>& args) {
    core::process::Command command{.program = program, .args = args};
    // Keeps the program's messages untranslated, as they end up in the error text.
    command.env["LC_ALL"] = "C";
    auto child = core::process::Child::start(
        command, {core::process::Stdio::Null, core::process::Stdio::Null, core::process::Stdio::Pipe});
    if (!child) {
        return std::unexpected(child.error().code != 0 ? child.error().code : ENOENT);
    }
    // The pipe has to be taken out before the child itself is moved into Started.
    auto errors = read_bounded(std::move(child->stderr_pipe()));
    return Started{std::move(*child), std::move(errors)};
}

// Follows links, so a link to a program counts. PATH is not searched and the execute permission is
// not tested.
bool is_regular_program(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Clean-up after a connect that gave up: a mount left behind is worse than a wait, so a short connect limit
// does not also cut short the unmount on a loaded machine.
Status unmount_quietly(const std::filesystem::path& mount_point, const Programs& programs) {
    Programs cleanup = programs;
    // A limit of 3 seconds is raised to 10, while one of 30 seconds stays.
    cleanup.limit = std::max(programs.limit, std::chrono::milliseconds(std::chrono::seconds(10)));
    auto unmounted = disconnect(mount_point, cleanup);
    if (unmounted)
        return unmounted;
    // Busy, most likely: anything that looks into the new mount for a moment (a listing of every mount's free
    // space) makes the plain unmount fail.
    cleanup.unmount = cleanup.detach;
    // Goes through the whole of disconnect again, including its check that a remote mount is still
    // there.
    return disconnect(mount_point, cleanup);
}

} // namespace

// Gives ": text" ready to append to a message, or nothing when the output is blank, so messages do
// not end in a bare colon.
std::string stderr_suffix(std::string_view output) {
    const std::string text = core::utf8::to_lossy(output);
    const std::string_view trimmed = core::utf8::trim(text);
    return trimmed.empty() ? std::string() : ": " + std::string(trimmed);
}

Status status_result(std::string_view label, int wait_status, std::string_view output) {
    if (wait_status == 0) {
        return {};
    }
    // The low seven bits hold a signal and the next byte the exit code, so 256 with the output
    // "denied" reads "SSHFS exited with status 1: denied".
    const std::string detail = (wait_status & 0x7F) != 0 ? std::string("after a signal")
                                                         : fmt::format("with status {}", (wait_status >> 8) & 0xFF);
    return fail(ProviderErrorKind::Unavailable, fmt::format("{} exited {}{}", label, detail, stderr_suffix(output)));
}

Status connect(std::string_view remote, const std::filesystem::path& mount_point, const Programs& programs) {
    // The first candidate that is a regular file wins. The fallback is not checked here; if it
    // cannot be found, the start below fails with ENOENT.
    std::string program = programs.mount_fallback;
    for (const auto& candidate : programs.mount) {
        if (is_regular_program(candidate)) {
            program = candidate;
            break;
        }
    }
    // Has to come before the test for "-", because front() is undefined on an empty view.
    if (core::utf8::trim(remote).empty() || remote.find(':') == std::string_view::npos) {
        return fail(ProviderErrorKind::InvalidInput, "Remote must use SSHFS form 'ssh-config-host:/remote/path'.");
    }
    // A leading "-" would reach sshfs as an option (-oProxyCommand=… runs a command).
    if (core::utf8::trim(remote).front() == '-') {
        return fail(ProviderErrorKind::InvalidInput, "Remote must use SSHFS form 'ssh-config-host:/remote/path'.");
    }
    if (!mount_point.is_absolute()) {
        return fail(ProviderErrorKind::InvalidInput, "Mount point must be an absolute path.");
    }
    struct stat info {};
    if (::stat(mount_point.c_str(), &info) != 0) {
        return sshfs_could_not("read the mount point", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return fail(ProviderErrorKind::InvalidInput, "Mount point is not a directory.");
    }
    DIR* folder = ::opendir(mount_point.c_str());
    if (folder == nullptr) {
        return sshfs_could_not("read the mount point", errno);
    }
    bool empty = true;
    // The "." and ".." entries are present in an empty folder too, so only another name counts.
    // One is enough to stop.
    while (const dirent* item = ::readdir(folder)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(folder);
    if (!empty) {
        return fail(ProviderErrorKind::InvalidInput, "Mount point must be empty.");
    }

    // BatchMode makes ssh fail instead of asking for a password, which nobody could answer with
    // stdin closed off. The "--" ends the options, so the remote and the mount point are taken as
    // plain arguments.
    auto started = start_program(program, {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o",
                                           "ConnectionAttempts=1", "--", std::string(remote), mount_point.string()});
    if (!started) {
        if (started.error() == ENOENT) {
            return fail(ProviderErrorKind::Unavailable,
                        "SSHFS is unavailable. Install 'sshfs' and ensure it is on PATH.");
        }
        return sshfs_could_not("start SSHFS", started.error());
    }
    const auto deadline = Clock::now() + programs.limit;
    bool exited = false;
    std::string output;
    // Waits in two stages: first for the program to exit, then, with `exited` set, for the mount
    // to show up in the table. A nonzero status ends the wait at once.
    while (true) {
        if (!exited) {
            if (auto status = started->child.try_wait()) {
                exited = true;
                output = started->errors.get();
                if (auto clean = status_result("SSHFS", raw_status(*status), output); !clean) {
                    return clean;
                }
            }
        }
        // sshfs shows its mount before the SSH handshake ends and takes it away again when the handshake
        // fails; only a mount that is there once the program has put itself in the background counts.
        if (exited) {
            auto root = mounts::remote_mount_root(mount_point);
            if (!root) {
                return sshfs_could_not("read the mount table", root.error().code.value());
            }
            // The root found may be that of an outer remote mount: for "/mnt/a/b" inside a remote
            // "/mnt/a" it is "/mnt/a" until the new mount appears. Only an exact match is success.
            if (*root && *root == mount_point) {
                return {};
            }
        }
        // Tested after the checks above, so even a limit of zero gets one look at the child.
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    // After an exit the output has already been fetched, and a second get() would be an error. The
    // child is stopped first because get() waits for the pipe to close.
    if (!exited) {
        started->child.stop(std::chrono::milliseconds(500));
        output = started->errors.get();
    }
    // A mount that appears just after the deadline would be left behind for a connect that failed.
    if (auto late = mounts::remote_mount_root(mount_point); late && *late && **late == mount_point) {
        (void)unmount_quietly(mount_point, programs);
    }
    return fail(ProviderErrorKind::Unavailable, fmt::format("SSHFS did not create a remote mount within {} seconds{}",
                                                            seconds_of(programs.limit), stderr_suffix(output)));
}

// Each candidate is a program followed by its arguments and must not be empty. Only the first
// installed one is run: if it fails, its error is returned and the rest are not tried.
Status disconnect(const std::filesystem::path& mount_point, const Programs& programs) {
    // Only the root of a remote mount is ever unmounted: never a local disk named by mistake.
    auto remote = mounts::is_remote_mount_point(mount_point);
    if (!remote) {
        return sshfs_could_not("read the mount table", remote.error().code.value());
    }
    if (!*remote) {
        return fail(ProviderErrorKind::InvalidInput,
                    fmt::format("{} is not the root of a remote mount.", mount_point.string()));
    }
    std::vector<std::string> missing;
    for (const auto& candidate : programs.unmount) {
        if (!is_regular_program(candidate.front())) {
            missing.push_back(candidate.front());
            continue;
        }
        // {"/bin/umount", "-l"} for "/mnt/a" runs "/bin/umount -l /mnt/a".
        std::vector<std::string> args(candidate.begin() + 1, candidate.end());
        args.push_back(mount_point.string());
        auto started = start_program(candidate.front(), args);
        if (!started) {
            return sshfs_could_not("unmount remote filesystem", started.error());
        }
        const auto deadline = Clock::now() + programs.limit;
        std::optional<core::process::ExitStatus> status;
        while (!(status = started->child.try_wait())) {
            if (Clock::now() >= deadline) {
                // As in connect, the child is stopped before its output is collected, or the wait
                // for the pipe could outlast the limit.
                started->child.stop(std::chrono::milliseconds(500));
                (void)started->errors.get();
                return fail(ProviderErrorKind::Other,
                            fmt::format("Could not unmount remote filesystem: command did not exit within {} seconds",
                                        seconds_of(programs.limit)));
            }
            std::this_thread::sleep_for(poll_interval);
        }
        return status_result("Unmount", raw_status(*status), started->errors.get());
    }
    // Reached only when no candidate was a regular file, so the message can name every program
    // that was looked for.
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        names += (i == 0 ? "" : ", ") + missing[i];
    }
    return fail(ProviderErrorKind::Unavailable,
                fmt::format("Cannot disconnect the remote mount: none of {} is available.", names));
}

} // namespace file_manager::sshfs
