/*
 * Reads blobs on two worker threads while the caller consumes them. One thread sends check
 * requests and files the answers in checks_; the other turns those answers into body requests,
 * reads the bodies and queues outcomes, which next pops on the caller's thread. One mutex and one
 * condition variable cover the answers, the queue, its byte count and the end and stop flags.
 * Within a stream each git process is used by a single thread, so the pipes need no lock. Entry
 * order holds throughout because answers arrive in request order and refusals keep their place in
 * the queue.
 */
#include "blob_stream.hpp"

#include <fmt/format.h>

namespace editor::comparison::scan {
namespace {

// No more unanswered request bytes go to a git than any pipe holds (one page), so a write never waits
// on a git that is itself waiting for its answers to be read.
constexpr std::size_t pipe_page = 4096;
// Bodies read ahead of the caller; a larger one still goes alone.
constexpr std::size_t ahead_bytes = std::size_t{32} << 20;

// What a check answer says of an entry: a refusal, or the size of the body to read.
plumbing::Result<std::variant<std::uint64_t, SideRefusal>> checked_size(const BaselineEntry& entry, std::string line) {
    using Out = std::variant<std::uint64_t, SideRefusal>;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    // An absent object is a refusal for this entry alone and the stream goes on, whereas an answer
    // that cannot be parsed is an error and ends it.
    if (line == "missing" || line.ends_with(" missing")) {
        return Out{SideRefusal::git(fmt::format("object {} is not in this repository", entry.object))};
    }
    std::vector<std::string_view> parts;
    std::string_view rest = line;
    // Splits at every single space, so an id, "blob" and "12" give three parts. Two spaces in a
    // row would give an empty fourth part, and the header would be rejected.
    for (std::size_t at = rest.find(' '); at != std::string_view::npos; at = rest.find(' ')) {
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    parts.push_back(rest);
    if (parts.size() != 3) {
        return std::unexpected(plumbing::unreadable("cat-file --batch-check",
                                                    fmt::format("unexpected header {}", plumbing::quoted(line))));
    }
    auto size = plumbing::decimal_u64(parts[2], false);
    if (!size) {
        return std::unexpected(
            plumbing::unreadable("cat-file --batch-check", fmt::format("bad size in {}", plumbing::quoted(line))));
    }
    if (parts[1] != "blob") {
        return Out{SideRefusal::git(
            fmt::format("{} is a {} where the tree records mode {}", entry.object, parts[1], entry.mode))};
    }
    // A blob of exactly the limit still passes. A larger one is refused from its size alone,
    // before its body is asked for.
    if (*size > comparison_limit) {
        return Out{SideRefusal::too_large(*size)};
    }
    return Out{*size};
}

// Refusals and errors count as zero, so they use none of the read-ahead allowance. Both publish
// and next must measure with this function, or waiting_bytes_ would drift.
std::size_t body_bytes(const BlobOutcome& outcome) {
    auto* bytes = outcome ? std::get_if<std::string>(&*outcome) : nullptr;
    return bytes ? bytes->size() : 0;
}

} // namespace

// The threads start here and use `blobs` and the pointed-to entries until they are joined, so both
// must outlive the stream.
BlobStream::BlobStream(plumbing::Blobs& blobs, std::vector<const BaselineEntry*> entries)
    : blobs_(blobs), entries_(std::move(entries)) {
    // No thread will ever set these flags for an empty list, so they are set here; next would
    // otherwise wait forever.
    if (entries_.empty()) {
        checks_ended_ = outcomes_ended_ = true;
        return;
    }
    checks_.reserve(entries_.size());
    checker_ = std::thread([this] { read_checks(); });
    // A constructor that throws never runs the destructor, and destroying a thread that is still
    // joinable ends the program. The checker is therefore stopped and joined by hand; it needs no
    // wake-up, as it never waits on changed_.
    try {
        reader_ = std::thread([this] { read_bodies(); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        checker_.join();
        throw;
    }
}

BlobStream::~BlobStream() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wakes a body thread that is waiting for a check or for room in the queue. A thread busy with
    // git sees the flag only after its current read.
    changed_.notify_all();
    for (std::thread* thread : {&checker_, &reader_}) {
        if (thread->joinable()) {
            thread->join();
        }
    }
}

std::optional<BlobOutcome> BlobStream::next() {
    std::unique_lock lock(mutex_);
    // Outcomes still queued are handed out even after the end flag is set; the end counts only
    // once the queue is empty.
    changed_.wait(lock, [&] { return !outcomes_.empty() || outcomes_ended_; });
    if (outcomes_.empty()) {
        return std::nullopt;
    }
    BlobOutcome outcome = std::move(outcomes_.front());
    outcomes_.pop_front();
    waiting_bytes_ -= body_bytes(outcome);
    lock.unlock();
    changed_.notify_all();
    return outcome;
}

// Sends check requests ahead of their answers; a failed write belongs to its own request, after the
// answers to the requests before it.
void BlobStream::read_checks() {
    const std::size_t count = entries_.size();
    // The extra byte is the newline that send adds. A 40-character id takes 41 bytes, so 99
    // requests (4059 bytes) fit in the page and the hundredth waits for an answer.
    auto request_bytes = [&](std::size_t i) { return entries_[i]->object.size() + 1; };
    std::size_t sent = 0;
    std::size_t answered = 0;
    std::size_t in_flight = 0;
    std::optional<CompareError> send_failure;
    auto record = [&](plumbing::Result<std::string> answer) {
        {
            std::lock_guard lock(mutex_);
            checks_.push_back(std::move(answer));
        }
        changed_.notify_all();
    };
    while (answered < count) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        while (sent < count && !send_failure) {
            // With nothing unanswered a request goes out whatever its length, or one longer than
            // the page would stall the loop.
            if (sent > answered && in_flight + request_bytes(sent) > pipe_page) {
                break;
            }
            if (auto done = blobs_.send_check(entries_[sent]->object); !done) {
                send_failure = done.error();
                break;
            }
            in_flight += request_bytes(sent);
            ++sent;
        }
        // All earlier answers are recorded by now, so a write failure lands at its own index: if
        // the write for entry 3 fails, answers 0 to 2 are read and filed first.
        if (answered == sent) {
            if (send_failure) {
                record(std::unexpected(*send_failure));
            }
            break;
        }
        auto answer = blobs_.read_check();
        in_flight -= request_bytes(answered);
        ++answered;
        const bool failed = !answer;
        record(std::move(answer));
        if (failed) {
            break;
        }
    }
    {
        // Must be set on every way out of the loop, as the body thread may be waiting for an
        // answer that will not come.
        std::lock_guard lock(mutex_);
        checks_ended_ = true;
    }
    changed_.notify_all();
}

std::optional<plumbing::Result<std::string>> BlobStream::take_check(std::size_t index, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        changed_.wait(lock, [&] { return checks_.size() > index || checks_ended_ || stopping_; });
    }
    if (stopping_ || checks_.size() <= index) {
        return std::nullopt;
    }
    // The answer is moved out, so an index may be taken only once; read_bodies advances its
    // counter with each one it takes.
    return std::move(checks_[index]);
}

bool BlobStream::publish(BlobOutcome outcome) {
    const std::size_t bytes = body_bytes(outcome);
    {
        std::unique_lock lock(mutex_);
        // With 30 MiB queued a 2 MiB body still fits and a 5 MiB one waits. An empty queue accepts
        // a body of any size, or one above the bound could never be delivered.
        changed_.wait(lock, [&] { return stopping_ || outcomes_.empty() || waiting_bytes_ + bytes <= ahead_bytes; });
        if (stopping_) {
            return false;
        }
        waiting_bytes_ += bytes;
        outcomes_.push_back(std::move(outcome));
    }
    changed_.notify_all();
    return true;
}

// Asks for each body as soon as its check allows it, as far ahead as the pipe page lets requests go, and
// hands the outcomes over in entry order, refusals among the bodies where their entries stand. A body
// stored loose is read here when its turn comes, after every body asked for before it.
void BlobStream::read_bodies() {
    struct Body {
        std::string_view object;
        std::uint64_t size = 0;
        // Read in-process when its turn comes, never sent ahead.
        bool loose = false;
    };
    // Holds, in entry order, both outcomes already settled and bodies still to be read, so a
    // refusal cannot overtake an earlier body.
    std::deque<std::variant<BlobOutcome, Body>> order;
    // A checked body whose request did not fit in the page. It is kept for the next round, since
    // its check answer has already been taken.
    std::optional<Body> unsent;
    std::size_t taken = 0;
    std::size_t in_flight = 0;
    bool checks_over = false;
    while (true) {
        while (!checks_over) {
            if (!unsent) {
                // Waits for a check only when no body is on its way.
                auto check = take_check(taken, order.empty());
                // While something is queued, none only means the answer has not arrived yet. With
                // an empty queue take_check has waited, so none means that the answers ended or
                // the stream is stopping.
                if (!check) {
                    checks_over = order.empty();
                    break;
                }
                const BaselineEntry& entry = *entries_[taken++];
                auto size = *check ? checked_size(entry, std::move(**check)) : std::unexpected(check->error());
                // A failed check is queued as the last outcome: no further checks are taken, but
                // the bodies asked for before it are still read and delivered.
                if (!size) {
                    order.emplace_back(BlobOutcome(std::unexpected(size.error())));
                    checks_over = true;
                    break;
                }
                if (auto* refusal = std::get_if<SideRefusal>(&*size)) {
                    order.emplace_back(BlobOutcome(*refusal));
                    continue;
                }
                // Nothing is sent to the content process for a loose body, so it never counts
                // towards in_flight.
                if (blobs_.holds_loose(entry.object)) {
                    order.emplace_back(Body{entry.object, std::get<std::uint64_t>(*size), true});
                    continue;
                }
                unsent = Body{entry.object, std::get<std::uint64_t>(*size)};
            }
            const std::size_t bytes = unsent->object.size() + 1;
            if (in_flight > 0 && in_flight + bytes > pipe_page) {
                break;
            }
            if (auto sent = blobs_.send_content(unsent->object); !sent) {
                order.emplace_back(BlobOutcome(std::unexpected(sent.error())));
                checks_over = true;
                break;
            }
            in_flight += bytes;
            order.emplace_back(*unsent);
            unsent.reset();
        }
        // Nothing is left to read, and the inner loop leaves the queue empty only when the checks
        // are over.
        if (order.empty()) {
            break;
        }
        auto front = std::move(order.front());
        order.pop_front();
        BlobOutcome outcome;
        if (auto* body = std::get_if<Body>(&front)) {
            plumbing::Result<std::string> read;
            if (body->loose) {
                read = blobs_.loose_content(body->object, body->size);
            } else {
                // Takes back exactly what sending added, which makes room for another request in
                // the next round.
                in_flight -= body->object.size() + 1;
                read = blobs_.read_content(body->object, body->size);
            }
            outcome = read ? BlobOutcome(std::move(*read)) : BlobOutcome(std::unexpected(read.error()));
        } else {
            outcome = std::move(std::get<BlobOutcome>(front));
        }
        const bool failed = !outcome;
        // A failure is published before the loop ends, so the caller receives it as the last
        // outcome.
        if (!publish(std::move(outcome)) || failed) {
            break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        outcomes_ended_ = true;
    }
    changed_.notify_all();
}

// May return fewer outcomes than entries: the list stops at the first failure, which is then its
// last element.
std::vector<BlobOutcome> blobs_bytes(plumbing::Blobs& blobs, std::span<const BaselineEntry* const> entries) {
    BlobStream stream(blobs, {entries.begin(), entries.end()});
    std::vector<BlobOutcome> out;
    while (auto outcome = stream.next()) {
        out.push_back(std::move(*outcome));
    }
    return out;
}

BlobOutcome blob_bytes(plumbing::Blobs& blobs, const BaselineEntry& entry) {
    const BaselineEntry* one[] = {&entry};
    // One entry yields exactly one outcome, be it bytes, a refusal or an error, so the front
    // exists.
    return std::move(blobs_bytes(blobs, one).front());
}

} // namespace editor::comparison::scan
