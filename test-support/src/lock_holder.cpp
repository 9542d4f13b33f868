/*
 * Runs flock with a short shell script that writes a word to a pipe once the lock is taken, then
 * becomes the caller's command. The constructor only starts this; wait_held reads the pipe until
 * the word is in, the program ends or the limit passes. Reading uses the word up, so wait_held can
 * succeed once per object.
 */
#include <test_support/lock_holder.hpp>

#include <cerrno>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace test_support {

namespace {

constexpr std::string_view held_word = "held\n";

std::vector<std::string> flock_argv(const std::filesystem::path& lock_file, const std::vector<std::string>& command) {
    // The shell runs only once flock holds the lock: its first line is the word, then it becomes the command.
    std::vector<std::string> argv{"flock", "--exclusive", lock_file.string(), "sh", "-c", "echo held && exec \"$@\"",
                                  "sh"};
    // The last "sh" fills $0, so the command's words start at $1 and "$@" passes each one on
    // unsplit.
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

} // namespace

LockHolder::LockHolder(const std::filesystem::path& lock_file, const std::vector<std::string>& command)
    : RunningProgram(flock_argv(lock_file, command),
                     {.stdio = {.out = core::process::Stdio::Pipe, .err = core::process::Stdio::Inherit}}) {}

bool LockHolder::wait_held(std::chrono::milliseconds limit) {
    if (!started())
        return false;
    const int fd = child().stdout_pipe().get();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string said;
    // The word may come in pieces: after "he", 2 of 5 bytes, the loop reads on within the same
    // deadline.
    while (said.size() < held_word.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[16];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // flock ended (it could not take the lock, or the command is gone)
        said.append(buffer, static_cast<std::size_t>(got));
    }
    // Not an equality test, since a read takes up to 16 bytes and may include the command's own
    // first output.
    return said.starts_with(held_word);
}

} // namespace test_support
