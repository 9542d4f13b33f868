/*
 * Builds git command lines, runs them within limits and returns either their output or a
 * CompareError. `run_ok` calls `run`, which puts a subcommand and its arguments behind the prefix
 * from `command` and passes the result to `run_command`; that drains both output streams into a
 * Finished, and `allow` then decides by exit code whether the output may be used. The shared state
 * is the current limits, copied out under a mutex, so a run keeps the bounds it started with even
 * if they are replaced meanwhile. The smaller helpers check and split git's raw bytes for the
 * parsers.
 */
#include "plumbing.hpp"

#include <core/git/git.hpp>
#include <core/process_drain.hpp>
#include <core/quoting.hpp>
#include <core/io_error.hpp>
#include <core/try.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace editor::comparison::plumbing {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex limits_mutex;
Limits current_limits;

std::string_view trim_view(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Whole seconds, rounded down but at least 1: 1500 ms and 200 ms both read as 1 second.
std::string seconds_text(std::chrono::milliseconds limit) {
    return fmt::format("no answer within {} seconds", std::max<long long>(1, limit.count() / 1000));
}

} // namespace

Limits limits() {
    std::lock_guard lock(limits_mutex);
    return current_limits;
}

Limits set_limits(Limits next) {
    std::lock_guard lock(limits_mutex);
    return std::exchange(current_limits, next);
}

// These are options of git itself, so they have to come before the subcommand; callers append the
// subcommand and its arguments to what is returned.
core::process::Command command(const std::string& folder) {
    core::process::Command c = core::git::command(folder);
    for (const char* arg : {"--no-pager", "-c", "diff.autoRefreshIndex=false", "-c", "core.fsmonitor=false", "-c",
                            "core.quotePath=false"}) {
        c.args.emplace_back(arg);
    }
    // Without optional locks a read does not write a refreshed index back, literal pathspecs make
    // a file named `*.c` match only itself, and with prompts off git fails instead of waiting for
    // credentials.
    c.env["GIT_OPTIONAL_LOCKS"] = "0";
    c.env["GIT_LITERAL_PATHSPECS"] = "1";
    c.env["GIT_TERMINAL_PROMPT"] = "0";
    // Ending a run past its limit must end whatever git started too.
    c.own_process_group = true;
    return c;
}

CompareError unreadable(std::string operation, std::string detail) {
    return compare_error::GitOutputUnreadable{std::move(operation), std::move(detail)};
}

// A code of 0 carries no system error to put into words, so the error's own message is used then.
CompareError launch_failure(const core::process::Error& error, std::string_view subcommand) {
    if (error.code == ENOENT || error.code == EACCES) {
        return compare_error::GitUnavailable{core::os_error_text(error.code)};
    }
    return compare_error::Io{fmt::format("git {}", subcommand), std::nullopt,
                             error.code != 0 ? core::os_error_text(error.code) : error.message};
}

Result<std::string> text_from_bytes(std::string_view bytes, std::string_view operation) {
    if (const auto broken = core::utf8::first_break(bytes)) {
        return std::unexpected(unreadable(
            std::string(operation),
            broken->cut_off
                ? fmt::format("incomplete utf-8 byte sequence from index {}", broken->at)
                : fmt::format("invalid utf-8 sequence of {} bytes from index {}", broken->fitting, broken->at)));
    }
    return std::string(bytes);
}

WirePath path_from_bytes(std::string_view bytes) {
    return WirePath{std::string(bytes)};
}

