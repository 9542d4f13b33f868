#include "term/pty.hpp"

#include "scratch_folders.hpp"

#include <core/platform/services.hpp>
#include <core/process.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace term {
namespace {

std::mutex PTY_ALLOCATION;

// Waits until the process behind a pidfd has ended (it may be reaped already), without reaping it.
void wait_gone(int pidfd) {
    pollfd p{pidfd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// Once the terminal has ended, the shell is gone or on its way, and with it the need for its scratch folder: a
// shell that ended on its own (killed, or its exit) leaves none behind while its terminal stays open.
void read_loop(int fd, std::shared_ptr<ChunkQueue> output, int shell_pidfd,
               std::optional<std::filesystem::path> scratch) {
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of file, or EIO once the shell's side is closed
        if (!output->push(std::string(buffer, static_cast<std::size_t>(n))))
            break;
    }
    ::close(fd);
    output->finish();
    if (shell_pidfd < 0)
        return;
    if (scratch) {
        wait_gone(shell_pidfd);
        scratch_folders::remove(*scratch);
    }
    ::close(shell_pidfd);
}

void write_loop(int fd, std::shared_ptr<ChunkQueue> input) {
    while (auto chunk = input->pop_wait()) {
        std::string_view rest = *chunk;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the chunk is dropped
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
}

// Waits for the child, sending SIGKILL when it outlives the grace after its hang-up.
void reap(pid_t pid, std::chrono::milliseconds grace, std::optional<std::filesystem::path> scratch) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool gone = false;
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int r;
        do
            r = ::poll(&p, 1, static_cast<int>(grace.count()));
        while (r < 0 && errno == EINTR);
        gone = r > 0;
        ::close(pidfd);
    }
    // The pid is still ours to signal: only this thread reaps it. The shell leads its own process group, so
    // the group goes too: nothing started in the terminal outlives it.
    if (!gone) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (scratch)
        scratch_folders::remove(*scratch);
}

} // namespace

