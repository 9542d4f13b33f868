#pragma once

// The interface-thread side of out-of-process file reading. Reads are queued per scope and
// handed to a supervisor thread, which starts read helpers when needed and writes the requests;
// answers are collected with poll. Nothing here waits for a helper.

#include <editor/fs_agent/doorbell.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editor::fs_agent {

struct SubmitError {
    enum class Kind : std::uint8_t { Full, Failed };
    Kind kind = Kind::Full;
    std::uint64_t waiting = 0; // Full
    std::string message;       // Failed

    std::string text() const;
};

class Ledger;
struct ClientShared;

class FsClient {
  public:
    static constexpr std::size_t job_capacity = 64;
    static constexpr std::uint64_t max_queued = 64;
    static constexpr std::uint64_t max_in_flight_per_scope = 8;
    static constexpr std::uint64_t max_in_flight = 128;
    static constexpr std::uint64_t max_exiting_helpers = 4;
    static constexpr std::uint32_t sticky_start_failures = 3;

    // Starts the reaper and supervisor threads; no helper runs until the first read needs one.
    explicit FsClient(std::string helper_path);
    FsClient(const FsClient&) = delete;
    FsClient& operator=(const FsClient&) = delete;
    // Retires the live helper and tells the supervisor to stop, without waiting for either.
    ~FsClient();

    std::expected<std::uint64_t, SubmitError> submit(FsScope scope, ReadOp op);
    // Completions that arrived since the last call.
    std::vector<protocol::Completion> poll();
    // Waits until poll has something to look at (an answer or another event), at most `timeout`;
    // true if so. For callers that have nothing else to do meanwhile.
    bool wait(std::chrono::milliseconds timeout);
    // Withdraws a read; its completion at once, or nothing for an id not outstanding.
    std::optional<protocol::Completion> cancel(std::uint64_t id);
    // Forgets the sticky failure so that the next read may start a helper again.
    void refresh();

    const std::optional<std::string>& failure() const { return failure_; }
    // Reads admitted and not yet completed.
    std::size_t outstanding() const;
    // Rings whenever poll has something new to look at; another thread may wait on it.
    std::shared_ptr<Doorbell> doorbell() const;

  private:
    void pump();
    // Writes the request to the live helper from this thread when that needs no waiting; false
    // when it must go through the supervisor instead.
    bool write_directly(const Request& request);
    void kill_live();
    void set_failure(std::string text);

    struct Channels;
    std::unique_ptr<Channels> channels_;
    std::unique_ptr<Ledger> ledger_;
    std::vector<protocol::Completion> ready_;
    std::optional<std::string> failure_;
    std::shared_ptr<ClientShared> shared_;
    std::uint32_t start_failures_ = 0;
};

} // namespace editor::fs_agent
