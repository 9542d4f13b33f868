#include <editor/fs_agent/fs_client.hpp>

#include <editor/fs_agent/frame.hpp>

#include "client_ledger.hpp"
#include "client_supervisor.hpp"
#include "thread_name.hpp"

#include <csignal>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <unistd.h>

namespace editor::fs_agent {

namespace {
const std::string supervisor_gone = "the read helper's supervisor is gone";

// Writing to a helper that has gone must fail the write, not end the editor: SIGPIPE is ignored
// process-wide, as the studio does for every program it starts, unless someone handles it.
void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
}

// Writes once without waiting.
ssize_t write_once(int fd, const Bytes& frame) {
    ssize_t written = -1;
    do {
        written = ::write(fd, frame.data(), frame.size());
    } while (written < 0 && errno == EINTR);
    return written;
}
} // namespace

std::string SubmitError::text() const {
    if (kind == Kind::Full) {
        return fmt::format("{} reads are already waiting to be sent, which is as many as this editor holds", waiting);
    }
    return message;
}

struct FsClient::Channels {
    chan::Sender<Job> jobs;
    chan::Receiver<Event> events;
    chan::Sender<Event> own_events; // for the replies this thread reads itself while it waits
    chan::Sender<Corpse> corpses;
};

FsClient::FsClient(std::string helper_path)
    : channels_(std::make_unique<Channels>()), ledger_(std::make_unique<Ledger>()),
      shared_(std::make_shared<ClientShared>()) {
    ignore_broken_pipes();
    auto [jobs, job_receiver] = chan::make_channel<Job>(job_capacity);
    auto [events, event_receiver] = chan::make_channel<Event>();
    auto [corpses, corpse_receiver] = chan::make_channel<Corpse>();
    channels_->events = std::move(event_receiver);
    channels_->own_events = events;
    channels_->corpses = corpses;

    try {
        std::thread([receiver = std::move(corpse_receiver), shared = shared_]() mutable {
            name_this_thread("qvl-fs-reaper");
            reap(std::move(receiver), std::move(shared));
        }).detach();
    } catch (const std::system_error& error) {
        failure_ = fmt::format("no thread for the read helper's reaper: {}",
                               IoError::from_errno(error.code().value()).message);
        return;
    }
    try {
        auto supervisor = std::make_shared<Supervisor>(events, jobs, corpses, std::move(helper_path), shared_);
        std::thread([supervisor, receiver = std::move(job_receiver)]() mutable {
            name_this_thread("qvl-fs-supervisor");
            supervisor->run(std::move(receiver));
        }).detach();
    } catch (const std::system_error& error) {
        failure_ = fmt::format("no thread for the read helper: {}", IoError::from_errno(error.code().value()).message);
        return;
    }
    channels_->jobs = std::move(jobs);
}

FsClient::~FsClient() {
    shared_->shutting_down.store(true, std::memory_order_release);
    kill_live();
    (void)channels_->jobs.try_send(job::Shutdown{});
}

void FsClient::kill_live() {
    std::optional<Helper> live;
    {
        std::lock_guard lock(shared_->live_mutex);
        live = std::move(shared_->live);
        shared_->live.reset();
    }
    if (live) {
        retire(std::move(*live), *shared_, channels_->corpses);
    }
}

void FsClient::set_failure(std::string text) {
    failure_ = std::move(text);
    auto stranded = ledger_->strand(IoKind::HelperUnavailable, *failure_);
    ready_.insert(ready_.end(), std::make_move_iterator(stranded.begin()), std::make_move_iterator(stranded.end()));
}

std::expected<std::uint64_t, SubmitError> FsClient::submit(FsScope scope, ReadOp op) {
    if (failure_) {
        return std::unexpected(SubmitError{SubmitError::Kind::Failed, 0, *failure_});
    }
    const std::uint64_t queued = ledger_->queued_total();
    if (ledger_->must_wait(scope, max_in_flight_per_scope)) {
        if (queued >= max_queued) {
            return std::unexpected(SubmitError{SubmitError::Kind::Full, queued, {}});
        }
    } else if (queued >= max_queued && ledger_->in_flight_total() >= max_in_flight) {
        return std::unexpected(SubmitError{SubmitError::Kind::Full, queued, {}});
    }
    const std::uint64_t id = ledger_->admit(scope, std::move(op));
    pump();
    if (ledger_->queued_total() > max_queued) {
        ledger_->withdraw(id);
        return std::unexpected(SubmitError{SubmitError::Kind::Full, ledger_->queued_total(), {}});
    }
    return id;
}