std::expected<std::unique_ptr<Pty>, std::string> Pty::spawn(std::uint16_t cols, std::uint16_t rows,
                                                            const SpawnOptions& options) {
    const Environment parent = options.environment ? *options.environment : process_environment();
    const std::string shell = user_shell(parent);
    auto pty = std::unique_ptr<Pty>(new Pty());
    pty->grace_ = options.hangup_grace;
    pty->integration_ = prepare_integration(shell, parent);
    const auto locale = options.locale_identifier ? options.locale_identifier : core::platform::os_locale_identifier();
    const Environment env = child_env(parent, pty->integration_, locale);
    const std::string program = program_path(shell, parent);
    pty->argv_ = {program};
    if (pty->integration_.kind == IntegrationKind::Bash)
        pty->argv_ = {program, "--rcfile", pty->integration_.script->string(), "-i"};

    std::optional<std::string> folder;
    if (options.working_folder && !options.working_folder->empty())
        folder = options.working_folder;
    else if (auto home = parent.find("HOME"); home != parent.end() && !home->second.empty())
        folder = home->second;
    if (folder && folder->find('\0') != std::string::npos)
        folder.reset();

    // The shell starts without this large process being copied for it: a session of its own with the terminal as
    // its controlling one on descriptors 0 to 2 and no others, default signal handling and nothing blocked, as a
    // login shell expects. A folder that is gone leaves it where this process is, as after a failed cd.
    core::process::Command command{
        .program = pty->argv_.front(), .args = {pty->argv_.begin() + 1, pty->argv_.end()}, .clear_env = true};
    for (const auto& [name, value] : env)
        if (name.find('\0') == std::string::npos && value.find('\0') == std::string::npos)
            command.env.emplace(name, value);
    std::error_code missing;
    if (folder && std::filesystem::is_directory(*folder, missing))
        command.cwd = *folder;
    const std::string exec_failed = program.empty() ? std::string("No shell could be started: SHELL is empty.\r\n")
                                                    : "The shell " + program + " could not be started.\r\n";

    std::lock_guard allocation(PTY_ALLOCATION);
    // Both sides close-on-exec from the start, so no other child started meanwhile keeps them open.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return std::unexpected(std::string("The terminal could not be opened: ") + std::strerror(errno) + ".");
    char slave_name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave_name, sizeof slave_name) != 0) {
        const int e = errno;
        ::close(master);
        return std::unexpected(std::string("The terminal could not be opened: ") + std::strerror(e) + ".");
    }
    const int slave = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int e = errno;
        ::close(master);
        return std::unexpected(std::string("The terminal could not be opened: ") + std::strerror(e) + ".");
    }
    winsize size{rows, cols, 0, 0};
    ::ioctl(slave, TIOCSWINSZ, &size);

    command.controlling_terminal = slave_name;
    auto started = core::process::Child::start(command, {});
    pid_t pid = -1;
    if (started) {
        pid = started->release().pid;
    } else if (started.error().code == EAGAIN || started.error().code == ENOMEM) {
        // Only a process that could not be made is a failure of the call; a shell that cannot run is shown.
        ::close(slave);
        ::close(master);
        return std::unexpected(std::string("The shell could not be started: ") + std::strerror(started.error().code) +
                               ".");
    } else {
        // Said on the terminal itself, where the user looks for the shell; the terminal ends once it is read.
        (void)!::write(slave, exec_failed.data(), exec_failed.size());
    }
    ::close(slave);
    pty->master_ = master;
    pty->pid_ = pid;
    const int read_fd = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    const int write_fd = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    pty->input_ = std::make_shared<ChunkQueue>(0, INPUT_QUEUE_BYTES);
    pty->output_ = std::make_shared<ChunkQueue>(OUTPUT_QUEUE_CHUNKS);
    if (read_fd < 0 || write_fd < 0) {
        if (read_fd >= 0)
            ::close(read_fd);
        if (write_fd >= 0)
            ::close(write_fd);
        pty->output_->finish();
        return std::unexpected(std::string("The terminal could not be opened: ") + std::strerror(errno) + ".");
    }
    // The shell's own handle, taken before anyone can reap it, so that a reused process id is never waited on.
    const int shell_pidfd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    std::thread(read_loop, read_fd, pty->output_, shell_pidfd, pty->integration_.scratch).detach();
    std::thread(write_loop, write_fd, pty->input_).detach();
    return pty;
}

bool Pty::child_has_exited() {
    if (exited_ || pid_ <= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ && (WIFEXITED(status) || WIFSIGNALED(status)))
        exited_ = true;
    return exited_;
}

void Pty::write(std::string_view bytes) {
    if (child_has_exited())
        return;
    // In pieces, so a huge paste into a program that never reads fills the queue to its limit and no further.
    constexpr std::size_t PIECE = 64 * 1024;
    while (!bytes.empty()) {
        const std::size_t n = std::min(PIECE, bytes.size());
        if (!input_->offer(std::string(bytes.substr(0, n))))
            return;
        bytes.remove_prefix(n);
    }
}

void Pty::resize(std::uint16_t cols, std::uint16_t rows) {
    if (master_ < 0)
        return;
    winsize size{rows, cols, 0, 0};
    ::ioctl(master_, TIOCSWINSZ, &size);
}

Pty::~Pty() {
    if (child_has_exited()) {
        // Removing files can wait on a slow temporary folder, and the owner is the window's thread.
        if (integration_.scratch)
            std::thread([](const std::filesystem::path& scratch) { scratch_folders::remove(scratch); },
                        *integration_.scratch)
                .detach();
    } else {
        ::kill(pid_, SIGHUP);
        std::thread(reap, pid_, grace_, integration_.scratch).detach();
    }
    if (master_ >= 0)
        ::close(master_);
    if (input_)
        input_->finish();
    if (output_)
        output_->close();
}

} // namespace term
