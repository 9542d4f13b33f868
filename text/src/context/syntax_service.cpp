/*
 * Runs syntax preparation on a fixed set of worker threads and carries the results back to a
 * buffer's SyntaxState. request checks the ranges and hands them to submit, which queues a Job;
 * worker_loop takes it, run builds a snapshot, and the result waits in the job's CompletionCell
 * until poll moves it into the state. A SyntaxIdentity ties each result to a document, revision,
 * language and generation, so one that no longer fits is dropped. A parse halted at its deadline
 * goes round again through poll and submit.
 */
#include "text/context/syntax_service.hpp"
#include "context/parse_progress.hpp"
#include "text/context/grammar_config.hpp"
#include "text/context/ranges.hpp"

#include "text/text_buffer.hpp"
#include "text/text_document.hpp"

#include <core/fatal.hpp>
#include <core/thread_name.hpp>
#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace text::context {
namespace {

constexpr std::size_t MAX_SERVICE_WORK = 2097152;

using core::name_this_thread;

// The bounds each job of a service gets.
struct SyntaxJobBounds {
    std::chrono::milliseconds deadline;
    std::optional<std::size_t> parse_checks;
};

PreparationResult run(Job& job, const SyntaxJobBounds& bounds) {
    // A grammar's highlight query is compiled on its language's first job and kept for the process; that
    // compile (seconds for the largest grammars in a debug build) is no part of preparing this text, so the
    // job's time starts after it and a first file of such a language is coloured instead of timed out.
    if (!job.engine.is_retro() && job.engine.grammar != "fish")
        (void)grammar_config(job.engine.grammar);
    // A job cancelled while parsing stops at the parser's next check and lets go of the progress; the job's
    // time starts once it holds it.
    std::unique_lock<std::mutex> holding;
    if (job.progress) {
        holding = std::unique_lock(job.progress->lock);
        job.progress->cancel = job.cancel.get();
        job.progress->checks_left = bounds.parse_checks;
    }
    const auto deadline = std::chrono::steady_clock::now() + bounds.deadline;
    if (job.engine.is_retro()) {
        // A prior snapshot of the other kind gives null here, so the preparation starts without
        // one.
        const RetroSnapshot* prior = job.prior ? std::get_if<RetroSnapshot>(job.prior.get()) : nullptr;
        auto made = RetroSnapshot::prepare(job.engine.dialect, job.text, prior, job.ranges, deadline);
        if (!made)
            return std::make_shared<const std::string>(made.error());
        return std::make_shared<PreparedSnapshot>(std::move(*made));
    }
    const GrammarSnapshot* prior = job.prior ? std::get_if<GrammarSnapshot>(job.prior.get()) : nullptr;
    auto made = GrammarSnapshot::prepare(job.engine.grammar, job.text, job.ranges, prior, deadline, job.progress.get());
    if (job.progress) {
        // `cancel` points to this job's flag, so it is cleared while the lock is still held; a
        // later holder could otherwise follow it after the flag is gone. The retro branch needs no
        // such step, as submit gives retro jobs no progress.
        job.progress->cancel = nullptr;
        job.progress->checks_left.reset();
    }
    if (!made) {
        // `resume` tells a halted parse whose work is kept from a real failure; Unfinished makes
        // poll queue another job instead of showing an error.
        if (job.progress && job.progress->resume)
            return Unfinished{};
        return std::make_shared<const std::string>(made.error());
    }
    return std::make_shared<PreparedSnapshot>(std::move(*made));
}

void worker_loop(std::string name, core::Receiver<Job> jobs, std::shared_ptr<std::atomic<std::size_t>> queued,
                 SyntaxJobBounds bounds) {
    name_this_thread(name);
    for (;;) {
        auto next = jobs.recv();
        if (!next)
            return; // every sender is gone: the service was dropped
        // The count covers jobs waiting, not the one being run, so a place frees up as soon as a
        // job is taken.
        queued->fetch_sub(1);
        Job job = std::move(*next);
        if (job.cancel->load(std::memory_order_acquire))
            continue;
        PreparationResult result = run(job, bounds);
        // Gives up this job's share of the old snapshot before poll can see the new one.
        job.prior.reset();
        if (job.cancel->load(std::memory_order_acquire))
            continue;
        std::lock_guard guard(job.cell->lock);
        job.cell->content.emplace(job.identity, std::move(result));
    }
}

// The workers of a dropped service end once their job does (a parse stops at its deadline); a thread of its own
// joins them, so that dropping a service (the editor of a project closed in an update) never waits for a parse.
// It is made with the first service dropped and ends at exit, after the workers it was given.
class RetiredWorkers {
  public:
    static RetiredWorkers& instance() {
        static RetiredWorkers retired;
        return retired;
    }

