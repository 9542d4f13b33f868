#pragma once

// The reader client's book of admitted reads: which wait in which scope's queue, which were
// handed to the supervisor, and the turn order of scopes. Touched only by the interface thread.

#include <editor/fs_agent/protocol.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace editor::fs_agent {

namespace stage {
struct Waiting {
    ReadOp op;
};
// Handed to the supervisor; the generation of the helper that received it once it is known.
struct Sent {
    std::optional<std::uint64_t> generation;
};
} // namespace stage

struct Pending {
    std::optional<WirePath> path;
    std::variant<stage::Waiting, stage::Sent> stage;
    FsScope scope;
    bool cancelled = false;
    OpKind op = OpKind::List;
};

class Ledger {
  public:
    // Stores a new waiting read and gives its id.
    std::uint64_t admit(FsScope scope, ReadOp op);
    // The next read to hand over, with scopes taking turns; counted in flight, stage Sent.
    std::optional<Request> next_to_send(std::uint64_t per_scope_limit);

    void dequeue(const FsScope& scope, std::uint64_t id);
    void release_dispatched(const FsScope& scope);
    // Undoes a hand-over: the read goes back to the front of its scope's queue.
    void defer(Request request);
    std::optional<protocol::Completion> fail(std::uint64_t id, IoKind kind, const std::string& message);
    std::vector<protocol::Completion> strand(IoKind kind, const std::string& message);
    std::vector<protocol::Completion> helper_ended(std::uint64_t generation, const std::string& message);
    // Takes an answered read out of the book; false when it is unknown or was cancelled.
    bool answered(std::uint64_t id);
    void dispatched(std::uint64_t id, std::uint64_t generation, std::vector<protocol::Completion>& out);
    std::optional<protocol::Completion> cancel(std::uint64_t id);
    // Removes a read that was just admitted, wherever it is now.
    void withdraw(std::uint64_t id);

    bool must_wait(const FsScope& scope, std::uint64_t per_scope_limit) const;
    std::uint64_t queued_total() const { return queued_total_; }
    std::uint64_t in_flight_total() const { return in_flight_total_; }
    std::size_t pending_count() const { return pending_.size(); }
    std::uint64_t in_flight(const FsScope& scope) const;
    // The newest helper generation whose end this book has been told of.
    std::uint64_t ended_up_to() const { return ended_up_to_; }
    bool is_cancelled(std::uint64_t id) const;

  private:
    static protocol::Completion failure(std::uint64_t id, const Pending& pending, IoKind kind,
                                        const std::string& message);
    // Removes a pending read's trace from the queues or counts, after it left `pending_`.
    void untrack(std::uint64_t id, const Pending& pending);

    std::deque<FsScope> turns_;
    std::map<std::uint64_t, Pending> pending_;
    std::unordered_map<FsScope, std::deque<std::uint64_t>, FsScopeHash> queued_;
    std::unordered_map<FsScope, std::uint64_t, FsScopeHash> in_flight_;
    std::uint64_t next_id_ = 0;
    std::uint64_t ended_up_to_ = 0;
    std::uint64_t queued_total_ = 0;
    std::uint64_t in_flight_total_ = 0;
};

} // namespace editor::fs_agent
