/*
 * Starts a child with posix_spawn and looks up programs on PATH. spawn turns each requested stream
 * into a pair of ends, records as file actions and attributes what the child has to do before it
 * runs the program, builds argv and the environment, and hands back the pid with the parent's pipe
 * ends. Failures come back as an Error carrying the errno value. The order of the file actions
 * matters, because the child carries them out in the order they were added.
 */
#include "process/spawn.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace core::process::detail {
namespace {

Error failure(const std::string& program, int code) {
    return Error{fmt::format("cannot start {}: {}", program, std::strerror(code)), code};
}

// Ends of one standard stream: what the child gets and what we keep.
struct StreamEnds {
    UniqueFd child;
    UniqueFd parent;
};

// Both ends stay empty for Inherit, so spawn adds no action and the child keeps our stream. The
// parent end is filled for Pipe alone. All descriptors are close-on-exec: a write end leaking into
// another child would hold back end of file on the pipe.
std::expected<StreamEnds, int> make_stream(const Stream& stream, bool child_reads, std::optional<int> pipe_size) {
    StreamEnds ends;
    int fd = -1;
    switch (stream.kind) {
    case Stdio::Inherit:
        return ends;
    case Stdio::Null:
        // Opened for reading and writing, so that it serves as input or output alike.
        fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        break;
    case Stdio::File:
        fd = ::open(stream.path.c_str(), (child_reads ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC) | O_CLOEXEC, 0600);
        break;
    case Stdio::Descriptor:
        // A copy above the standard streams, so that moving it into place never overwrites another.
        fd = ::fcntl(stream.fd, F_DUPFD_CLOEXEC, 3);
        break;
    case Stdio::Pipe:
        break;
    }
    if (stream.kind != Stdio::Pipe) {
        if (fd < 0) {
            return std::unexpected(errno);
        }
        ends.child.reset(fd);
        return ends;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    // The size is a request: if the kernel refuses it, the pipe keeps its default size and the
    // start goes on.
    if (pipe_size) {
        (void)::fcntl(read_end.get(), F_SETPIPE_SZ, *pipe_size);
    }
    if (child_reads) {
        ends.child = std::move(read_end);
        ends.parent = std::move(write_end);
    } else {
        ends.child = std::move(write_end);
        ends.parent = std::move(read_end);
    }
    return ends;
}

// Inherited variables come first, then the command's changes: a value replaces, an empty optional
// removes. With LANG=C inherited and LANG set to de_DE, the child gets LANG=de_DE once. Where an
// inherited name occurs twice, emplace keeps the first, and the map leaves the result sorted by
// name.
std::vector<std::string> environment(const Command& command) {
    std::map<std::string, std::string> vars;
    if (!command.clear_env) {
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
            std::string_view entry(*e);
            auto eq = entry.find('=');
            if (eq != std::string_view::npos) {
                vars.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
            }
        }
    }
    for (const auto& [name, value] : command.env) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) {
        out.push_back(name + "=" + value);
    }
    return out;
}

// Frees both objects on each way out of spawn, including the early return when the program is not
// found.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

} // namespace

void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // A handler the program has installed is left as it is; only the default action, which
        // would end the process, gives way to ignoring.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
}

// Exit code 3 gives code 3, and an end by SIGKILL gives signal 9. A raw value that is neither
// leaves both fields at their defaults.
ExitStatus status_from_wait(int raw) {
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    return status;
}

std::expected<Spawned, Error> spawn(const Command& command, ChildStdio stdio) {
    ignore_sigpipe_once();
    // A child on a controlling terminal opens it for all three streams itself.
    if (command.controlling_terminal) {
        stdio.in = stdio.out = stdio.err = Stdio::Inherit;
    }
    auto in = make_stream(stdio.in, true, stdio.pipe_size);
    auto out = make_stream(stdio.out, false, stdio.pipe_size);
    auto err = make_stream(stdio.err, false, stdio.pipe_size);
    // Reports the first failure in the order stdin, stdout, stderr; the ends already opened are
    // closed as the three results go out of scope.
    for (const auto* s : {&in, &out, &err}) {
        if (!*s) {
            return std::unexpected(failure(command.program, s->error()));
        }
    }

    SpawnSetup setup;
    const std::pair<StreamEnds*, int> streams[] = {{&*in, 0}, {&*out, 1}, {&*err, 2}};
    if (command.controlling_terminal) {
        // The C library makes the new session before the file actions run, and a session leader's first
        // terminal opened without O_NOCTTY becomes its controlling one.
        posix_spawn_file_actions_addopen(&setup.actions, 0, command.controlling_terminal->c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    }
    // The descriptor made by dup2 is not close-on-exec, so the standard streams survive into the
    // program while the originals do not.
    for (auto [ends, target] : streams) {
        if (ends->child) {
            posix_spawn_file_actions_adddup2(&setup.actions, ends->child.get(), target);
        }
    }
    if (command.cwd) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd->c_str());
    }
    // Must come last: the ends copied above can themselves be 3 or higher, and closing them first
    // would make dup2 fail. It also shuts out descriptors opened elsewhere without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session already makes the child leader of a new group, so no group is set for it.
    // Group 0 means the child's own pid. Either way the group number equals the pid, which
    // signalling -pid relies on; keep this in step with leads_group.
    if (command.own_session || command.controlling_terminal) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (command.own_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    // Blocked and ignored signals pass through exec. An empty mask and default actions keep the
    // calling thread's mask and our ignored SIGPIPE from reaching the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
        sigaddset(&defaults, sig);
    }
    if (command.controlling_terminal) {
        sigfillset(&defaults);
    }
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setflags(&setup.attr, flags);

    std::vector<std::string> args;
    args.push_back(command.program);
    args.insert(args.end(), command.args.begin(), command.args.end());
    // argv points into the strings of args, and envp into those of env, so neither vector may
    // change or go away before posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = environment(command);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const bool has_slash = command.program.find('/') != std::string::npos;
    int rc;
    if (has_slash) {
        rc = posix_spawn(&pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    } else {
        // The search uses our own PATH, not one set in command.env. argv[0] remains the name as
        // given.
        auto found = find_program(command.program);
        if (!found) {
            return std::unexpected(failure(command.program, ENOENT));
        }
        rc = posix_spawn(&pid, found->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    }
    // posix_spawn returns the error number itself, so rc is passed on and errno is not read.
    if (rc != 0) {
        return std::unexpected(failure(command.program, rc));
    }
    // The child's ends stay behind in in, out and err and close on return. Were our copy of a
    // write end kept, reading the output would not reach end of file.
    Spawned spawned;
    spawned.pid = pid;
    spawned.in = std::move(in->parent);
    spawned.out = std::move(out->parent);
    spawned.err = std::move(err->parent);
    return spawned;
}

} // namespace core::process::detail

namespace core::process {

// A name with a slash is returned unchecked, without a search. Otherwise the first executable
// entry that is no directory wins; directories need ruling out because they usually pass the X_OK
// test too.
std::optional<std::filesystem::path> find_program(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        return std::filesystem::path(name);
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        // An empty entry stands for the current directory: "/bin::/usr/bin" tries /bin, then ".",
        // then /usr/bin.
        std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        dirs.remove_prefix(colon + 1);
    }
}

} // namespace core::process