    void take(std::thread worker) {
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(worker));
            if (!joiner_.joinable())
                joiner_ = std::thread([this] { join_all(); });
        }
        wake_.notify_one();
    }

    ~RetiredWorkers() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        wake_.notify_one();
        if (joiner_.joinable())
            joiner_.join();
    }

  private:
    RetiredWorkers() = default;

    void join_all() {
        name_this_thread("tamlore-retire");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
            // Closing ends the loop only once nothing is waiting, so the workers handed over
            // before are still joined.
            if (waiting_.empty())
                return;
            std::thread worker = std::move(waiting_.front());
            waiting_.pop_front();
            // The join can last as long as a job, so the lock is let go meanwhile; otherwise take,
            // and with it the destructor of a service, would wait for it.
            lock.unlock();
            worker.join();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::thread> waiting_;
    bool closing_ = false;
    std::thread joiner_;
};

} // namespace

std::string SyntaxService::worker_name(std::size_t index) {
    return fmt::format("tamlore-syntax-{}", index);
}

SyntaxService::SyntaxService(std::chrono::milliseconds job_deadline, std::optional<std::size_t> parse_checks_per_job) {
    const SyntaxJobBounds bounds{job_deadline, parse_checks_per_job};
    for (std::size_t i = 0; i < WORKERS; ++i) {
        auto [sender, receiver] = core::channel<Job>();
        Worker& worker = workers_[i];
        worker.queued = std::make_shared<std::atomic<std::size_t>>(0);
        worker.sender.emplace(std::move(sender));
        try {
            // The thread gets its own copy or share of what it uses and never refers to the
            // service, so it can outlive it, as the destructor requires.
            worker.thread = std::thread(worker_loop, worker_name(i), std::move(receiver), worker.queued, bounds);
        } catch (const std::system_error&) {
            core::fatal("failed to create fixed syntax worker");
        }
    }
}

SyntaxService::~SyntaxService() {
    // The senders all go first, so that the loops can end. The threads are then moved out, because
    // destroying a std::thread that is still joinable terminates the program.
    for (Worker& worker : workers_)
        worker.sender.reset();
    for (Worker& worker : workers_)
        if (worker.thread.joinable())
            RetiredWorkers::instance().take(std::move(worker.thread));
}

bool SyntaxService::try_send(Worker& worker, Job& job) {
    if (!worker.sender || worker.queued->load() >= QUEUE_CAPACITY)
        return false;
    // Counted before the send, since the worker may take the job and subtract at once; the other
    // order could wrap the unsigned count below zero. A failed send takes it back.
    worker.queued->fetch_add(1);
    if (worker.sender->send(job))
        return true;
    worker.queued->fetch_sub(1);
    return false;
}

SyntaxStatus SyntaxService::request(TextBuffer& buffer, const ScalarRanges& ranges) {
    SyntaxState* state = SyntaxState::of(buffer);
    if (!state || !state->language_)
        return {SyntaxStatus::Kind::Off, {}};
    std::size_t total = 0;
    // A reversed range such as {8,5} counts as 0 instead of wrapping to a huge number; the check
    // further down refuses it.
    for (const ScalarRange& r : ranges)
        total += r.end >= r.start ? r.end - r.start : 0;
    if (ranges.size() > MAX_RANGES || total > MAX_SERVICE_WORK) {
        state->cancel_pending();
        state->error_ =
            std::make_shared<const std::string>("syntax request exceeds the bounded range count/viewport size");
        return state->status();
    }
    const std::size_t length = buffer.len_chars();
    for (const ScalarRange& r : ranges)
        if (r.end < r.start || r.end > length) {
            state->cancel_pending();
            state->error_ = std::make_shared<const std::string>("syntax request range is outside the document");
            return state->status();
        }
    SyntaxIdentity identity{std::string(state->language_->id), state->document_, buffer.revision(), state->generation_};
    // Repeating a request must not cancel and restart the job already under way for it.
    if (state->pending_ && state->pending_->identity == identity && state->pending_->ranges == ranges)
        return state->status();
    if (state->is_prepared_for(identity, ranges))
        return state->status();
    // The identity holds no ranges, so after a failed preparation other ranges are not tried
    // either until the identity changes, as with a new revision.
    if (state->error_ && state->error_identity_ && *state->error_identity_ == identity)
        return state->status();

    state->cancel_pending();
    state->error_.reset();
    return submit(*state, buffer, std::move(identity), ranges);
}

