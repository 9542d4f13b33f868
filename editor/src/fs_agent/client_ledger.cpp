/*
 * Moves each read from its scope's queue to the in-flight counts and out of the book, so that one
 * busy scope does not hold up the others. admit() queues it, next_to_send() marks it Sent,
 * dispatched() adds the helper generation, and an answer, failure or withdrawal removes it. A
 * scope stands in `turns_` once, exactly while it has a queue in `queued_`, and emptied queues are
 * erased. A read is counted in one place at a time, which its stage names, so stage and counts
 * must change together.
 */
#include "client_ledger.hpp"

#include <algorithm>

namespace editor::fs_agent {

namespace {
const std::string stopped_before_answer = "the read helper stopped before this read was answered";
const std::string no_longer_wanted = "this read is no longer wanted by the pane that asked for it";

bool by_id(const protocol::Completion& a, const protocol::Completion& b) {
    return a.id < b.id;
}
} // namespace

std::uint64_t Ledger::admit(FsScope scope, ReadOp op) {
    const std::uint64_t id = next_id_++;
    const WirePath* path = path_of(op);
    // Path and kind are kept beside the stage, since the op leaves with the request and failure()
    // still has to name them.
    Pending pending{path ? std::optional<WirePath>(*path) : std::nullopt, stage::Waiting{}, scope, false, kind_of(op)};
    std::get<stage::Waiting>(pending.stage).op = std::move(op);
    pending_.emplace(id, std::move(pending));
    auto& queue = queued_[scope];
    if (queue.empty()) {
        turns_.push_back(scope);
    }
    queue.push_back(id);
    ++queued_total_;
    return id;
}

bool Ledger::must_wait(const FsScope& scope, std::uint64_t per_scope_limit) const {
    // A scope with a queue must wait even below its limit, or the new read would overtake older
    // ones.
    return queued_.contains(scope) || in_flight(scope) >= per_scope_limit;
}

std::uint64_t Ledger::in_flight(const FsScope& scope) const {
    auto found = in_flight_.find(scope);
    return found == in_flight_.end() ? 0 : found->second;
}

bool Ledger::is_cancelled(std::uint64_t id) const {
    auto found = pending_.find(id);
    return found != pending_.end() && found->second.cancelled;
}

std::optional<Request> Ledger::next_to_send(std::uint64_t per_scope_limit) {
    // Fixed before the loop: scopes at their limit go to the back, so without it the loop would
    // circle for ever once all are full.
    const std::size_t visits = turns_.size();
    for (std::size_t i = 0; i < visits; ++i) {
        const FsScope scope = turns_.front();
        turns_.pop_front();
        if (in_flight(scope) >= per_scope_limit) {
            turns_.push_back(scope);
            continue;
        }
        auto queue = queued_.find(scope);
        if (queue == queued_.end()) {
            continue;
        }
        const std::uint64_t id = queue->second.front();
        queue->second.pop_front();
        if (queue->second.empty()) {
            queued_.erase(queue);
        } else {
            // The scope goes behind the others: with 1 and 2 queued by one scope, then 3 by a
            // second, and a limit of 2, the reads leave as 1, 3, 2.
            turns_.push_back(scope);
        }
        --queued_total_;
        Pending& pending = pending_.at(id);
        ReadOp op = std::move(std::get<stage::Waiting>(pending.stage).op);
        pending.stage = stage::Sent{};
        ++in_flight_[scope];
        ++in_flight_total_;
        return Request{id, 0, scope, std::move(op)};
    }
    return std::nullopt;
}

void Ledger::dequeue(const FsScope& scope, std::uint64_t id) {
    auto queue = queued_.find(scope);
    if (queue == queued_.end()) {
        return;
    }
    // Sizes are compared because the id may not be there, in which case nothing is subtracted.
    const auto before = queue->second.size();
    std::erase(queue->second, id);
    queued_total_ -= before - queue->second.size();
    if (queue->second.empty()) {
        queued_.erase(queue);
        std::erase(turns_, scope);
    }
}

void Ledger::release_dispatched(const FsScope& scope) {
    auto found = in_flight_.find(scope);
    if (found == in_flight_.end()) {
        return;
    }
    if (--found->second == 0) {
        in_flight_.erase(found);
    }
    --in_flight_total_;
}

void Ledger::defer(Request request) {
    auto found = pending_.find(request.id);
    if (found == pending_.end()) {
        return;
    }
    found->second.stage = stage::Waiting{std::move(request.op)};
    release_dispatched(request.scope);
    auto& queue = queued_[request.scope];
    // A scope that still has a queue keeps the turn it holds, since a second entry in `turns_`
    // would give it double turns.
    if (queue.empty()) {
        turns_.push_front(request.scope);
    }
    queue.push_front(request.id);
    ++queued_total_;
}

void Ledger::untrack(std::uint64_t id, const Pending& pending) {
    if (std::holds_alternative<stage::Waiting>(pending.stage)) {
        dequeue(pending.scope, id);
    } else {
        release_dispatched(pending.scope);
    }
}

protocol::Completion Ledger::failure(std::uint64_t id, const Pending& pending, IoKind kind,
                                     const std::string& message) {
    return {id,
            0,
            pending.scope,
            pending.op,
            pending.path,
            std::unexpected(FsError{pending.op, pending.path, kind, std::nullopt, message})};
}

std::optional<protocol::Completion> Ledger::fail(std::uint64_t id, IoKind kind, const std::string& message) {
    auto found = pending_.find(id);
    if (found == pending_.end()) {
        return std::nullopt;
    }
    Pending pending = std::move(found->second);
    pending_.erase(found);
    untrack(id, pending);
    // cancel() already gave this read its completion, so a second one is held back.
    if (pending.cancelled) {
        return std::nullopt;
    }
    return failure(id, pending, kind, message);
}

std::vector<protocol::Completion> Ledger::strand(IoKind kind, const std::string& message) {
    std::vector<std::uint64_t> ids;
    for (const auto& [scope, queue] : queued_) {
        ids.insert(ids.end(), queue.begin(), queue.end());
    }
    // Cleared before fail() runs, whose dequeue() then finds no queue: the total is not lowered
    // twice and no queue is searched per id.
    queued_.clear();
    turns_.clear();
    queued_total_ = 0;
    std::sort(ids.begin(), ids.end());
    std::vector<protocol::Completion> completions;
    for (const std::uint64_t id : ids) {
        if (auto completion = fail(id, kind, message)) {
            completions.push_back(std::move(*completion));
        }
    }
    return completions;
}

// A Sent read whose generation is not known yet is passed over here; dispatched() fails it later
// by comparing with `ended_up_to_`. After the end of 3, reads sent to 2 or 3 fail at once, and one
// reported afterwards as sent to 3 fails then.
std::vector<protocol::Completion> Ledger::helper_ended(std::uint64_t generation, const std::string& message) {
    ended_up_to_ = std::max(ended_up_to_, generation);
    // Collected first, since fail() erases from the map being walked.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, pending] : pending_) {
        const auto* sent = std::get_if<stage::Sent>(&pending.stage);
        if (sent && sent->generation && *sent->generation <= generation) {
            ids.push_back(id);
        }
    }
    std::vector<protocol::Completion> completions;
    for (const std::uint64_t id : ids) {
        if (auto completion = fail(id, IoKind::HelperStopped, message)) {
            completions.push_back(std::move(*completion));
        }
    }
    std::sort(completions.begin(), completions.end(), by_id);
    return completions;
}

