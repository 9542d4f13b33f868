#pragma once

// Child processes, always started straight from an argument vector (never through a shell).
//
//   core::process::Command c{.program = "git", .args = {"-C", dir, "status"}, .timeout = 10s};
//   c.env["LC_ALL"] = "C";
//   auto out = core::process::run(c);          // expected<Output, Error>
//
// `run` feeds standard input, drains standard output and standard error while the child runs, and on
// the time limit kills the child (its whole process group when it has its own). `Child` is for
// long-running children that are stopped later.
//
// Every child starts with no signal blocked, with SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD,
// SIGUSR1, SIGUSR2 and SIGALRM at their defaults, and with no descriptor of ours beyond its three
// standard streams.

#include <core/unique_fd.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace core::process {

struct Error {
    std::string message; // one sentence: "cannot start git: No such file or directory"
    int code = 0;        // errno
};

struct Command {
    std::string program; // a path, or a name looked up on PATH
    std::vector<std::string> args;
    std::optional<std::filesystem::path> cwd;
    // Environment changes on top of ours: a value sets the variable, none removes it.
    std::map<std::string, std::optional<std::string>> env;
    bool clear_env = false;         // start from an empty environment instead of ours
    bool own_process_group = false; // the child leads a new process group
    // The child leads a new session (and so a new process group) with no controlling terminal: a terminal's
    // job control or Ctrl+C never reaches it, and its group is ended as with `own_process_group`.
    bool own_session = false;
    // The child leads a new session whose controlling terminal is this terminal device, opened as its standard
    // input, output and error (ChildStdio's streams are not used), with every signal's handling at its default.
    std::optional<std::filesystem::path> controlling_terminal;
    std::optional<std::string> stdin_data; // none: standard input reads /dev/null
    std::optional<std::chrono::milliseconds> timeout;
};

struct ExitStatus {
    std::optional<int> code;   // set when the child exited
    std::optional<int> signal; // set when a signal ended it
    bool success() const { return code == 0; }
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

struct Output {
    ExitStatus status;
    bool timed_out = false; // the time limit ended the child
    std::string out;
    std::string err;
    bool success() const { return !timed_out && status.success(); }
};

std::expected<Output, Error> run(const Command& command);

enum class Stdio { Null, Pipe, Inherit, File, Descriptor };

// Where one standard stream of a child goes: /dev/null, a pipe to us, our own stream, a file (an output file
// is created or emptied, readable by its owner alone), or a copy of a descriptor of ours.
struct Stream {
    Stream(Stdio stdio) : kind(stdio) {} // NOLINT(google-explicit-constructor): `.out = Stdio::Pipe` reads best
    static Stream file(std::filesystem::path path) {
        Stream stream(Stdio::File);
        stream.path = std::move(path);
        return stream;
    }
    static Stream descriptor(int fd) {
        Stream stream(Stdio::Descriptor);
        stream.fd = fd;
        return stream;
    }

    Stdio kind;
    std::filesystem::path path; // Stdio::File
    int fd = -1;                // Stdio::Descriptor; stays ours, open
};

struct ChildStdio {
    Stream in = Stdio::Null;
    Stream out = Stdio::Null;
    Stream err = Stdio::Null;
    // Bytes each pipe asked for should hold; the kernel's default size stays when it refuses.
    std::optional<int> pipe_size;
};

// A started child handed over to a caller that signals and reaps it itself.
struct ReleasedChild {
    pid_t pid = -1;
    UniqueFd in, out, err; // the parent's ends of the pipes asked for
};

// A running child. Dropping it stops it (its group, when it has one) and reaps it.
class Child {
  public:
    // `command.stdin_data` and `command.timeout` do not apply here.
    static std::expected<Child, Error> start(const Command& command, ChildStdio stdio);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // The parent's ends of the pipes asked for (invalid otherwise); take them to own them.
    UniqueFd& stdin_pipe() { return in_; }
    UniqueFd& stdout_pipe() { return out_; }
    UniqueFd& stderr_pipe() { return err_; }

    // The exit status when the child has ended, without waiting.
    std::optional<ExitStatus> try_wait();
    ExitStatus wait();
    // Waits at most `limit` for the child to end; none when it still runs then.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
    // SIGTERM to the child (its group), SIGKILL after `grace`, then reaps.
    ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // Gives up the child: from now on the caller stops and reaps it; dropping this object leaves it alone.
    ReleasedChild release();

  private:
    Child() = default;
    void signal_all(int sig) const;

    pid_t pid_ = -1;
    bool group_ = false;
    std::optional<ExitStatus> status_;
    UniqueFd in_, out_, err_;
};

// Looks a program name up on PATH as the start would; none when it is not there.
std::optional<std::filesystem::path> find_program(std::string_view name);

} // namespace core::process