void FsClient::pump() {
    if (failure_) {
        set_failure(*failure_);
        return;
    }
    while (ledger_->in_flight_total() < max_in_flight) {
        auto request = ledger_->next_to_send(max_in_flight_per_scope);
        if (!request) {
            return;
        }
        if (write_directly(*request)) {
            continue;
        }
        // The job channel only takes the request; a refused one goes back to the ledger.
        shared_->reads_with_supervisor.fetch_add(1);
        const chan::SendStatus status = channels_->jobs.try_send(job::Read{*request});
        if (status == chan::SendStatus::Sent) {
            continue;
        }
        shared_->reads_with_supervisor.fetch_sub(1);
        ledger_->defer(std::move(*request));
        if (status == chan::SendStatus::Closed) {
            set_failure(supervisor_gone);
        }
        return;
    }
}

bool FsClient::write_directly(const Request& request) {
    std::unique_lock lock(shared_->input_mutex, std::try_to_lock);
    // Reads the supervisor still holds go first, so that a scope's reads keep their order.
    if (!lock.owns_lock() || shared_->reads_with_supervisor.load() != 0 || !input_is_live(*shared_)) {
        return false;
    }
    // A helper whose answers have ended may still take bytes for a moment (the kernel lets go of a dead
    // helper's input after its output), and nobody would read them: a read goes to the supervisor, which
    // learns of the end before it takes this read and starts a new helper for it.
    if (shared_->input.generation <= ledger_->ended_up_to()) {
        return false;
    }
    auto frame = encode_frame(request);
    // Up to PIPE_BUF bytes a non-blocking write to a pipe is all or nothing, never part of a frame.
    if (!frame || frame->size() > PIPE_BUF) {
        return false;
    }
    const auto written = write_once(shared_->input.fd, *frame);
    if (written == static_cast<ssize_t>(frame->size())) {
        ledger_->dispatched(request.id, shared_->input.generation, ready_);
        return true;
    }
    if (written < 0 && (errno == EAGAIN || errno == EPIPE)) {
        // A full pipe waits for the supervisor; a helper that died unnoticed never saw the read, and the
        // supervisor sends it to a new one.
        if (errno == EPIPE) {
            close_input(*shared_);
        }
        return false;
    }
    // Any other failure: the helper is gone; the next read starts a new one.
    const std::string message = written < 0 ? IoError::from_errno(errno).message : "failed to write whole buffer";
    close_input(*shared_);
    if (auto completion = ledger_->fail(request.id, IoKind::HelperStopped, message)) {
        ready_.push_back(std::move(*completion));
    }
    return true;
}

bool FsClient::wait(std::chrono::milliseconds timeout) {
    if (!ready_.empty()) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // This thread reads the helper's answers itself meanwhile, so that an answer wakes it directly
    // rather than the reader thread first.
    if (wait_reading_replies(*shared_, channels_->events, channels_->own_events, deadline)) {
        return true;
    }
    return channels_->events.wait_for(
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
}

std::shared_ptr<Doorbell> FsClient::doorbell() const {
    return shared_->doorbell;
}

std::vector<protocol::Completion> FsClient::poll() {
    // Before the channel is read: news rung from here on is for the next poll.
    shared_->doorbell->taken();
    std::vector<protocol::Completion> result;
    std::optional<Event> next;
    while (channels_->events.try_recv(next) == chan::TryStatus::Received) {
        Event event = std::move(*next);
        next.reset();
        std::visit(
            [&](auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, event::Answered>) {
                    if (ledger_->answered(e.completion.id)) {
                        result.push_back(std::move(e.completion));
                    }
                } else if constexpr (std::is_same_v<T, event::Failed>) {
                    if (auto completion = ledger_->fail(e.id, e.kind, e.message)) {
                        result.push_back(std::move(*completion));
                    }
                } else if constexpr (std::is_same_v<T, event::Dispatched>) {
                    ledger_->dispatched(e.id, e.generation, result);
                } else if constexpr (std::is_same_v<T, event::Started>) {
                    start_failures_ = 0;
                    failure_.reset();
                } else if constexpr (std::is_same_v<T, event::StartFailed>) {
                    if (++start_failures_ >= sticky_start_failures) {
                        failure_ = e.message;
                    }
                } else {
                    auto stopped = ledger_->helper_ended(e.generation, e.message);
                    result.insert(result.end(), std::make_move_iterator(stopped.begin()),
                                  std::make_move_iterator(stopped.end()));
                }
            },
            event);
    }
    pump();
    result.insert(result.end(), std::make_move_iterator(ready_.begin()), std::make_move_iterator(ready_.end()));
    ready_.clear();
    return result;
}

std::optional<protocol::Completion> FsClient::cancel(std::uint64_t id) {
    return ledger_->cancel(id);
}

void FsClient::refresh() {
    failure_.reset();
    start_failures_ = 0;
}

std::size_t FsClient::outstanding() const {
    return ledger_->pending_count();
}

} // namespace editor::fs_agent
