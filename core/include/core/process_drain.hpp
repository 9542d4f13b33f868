#pragma once

#include <core/process.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace core::process {

// Where a drained stream's bytes go as they arrive; false ends the drain there.
using Sink = std::function<bool(std::string_view)>;

// What `drain` reads and how long.
struct Drain {
    Sink out; // the child's standard-output pipe; empty: that pipe is left alone
    Sink err; // its standard-error pipe, the same way
    // While the child runs, the drain gives up at this moment; none waits as long as it takes.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Once the child has ended, how long its pipes are still read, for what something it started and that
    // still holds them writes; none reads them until they close (or the deadline).
    std::optional<std::chrono::milliseconds> after_exit;
    // Asked while the child runs, at least every 100 ms: true ends the drain.
    std::function<bool()> cancelled;
    // Called once, when the child's end is first seen, before its pipes are read to their end.
    std::function<void()> on_exit;
};

struct Drained {
    enum class End {
        Finished,  // the child ended and its pipes closed, or `after_exit` passed
        TimedOut,  // the deadline came first
        Stopped,   // a sink wanted no more
        Cancelled, // `cancelled` said so
    };
    End end = End::Finished;
    bool exited = false; // the child's end was seen
};

// Reads the child's pipes into the sinks until `how` says to stop, never letting the child stall on a
// full pipe. The child is neither signalled nor reaped here, so its process (and group) number stays its
// own until the caller waits for it or stops it. Fails only when waiting itself fails.
std::expected<Drained, Error> drain(Child& child, const Drain& how);

// Waits until `fd` is readable, at most until `deadline`, and reads once into `buffer`: the count read
// (0 at the end of the stream), none when the deadline came first; the error number on a failure.
std::expected<std::optional<std::size_t>, int> read_within(int fd, std::span<char> buffer,
                                                           std::chrono::steady_clock::time_point deadline);

} // namespace core::process