SyntaxStatus SyntaxService::submit(SyntaxState& state, TextBuffer& buffer, SyntaxIdentity identity,
                                   const ScalarRanges& ranges) {
    const lang::SyntaxEngine& engine = state.language_->syntax;
    // A halted parse can go on only over the same text, so the progress is kept while the identity
    // stays the same and replaced otherwise. A job still running on the old progress holds its own
    // share of it.
    if (engine.is_retro()) {
        state.progress_.reset();
        state.progress_identity_.reset();
    } else if (!state.progress_ || state.progress_identity_ != identity) {
        state.progress_ = std::make_shared<ParseProgress>();
        state.progress_identity_ = identity;
    }
    // Each job has its own cancel flag and cell, so a late result of a cancelled job cannot land
    // in the cell of its successor.
    Job job{engine,
            ranges,
            buffer.text(),
            state.prepared_,
            identity,
            std::make_shared<std::atomic<bool>>(false),
            std::make_shared<CompletionCell>(),
            state.progress_};
    // The first worker tried moves on with each job: with start 5 and, say, 4 workers the order is
    // 1, 2, 3, 0. Relaxed order is enough, as the counter guards no other data.
    const std::size_t start = next_worker_.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t k = 0; k < WORKERS; ++k) {
        if (try_send(workers_[(start + k) % WORKERS], job)) {
            state.pending_ = PendingPreparation{ranges, std::move(identity), job.cancel, job.cell};
            return state.status();
        }
    }
    // error_identity_ is left alone, so a full queue is not recorded as a failure of this text.
    state.error_ = std::make_shared<const std::string>("bounded syntax worker queue is full");
    return state.status();
}

bool SyntaxService::poll(TextBuffer& buffer) {
    SyntaxState* state = SyntaxState::of(buffer);
    if (!state || !state->pending_)
        return false;
    PendingPreparation& pending = *state->pending_;
    const bool current = state->language_ && pending.identity.document == state->document_ &&
                         pending.identity.revision == buffer.revision() &&
                         pending.identity.language == state->language_->id &&
                         pending.identity.generation == state->generation_;
    if (pending.cancel->load(std::memory_order_acquire) || !current) {
        state->cancel_pending();
        return false;
    }
    // Never waits for a worker that is just storing its result; a later poll picks it up.
    std::unique_lock lock(pending.cell->lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    auto content = std::move(pending.cell->content);
    // A moved-from optional still holds a value, so it is emptied by hand. The lock is released
    // next because resetting pending_ below may destroy the cell together with its mutex.
    pending.cell->content.reset();
    lock.unlock();
    if (!content)
        return false;
    if (content->first != pending.identity) {
        state->cancel_pending();
        return false;
    }
    SyntaxIdentity identity = std::move(content->first);
    // `pending` refers into pending_, so the ranges have to be moved out before the reset.
    const ScalarRanges ranges = std::move(pending.ranges);
    state->pending_.reset();
    if (std::holds_alternative<Unfinished>(content->second)) {
        // Nothing new to show yet: the next job goes on with the kept parse.
        submit(*state, buffer, std::move(identity), ranges);
        return false;
    }
    if (auto* snapshot = std::get_if<SharedSnapshot>(&content->second)) {
        state->prepared_ = std::move(*snapshot);
        state->prepared_identity_ = std::move(identity);
        state->error_.reset();
    } else {
        // A failure also drops the last good snapshot and returns true, since what there is to
        // show has changed.
        state->prepared_.reset();
        state->prepared_identity_.reset();
        state->error_ = std::get<SharedMessage>(content->second);
        state->error_identity_ = std::move(identity);
    }
    return true;
}

bool select_language(TextDocument& document, const lang::Language* language) {
    TextBuffer& buffer = document.buffer();
    if (!SyntaxState::of(buffer))
        buffer.set_syntax(std::make_unique<SyntaxState>(document.id()));
    const bool changed = SyntaxState::of(buffer)->select(language);
    // States kept in the buffer's history switch as well, or they would stay with the former
    // language; the return value speaks only for the current state.
    buffer.for_each_history_syntax([&](BufferSyntax& history) {
        if (auto* state = dynamic_cast<SyntaxState*>(&history))
            state->select(language);
    });
    return changed;
}

} // namespace text::context
