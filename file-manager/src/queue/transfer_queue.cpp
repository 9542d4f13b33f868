/*
 * Runs copy and move jobs one at a time, each on its own worker thread, while the owner keeps
 * control by calling poll. A job goes from the waiting list to the active slot and then becomes a
 * finished row; its outcome is handed out by poll. Worker and queue talk through two channels, one
 * for events and one for conflict choices, and share an atomic byte count and cancel flag. The
 * queue's own members have no lock, so its methods must be called from one thread. The next job
 * starts only once the active one has fully ended, including any cleanup of a partial file.
 */
#include <file_manager/queue/transfer_queue.hpp>

#include <core/fatal.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <thread>

namespace file_manager::queue {

// The queue's side of the running job. events is replaced when a cleanup thread takes over from
// the worker, and prompt is set only while the worker waits for a choice. progress and cancel_flag
// are shared with the worker; the two bools are read and written by the queue alone.
struct TransferQueue::Active {
    core::Receiver<WorkerEvent> events;
    core::Sender<operation::ConflictChoice> choices;
    Job job;
    std::optional<ConflictPrompt> prompt;
    std::shared_ptr<std::atomic<std::uint64_t>> progress;
    copying::CancelFlag cancel_flag;
    bool cancelling = false;
    bool discard_partial = false;
};

namespace {

QueueRow row_of(const Job& job, std::uint64_t bytes, QueueRowStatus status) {
    return QueueRow{job_label(job), job.id, bytes, status};
}

} // namespace

std::string job_label(const Job& job) {
    const std::string_view verb = job.is_move ? "Move" : "Copy";
    if (job.sources.size() == 1) {
        return fmt::format("{} '{}' → '{}'", verb, job.sources.front().name, job.destination.name);
    }
    return fmt::format("{} {} items → '{}'", verb, job.sources.size(), job.destination.name);
}

// std::thread throws std::system_error when the system cannot start a thread, which becomes false
// here. Nobody joins the thread, so the work must own or share everything it uses.
bool start_detached_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

TransferQueue::TransferQueue(std::shared_ptr<const ProviderRouter> router, MutationGate gate,
                             ThreadStarter start_thread)
    : router_(std::move(router)), gate_(std::move(gate)), start_thread_(std::move(start_thread)) {}

// Defaulted here, where Active is a complete type, as destroying the owned object requires.
TransferQueue::TransferQueue(TransferQueue&&) noexcept = default;

TransferQueue::~TransferQueue() {
    abandon_all();
}

TransferQueue& TransferQueue::operator=(TransferQueue&& other) noexcept {
    if (this != &other) {
        // The job running in this queue must be told to stop before its channels are overwritten.
        abandon_all();
        active_ = std::move(other.active_);
        waiting_ = std::move(other.waiting_);
        finished_ = std::move(other.finished_);
        router_ = std::move(other.router_);
        next_id_ = other.next_id_;
        gate_ = std::move(other.gate_);
        start_thread_ = std::move(other.start_thread_);
        unstarted_ = std::move(other.unstarted_);
        pending_cleanup_failure_ = std::move(other.pending_cleanup_failure_);
    }
    return *this;
}

// The id is valid even if the job could not be started: its row is then already in the finished
// list, and its error comes from the next polls.
std::uint64_t TransferQueue::enqueue(std::vector<Entry> sources, Location destination, std::uint8_t side, bool is_move,
                                     ImportType import_type) {
    const std::uint64_t id = next_id_++;
    waiting_.push_back(Job{std::move(sources), std::move(destination), id, side, is_move, import_type});
    start_next();
    return id;
}

void TransferQueue::start_next() {
    // Loops because a job whose thread fails to start leaves the active slot empty, and the next
    // one should get its turn.
    while (!active_ && !waiting_.empty()) {
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        auto [event_sender, event_receiver] = core::channel<WorkerEvent>();
        auto [choice_sender, choice_receiver] = core::channel<operation::ConflictChoice>();
        auto progress = std::make_shared<std::atomic<std::uint64_t>>(0);
        auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
        // The receiver lives in the worker's own closure; the context refers to it there.
        auto choices = std::make_shared<core::Receiver<operation::ConflictChoice>>(std::move(choice_receiver));
        // The job is copied into the closure, since the failure branch and the active slot below
        // still need it.
        auto work = [router = router_, job, progress, cancel_flag, gate = gate_, events = event_sender,
                     choices]() mutable {
            WorkerContext context{progress, cancel_flag, std::move(events), *choices, std::move(gate)};
            WorkerChanges changes;
            JobResult result;
            // An exception leaving a thread's function would end the whole program, so standard
            // exceptions become a failed result. The changes recorded up to then are still sent.
            try {
                result = run_job(*router, job.is_move, job.sources, job.destination, job.import_type, context, changes);
            } catch (const std::exception& failure) {
                result = std::unexpected(
                    ProviderError{ProviderErrorKind::Other, fmt::format("The transfer stopped: {}", failure.what())});
            }
            context.events.send(Finished{std::move(changes), std::move(result), std::nullopt});
        };
        if (!start_thread_(std::move(work))) {
            // Without a worker the job cannot run; it fails on its own and the rest of the program goes on.
            ProviderError error{ProviderErrorKind::Other, "Could not start a worker thread for the transfer."};
            push_finished(row_of(job, 0, QueueRowStatus::Failed));
            unstarted_.push_back(JobOutcome{{}, std::unexpected(std::move(error)), std::nullopt, job.side});
            continue;
        }
        active_ = std::make_unique<Active>(Active{std::move(event_receiver), std::move(choice_sender), std::move(job),
                                                  std::nullopt, std::move(progress), std::move(cancel_flag)});
    }
}

// Handles at most one event per call and never waits. An empty return means there is no outcome
// yet, not that the queue is idle.
std::optional<JobOutcome> TransferQueue::poll() {
    // Jobs that never had a worker send no event, so their outcomes are handed out from this list
    // first.
    if (!unstarted_.empty()) {
        JobOutcome outcome = std::move(unstarted_.front());
        unstarted_.pop_front();
        return outcome;
    }
    if (!active_) {
        return std::nullopt;
    }
    auto event = active_->events.try_recv();
    if (!event) {
        if (event.error() != core::RecvError::Disconnected) {
            return std::nullopt;
        }
        // Every worker sends its end before it goes; a silent end is still an end.
        event = WorkerEvent(Finished{
            {},
            std::unexpected(ProviderError{ProviderErrorKind::Other, "The transfer worker ended without a result."}),
            std::nullopt});
    }
    if (auto* prompt = std::get_if<ConflictPrompt>(&*event)) {
        // The prompt may have been sent just before the cancel. The worker is blocked waiting for
        // an answer, so it gets one without asking the user.
        if (active_->cancelling) {
            active_->choices.send(operation::Cancel{});
        } else {
            active_->prompt = std::move(*prompt);
        }
        return std::nullopt;
    }
    auto& finished = std::get<Finished>(*event);
    if (active_->discard_partial && finished.changes.partial) {
        EntryId partial = std::move(*finished.changes.partial);
        // Cleared so that the cleanup thread's own Finished event does not start a second cleanup.
        finished.changes.partial.reset();
        // On success the job stays active, and its outcome arrives as a second Finished event at a
        // later poll.
        if (start_cleanup(partial, std::move(finished))) {
            return std::nullopt;
        }
        // start_cleanup put the note into the event it could not hand on.
        finished = std::move(*pending_cleanup_failure_);
        pending_cleanup_failure_.reset();
    }
    return end_active(std::move(finished));
}

JobOutcome TransferQueue::end_active(Finished finished) {
    if (!active_) {
        core::fatal("active worker sent completion");
    }
    // Still set when no discard was asked for or the cleanup could not start. The sentence goes at
    // the end, which keeps the leading "Cancelled" intact for the status test below.
    if (finished.changes.partial) {
        constexpr std::string_view remains = " The partial file remains at the destination.";
        if (finished.result) {
            finished.result->append(remains);
        } else {
            finished.result.error().message.append(remains);
        }
    }
    // The slot must be empty before start_next is called, or no further job would start.
    auto active = std::move(active_);
    QueueRowStatus status = QueueRowStatus::Failed;
    // A cancel asked for through the queue decides the row's status, whatever the worker returned.
    // A Cancel picked at a conflict prompt shows only in the text, such as "Cancelled after 2 of 5
    // items."
    if (active->cancelling) {
        status = QueueRowStatus::Cancelled;
    } else if (finished.result) {
        status = finished.result->starts_with("Cancelled") ? QueueRowStatus::Cancelled : QueueRowStatus::Completed;
    }
    push_finished(row_of(active->job, active->progress->load(std::memory_order_relaxed), status));
    start_next();
    return JobOutcome{std::move(finished.changes.changes), std::move(finished.result), std::move(finished.note),
                      active->job.side};
}

// Deletes the partial entry on a thread of its own, which then sends on the worker's result.
// Returns false when that thread cannot start, with the result left in pending_cleanup_failure_.
bool TransferQueue::start_cleanup(EntryId partial, Finished finished) {
    if (!active_) {
        core::fatal("worker belongs to active job");
    }
    auto [sender, receiver] = core::channel<WorkerEvent>();
    auto work = [router = router_, gate = gate_, partial, finished, sender]() mutable {
        // Empty for an entry without a local path; the operation then names no path, and the gate
        // grants an empty lease without asking.
        const auto path = router->local_path(partial);
        auto lease = gate.approve(FilesystemOperation{path, std::nullopt, false, FilesystemAction::Delete});
        Status removed;
        if (!lease) {
            removed = std::unexpected(lease.error());
        } else if (auto deleted = router->delete_entry(partial, true, false); !deleted) {
            removed = std::unexpected(deleted.error());
        }
        // The lease reports the removal only if it happened and concerns a local path.
        if (removed && path) {
            std::move(*lease).complete(PathsChanged{.removed = {*path}});
        }
        if (!removed) {
            finished.note = fmt::format("Could not remove the partial file '{}': {}",
                                        core::utf8::to_lossy(partial.opaque), removed.error().message);
        }
        sender.send(std::move(finished));
    };
    // The closure, with its own copy of the result, is given away to the thread starter, so a
    // second copy is needed if starting fails.
    Finished kept = finished;
    if (!start_thread_(std::move(work))) {
        kept.note = fmt::format("Could not remove the partial file '{}': {}", core::utf8::to_lossy(partial.opaque),
                                "no thread could be started for it");
        // Putting the partial back makes end_active tell the user that the file remains.
        kept.changes.partial = std::move(partial);
        pending_cleanup_failure_ = std::move(kept);
        return false;
    }
    // The first worker has already sent its end, so poll now listens to the cleanup thread
    // instead.
    active_->events = std::move(receiver);
    return true;
}

// Lists the active job first, then waiting jobs in the order they will run, then finished ones
// from newest to oldest.
std::vector<QueueRow> TransferQueue::rows() const {
    std::vector<QueueRow> rows;
    rows.reserve(1 + waiting_.size() + finished_.size());
    if (active_) {
        const QueueRowStatus status = active_->cancelling ? QueueRowStatus::Cancelling
                                      : active_->prompt   ? QueueRowStatus::WaitingForConflict
                                                          : QueueRowStatus::Running;
        rows.push_back(row_of(active_->job, active_->progress->load(std::memory_order_relaxed), status));
    }
    for (const Job& job : waiting_) {
        rows.push_back(row_of(job, 0, QueueRowStatus::Queued));
    }
    rows.insert(rows.end(), finished_.begin(), finished_.end());
    return rows;
}

// A waiting job is cancelled at once. An active one is only asked to stop and shows as cancelling
// until its worker reports; an unknown id does nothing.
void TransferQueue::cancel(std::uint64_t id) {
    if (active_ && active_->job.id == id) {
        active_->cancelling = true;
        active_->cancel_flag->store(true, std::memory_order_relaxed);
        // The worker cannot see the flag while it waits for a choice, so the open prompt is
        // answered too.
        if (active_->prompt) {
            active_->choices.send(operation::Cancel{});
            active_->prompt.reset();
        }
        return;
    }
    auto found = std::find_if(waiting_.begin(), waiting_.end(), [id](const Job& job) { return job.id == id; });
    if (found == waiting_.end()) {
        return;
    }
    // Built before the erase, which destroys the job it is read from.
    QueueRow row = row_of(*found, 0, QueueRowStatus::Cancelled);
    waiting_.erase(found);
    push_finished(std::move(row));
}

void TransferQueue::resolve_conflict(operation::ConflictChoice choice) {
    if (auto* renamed = std::get_if<operation::Rename>(&choice)) {
        // A blank new name is ignored and the prompt stays open, so the worker keeps waiting for a
        // usable answer.
        if (renamed->name.find_first_not_of(" \t\n\r\f\v") == std::string::npos) {
            return;
        }
    }
    if (!active_ || !active_->prompt) {
        return;
    }
    active_->prompt.reset();
    active_->choices.send(std::move(choice));
}

std::optional<std::uint64_t> TransferQueue::active_id() const {
    return active_ ? std::optional(active_->job.id) : std::nullopt;
}

const std::optional<ConflictPrompt>& TransferQueue::prompt() const {
    // Gives the returned reference something to refer to when no job is active. Otherwise it
    // points into the active job, so do not keep it across calls that may end that job.
    static const std::optional<ConflictPrompt> none;
    return active_ ? active_->prompt : none;
}

// Applies to the active job alone; the next one starts with the flag off.
void TransferQueue::set_discard_partial() {
    if (active_) {
        active_->discard_partial = true;
    }
}

// Waiting jobs vanish without a row or an outcome.
void TransferQueue::abandon_all() {
    waiting_.clear();
    if (!active_) {
        return;
    }
    // The worker sees the flag at its next check and a closed channel when it reports; nobody waits.
    active_->cancel_flag->store(true, std::memory_order_relaxed);
    // Wakes a worker that is blocked on a conflict choice and would not look at the flag.
    active_->choices.send(operation::Cancel{});
    active_.reset();
}

void TransferQueue::push_finished(QueueRow row) {
    finished_.push_front(std::move(row));
    while (finished_.size() > finished_limit) {
        finished_.pop_back();
    }
}

} // namespace file_manager::queue
