#include "text/latin1.hpp"
#include "transfer/mega65ftp/card.hpp"

#include <core/process.hpp>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <fmt/format.h>
#include <unistd.h>

namespace transfer::mega65ftp {

namespace {

using namespace std::chrono_literals;

// Counts finished readers, so the caller learns at once when both streams have closed.
struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void one_more() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    // Waits up to the interval for both readers; true when both are done.
    bool wait_both(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, interval, [&] { return count == 2; });
    }
};

// The most one stream may hold. A directory of thousands of entries prints well under a megabyte; a tool that
// prints without end (a looping directory chain on the card) is stopped here instead of filling the memory.
constexpr std::size_t stream_limit = std::size_t{8} << 20;

// Reads a stream to its end (a read error ends it; what was read stays) and closes it. Past the limit it stops
// reading and raises `overflowed`, so the caller stops the tool.
void read_stream(core::UniqueFd fd, std::string& into, Finished& finished, std::atomic<bool>& overflowed) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (into.size() + static_cast<std::size_t>(n) > stream_limit) {
            overflowed = true;
            break;
        }
        into.append(buffer, static_cast<std::size_t>(n));
    }
    fd.reset();
    finished.one_more();
}

FtpError flooded() {
    return FtpError{.kind = FtpError::Kind::Tool,
                    .name = fmt::format("mega65_ftp printed more than {} MB and was stopped", stream_limit >> 20)};
}

} // namespace

Result<RunOutput> Card::run(const std::vector<std::string>& commands, bool yes) const {
    core::process::Command tool;
    tool.program = program_;
    if (const auto* serial = std::get_if<Serial>(&target_)) {
        tool.args = {"-d", serial->device, "-n"};
    } else {
        tool.args = {"-e"};
        if (const auto& address = std::get<Ethernet>(target_).address) {
            tool.args.push_back("-i");
            tool.args.push_back(*address);
        }
    }
    if (yes)
        tool.args.push_back("-y");
    for (const auto& line : commands) {
        tool.args.push_back("-c");
        tool.args.push_back(line);
    }
    tool.args.push_back("-c");
    tool.args.push_back("exit");
    // Its own process group, so that stopping it at the limit also ends what it started and the streams close.
    tool.own_process_group = true;

    const auto started_at = std::chrono::steady_clock::now();
    auto child = core::process::Child::start(
        tool, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Pipe});
    if (!child) {
        const auto error =
            child.error().code != 0 ? std::string(std::strerror(child.error().code)) : child.error().message;
        return std::unexpected(FtpError{.kind = FtpError::Kind::Start, .name = program_, .reason = error});
    }

    Finished finished;
    std::atomic<bool> overflowed = false;
    std::string out, err;
    std::thread out_reader(read_stream, std::move(child->stdout_pipe()), std::ref(out), std::ref(finished),
                           std::ref(overflowed));
    std::thread err_reader(read_stream, std::move(child->stderr_pipe()), std::ref(err), std::ref(finished),
                           std::ref(overflowed));
    const auto join = [&] {
        out_reader.join();
        err_reader.join();
    };

    for (;;) {
        if (overflowed) {
            child->stop(0ms);
            join();
            return std::unexpected(flooded());
        }
        if (const auto status = child->try_wait()) {
            // Something the tool started may still hold its streams open; it goes with the tool's group.
            if (!finished.wait_both(2000ms))
                ::kill(-child->pid(), SIGKILL);
            join();
            // Output cut at the limit cannot be judged.
            if (overflowed)
                return std::unexpected(flooded());
            return RunOutput{text::latin1_to_utf8(out), text::latin1_to_utf8(err), status->success()};
        }
        if (std::chrono::steady_clock::now() - started_at >= limit_) {
            child->stop(0ms);
            join();
            return std::unexpected(FtpError{.kind = FtpError::Kind::NoVerdict, .limit = limit_});
        }
        // The readers finish when the tool closes its streams, which is usually when it exits, so the exit is
        // noticed at once instead of after a whole polling interval.
        if (finished.wait_both(50ms))
            std::this_thread::sleep_for(1ms);
    }
}

} // namespace transfer::mega65ftp
