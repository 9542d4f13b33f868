#pragma once

// Copies and moves between any two sources, one job at a time, each on a worker thread of its own. The
// interface thread owns the queue and only ever looks at the worker through `poll`, which never blocks;
// a worker that hangs in a source can be left behind when the program quits, never waited for.

#include <file_manager/queue/run_job.hpp>
#include <file_manager/sources/approval.hpp>
#include <file_manager/sources/provider.hpp>
#include <file_manager/sources/router.hpp>
#include <file_manager/transfer/operation.hpp>

#include <core/channel.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_manager::queue {

struct Job {
    std::vector<Entry> sources; // in selection order; never empty
    Location destination;
    std::uint64_t id = 0;
    std::uint8_t side = 0; // the pane the sources were selected in
    bool is_move = false;
    ImportType import_type;
};

enum class QueueRowStatus : std::uint8_t {
    Queued = 0,
    Running = 1,
    WaitingForConflict = 2,
    Cancelling = 3,
    Completed = 4,
    Cancelled = 5,
    Failed = 6,
};

struct QueueRow {
    std::string label;
    std::uint64_t job_id = 0;
    std::uint64_t bytes_done = 0;
    QueueRowStatus status = QueueRowStatus::Queued;
    friend bool operator==(const QueueRow&, const QueueRow&) = default;
};

struct JobOutcome {
    PathsChanged changes;
    JobResult result;
    std::optional<std::string> note;
    std::uint8_t side = 0;
};

// "Copy 'a' → 'dest'" or "Move 3 items → 'dest'".
std::string job_label(const Job& job);

// Starts `work` on a thread of its own that nobody waits for; false when no thread could be started.
using ThreadStarter = std::function<bool(std::function<void()> work)>;
bool start_detached_thread(std::function<void()> work);

// How long quitting waits for a cancelled job before leaving its worker behind.
inline constexpr std::chrono::seconds exit_cancel_limit{5};

class TransferQueue {
  public:
    static constexpr std::size_t finished_limit = 50;

    TransferQueue(std::shared_ptr<const ProviderRouter> router, MutationGate gate,
                  ThreadStarter start_thread = start_detached_thread);
    TransferQueue(TransferQueue&&) noexcept;
    // The queue replaced leaves its running job behind as the destructor does.
    TransferQueue& operator=(TransferQueue&& other) noexcept;
    // Never waits: a running worker sees its cancel flag and a closed channel.
    ~TransferQueue();

    // Puts a job at the back and starts it when nothing runs; gives the job's id.
    std::uint64_t enqueue(std::vector<Entry> sources, Location destination, std::uint8_t side, bool is_move,
                          ImportType import_type = std::nullopt);
    void start_next();
    // At most one worker message; an outcome only when a job ended.
    std::optional<JobOutcome> poll();
    std::vector<QueueRow> rows() const;
    void cancel(std::uint64_t id);
    void resolve_conflict(operation::ConflictChoice choice);
    void clear_finished() { finished_.clear(); }

    bool has_active() const { return active_ != nullptr; }
    std::optional<std::uint64_t> active_id() const;
    std::size_t waiting_count() const { return waiting_.size(); }
    const std::optional<ConflictPrompt>& prompt() const;
    // Set while closing, before cancelling: a partial file the job leaves is removed.
    void set_discard_partial();
    // Quitting after `exit_cancel_limit`: stops looking at every job, leaving a hung worker to end alone.
    void abandon_all();

  private:
    struct Active;

    void push_finished(QueueRow row);
    bool start_cleanup(EntryId partial, Finished finished);
    JobOutcome end_active(Finished finished);

    std::unique_ptr<Active> active_;
    std::deque<Job> waiting_;
    std::deque<QueueRow> finished_;
    std::shared_ptr<const ProviderRouter> router_;
    std::uint64_t next_id_ = 1;
    MutationGate gate_;
    ThreadStarter start_thread_;
    std::deque<JobOutcome> unstarted_; // jobs whose worker could not start, reported by `poll`
    std::optional<Finished> pending_cleanup_failure_;
};

} // namespace file_manager::queue