bool Ledger::answered(std::uint64_t id) {
    auto found = pending_.find(id);
    if (found == pending_.end()) {
        return false;
    }
    Pending pending = std::move(found->second);
    pending_.erase(found);
    untrack(id, pending);
    return !pending.cancelled;
}

void Ledger::dispatched(std::uint64_t id, std::uint64_t generation, std::vector<protocol::Completion>& out) {
    auto found = pending_.find(id);
    // The answer can overtake this notice, as the supervisor posts it after the write; the read is
    // then already gone.
    if (found == pending_.end()) {
        return;
    }
    if (generation > ended_up_to_) {
        if (auto* sent = std::get_if<stage::Sent>(&found->second.stage)) {
            sent->generation = generation;
        }
        return;
    }
    if (auto completion = fail(id, IoKind::HelperStopped, stopped_before_answer)) {
        out.push_back(std::move(*completion));
    }
}

std::optional<protocol::Completion> Ledger::cancel(std::uint64_t id) {
    auto found = pending_.find(id);
    if (found == pending_.end() || found->second.cancelled) {
        return std::nullopt;
    }
    protocol::Completion completion = failure(id, found->second, IoKind::Cancelled, no_longer_wanted);
    if (std::holds_alternative<stage::Sent>(found->second.stage)) {
        // Already handed over, so it stays in the book and in the in-flight counts: its answer or
        // the helper's end takes it out later, without a second completion.
        found->second.cancelled = true;
    } else {
        Pending pending = std::move(found->second);
        pending_.erase(found);
        dequeue(pending.scope, id);
    }
    return completion;
}

void Ledger::withdraw(std::uint64_t id) {
    auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    Pending pending = std::move(found->second);
    pending_.erase(found);
    untrack(id, pending);
}

} // namespace editor::fs_agent