// The pieces are views into `bytes`, which must outlive them. Output that ends in NUL yields an
// empty last piece: "a", NUL, "b", NUL gives "a", "b" and "".
std::vector<std::string_view> nul_fields(std::string_view bytes) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos) {
            out.push_back(bytes.substr(start));
            return out;
        }
        out.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::uint64_t> decimal_u64(std::string_view text, bool plus_allowed) {
    if (plus_allowed && !text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161 a digit 5 still
        // fits and gives UINT64_MAX, while a digit 6 lowers the bound to 1844674407370955160 and
        // is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string quoted(std::string_view text) {
    return core::quoting::quoted(text, core::quoting::debug_bytes);
}

std::string Finished::message() const {
    std::string_view rest = stderr_text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        std::string_view trimmed = trim_view(line);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return "no diagnostic output";
}

Result<std::string> Finished::allow(std::initializer_list<std::int32_t> accepted) && {
    // An empty status, left when a signal ended git, fails here whatever codes the caller accepts.
    bool ok = status && (*status == 0 || std::find(accepted.begin(), accepted.end(), *status) != accepted.end());
    if (!ok) {
        return std::unexpected(compare_error::GitFailed{operation, status, message()});
    }
    return std::move(stdout_bytes);
}

Result<Finished> run_command(core::process::Command cmd, std::string operation) {
    return run_command(std::move(cmd), std::move(operation), limits());
}

Result<Finished> run_command(core::process::Command cmd, std::string operation, const Limits& bounds) {
    auto child = core::process::Child::start(
        cmd, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Pipe});
    if (!child) {
        return std::unexpected(launch_failure(child.error(), operation));
    }
    std::string out_bytes;
    std::string err_bytes;
    bool too_much = false;
    // Each stream keeps up to its cap; more standard output than that is a failure, more errors are dropped.
    const auto keep = [](std::string& into, std::size_t cap, std::string_view chunk) {
        // With a cap of 10 and 8 bytes held, a chunk of 5 adds 2 bytes and returns false; a chunk
        // of exactly 2 still fits and returns true.
        const std::size_t room = cap > into.size() ? cap - into.size() : 0;
        into.append(chunk.substr(0, std::min(room, chunk.size())));
        return chunk.size() <= room;
    };
    core::process::Drain how;
    how.out = [&](std::string_view chunk) {
        too_much = !keep(out_bytes, bounds.stdout_bytes, chunk);
        return !too_much;
    };
    how.err = [&](std::string_view chunk) {
        // The result is ignored on purpose: reading goes on past the cap, so git cannot block on a
        // full error pipe while its standard output is still wanted.
        keep(err_bytes, bounds.stderr_bytes, chunk);
        return true;
    };
    how.deadline = Clock::now() + bounds.run_time;
    auto drained = core::process::drain(*child, how);
    // A drain that failed is handled like one out of time, because the child may still be running
    // and a plain wait could then block without limit.
    const bool timed_out = !drained || drained->end == core::process::Drained::End::TimedOut;
    const core::process::ExitStatus status =
        timed_out || too_much ? child->stop(std::chrono::milliseconds(0)) : child->wait();
    // Checked before the time limit and the exit status: the child was stopped from here, so its
    // status says nothing about the command.
    if (too_much) {
        return std::unexpected(unreadable(operation, fmt::format("more than {} bytes of output", bounds.stdout_bytes)));
    }
    if (timed_out) {
        return std::unexpected(compare_error::GitFailed{operation, std::nullopt, seconds_text(bounds.run_time)});
    }
    Finished finished;
    finished.operation = std::move(operation);
    finished.stdout_bytes = std::move(out_bytes);
    finished.stderr_text = core::utf8::to_lossy(err_bytes);
    if (status.code) {
        finished.status = *status.code;
    }
    return finished;
}

Result<Finished> run(const std::string& folder, std::string_view subcommand, std::vector<std::string> args) {
    core::process::Command cmd = command(folder);
    cmd.args.emplace_back(subcommand);
    for (auto& arg : args) {
        cmd.args.push_back(std::move(arg));
    }
    return run_command(std::move(cmd), std::string(subcommand));
}

Result<std::string> run_ok(const std::string& folder, std::string_view subcommand, std::vector<std::string> args) {
    // The subcommand doubles as the operation name, so a failure from here names the git command
    // that caused it.
    auto finished = TAMLORE_TRY(run(folder, subcommand, std::move(args)));
    return std::move(finished).allow();
}

} // namespace editor::comparison::plumbing
