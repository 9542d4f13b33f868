/*
 * Runs one read helper process at a time and feeds it requests. The supervisor thread in run()
 * takes jobs, starts a helper when the input pipe has no live one behind it, and writes each
 * request. A thread per helper, in read_replies(), posts its answers and finally its end; reap()
 * waits for killed helpers and removes their scratch. Generation numbers tie a pipe, a process and
 * a late notice to the same helper. Where both locks are held, `input_mutex` is taken before
 * `live_mutex`.
 */
#include "client_supervisor.hpp"

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/scratch.hpp>

#include "helper_process.hpp"
#include "thread_name.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace editor::fs_agent {

Waker::Waker() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void Waker::wake() {
    if (armed.load() && fd >= 0) {
        // Set before the write: the other way round, a drain in between would leave a count
        // behind.
        signalled.store(true);
        const std::uint64_t one = 1;
        (void)::write(fd, &one, sizeof one);
    }
}

void Waker::drain() {
    // One read takes an eventfd's whole count; with no wake since the last drain there is none.
    std::uint64_t count = 0;
    if (fd >= 0 && signalled.exchange(false)) {
        (void)::read(fd, &count, sizeof count);
    }
}

bool post(chan::Sender<Event>& events, ClientShared& shared, Event event) {
    // The event is queued before the client is woken: a client that armed its waker after this
    // finds it in the channel instead.
    const bool sent = events.send(std::move(event));
    shared.waker.wake();
    shared.doorbell->ring();
    return sent;
}

// Lets the waiting client thread read the helper's answers itself until the deadline. False means
// no news, and comes at once without an eventfd or a live helper.
bool wait_reading_replies(ClientShared& shared, chan::Receiver<Event>& events, chan::Sender<Event>& own,
                          std::chrono::steady_clock::time_point deadline) {
    if (shared.waker.fd < 0) {
        return false;
    }
    // A shared pointer taken under the lock keeps the stream alive if the supervisor drops the
    // helper during the wait, which runs unlocked.
    std::shared_ptr<ReplyStream> replies;
    {
        std::lock_guard lock(shared.live_mutex);
        if (shared.live) {
            replies = shared.live->replies;
        }
    }
    if (!replies) {
        return false;
    }
    // Armed before the look at the channel: a post that still saw it unarmed had already queued
    // its event, so the look finds it, and a later post writes to the eventfd.
    shared.waker.armed.store(true);
    shared.waker.drain();
    bool news = events.wait_for(std::chrono::nanoseconds::zero());
    if (!news) {
        const auto waited = replies->read_while_waiting(deadline, [&](Reply reply) {
            // try_send(), since this thread is the one that empties the channel and would wait for
            // itself in send().
            return own.try_send(event::Answered{std::move(reply)}) == chan::SendStatus::Sent;
        });
        news = waited == ReplyStream::Waited::Delivered || waited == ReplyStream::Waited::Woken;
        if (waited == ReplyStream::Waited::Woken) {
            // The count may have arrived after the drain above took the flag: the next drain takes it.
            shared.waker.signalled.store(true);
        }
    }
    shared.waker.armed.store(false);
    return news;
}

// Kills the helper's whole process group, hence the minus, and leaves the wait for its exit to
// reap(). The pid must be that of a started process: the initial -1 would turn into process 1.
void retire(Helper helper, ClientShared& shared, chan::Sender<Corpse>& corpses) {
    ::kill(-helper.pid, SIGKILL);
    // Counted before the hand-over, because reap() may subtract as soon as it has the corpse.
    shared.waiting.fetch_add(1);
    if (!corpses.send(Corpse{std::move(helper.scratch), helper.pid})) {
        shared.waiting.fetch_sub(1);
    }
}

void close_input(ClientShared& shared) {
    if (shared.input.fd >= 0) {
        ::close(shared.input.fd);
        // Marks the pipe as closed, so that a second call cannot close a descriptor number the
        // system has given out again.
        shared.input.fd = -1;
    }
}

bool input_is_live(ClientShared& shared) {
    if (shared.input.fd < 0) {
        return false;
    }
    std::lock_guard lock(shared.live_mutex);
    return shared.live && shared.live->generation == shared.input.generation;
}

namespace {
struct HelperGoneHook {
    std::mutex mutex;
    std::function<void()> hook;
};

HelperGoneHook& helper_gone_hook() {
    static HelperGoneHook held;
    return held;
}

void run_helper_gone_hook() {
    // Copied under the lock and run without it, so that a hook may itself call
    // set_helper_gone_hook().
    std::function<void()> hook;
    {
        std::lock_guard lock(helper_gone_hook().mutex);
        hook = helper_gone_hook().hook;
    }
    if (hook) {
        hook();
    }
}
} // namespace

void set_helper_gone_hook(std::function<void()> hook) {
    std::lock_guard lock(helper_gone_hook().mutex);
    helper_gone_hook().hook = std::move(hook);
}

Supervisor::Supervisor(chan::Sender<Event> events, chan::Sender<Job> jobs, chan::Sender<Corpse> corpses,
                       std::string helper_path, std::shared_ptr<ClientShared> shared)
    : events_(std::move(events)), jobs_(std::move(jobs)), corpses_(std::move(corpses)),
      helper_path_(std::move(helper_path)), shared_(std::move(shared)) {}

void Supervisor::run(chan::Receiver<Job> incoming) {
    // Writing to a helper that died must fail the write, not end the editor.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    scratch::sweep();
    while (auto next = incoming.recv()) {
        if (shared_->shutting_down.load(std::memory_order_acquire)) {
            break;
        }
        if (std::holds_alternative<job::Shutdown>(*next)) {
            break;
        }
        if (const auto* gone = std::get_if<job::HelperGone>(&*next)) {
            run_helper_gone_hook();
            std::optional<Helper> taken;
            {
                std::lock_guard lock(shared_->live_mutex);
                // The notice can be late: if a failed write to helper 3 already led to helper 4,
                // the end of 3 must not take 4 down.
                if (shared_->live && shared_->live->generation == gone->generation) {
                    taken = std::move(shared_->live);
                    shared_->live.reset();
                }
            }
            if (taken) {
                retire(std::move(*taken), *shared_, corpses_);
            }
            std::lock_guard lock(shared_->input_mutex);
            if (shared_->input.generation == gone->generation) {
                close_input(*shared_);
            }
            continue;
        }
        handle_read(std::move(std::get<job::Read>(*next).request));
    }
    std::lock_guard lock(shared_->input_mutex);
    close_input(*shared_);
}

void Supervisor::handle_read(Request request) {
    std::lock_guard lock(shared_->input_mutex);
    if (!input_is_live(*shared_)) {
        close_input(*shared_);
        // Each false return has already posted the read's failure, so only the count is left to
        // lower.
        if (!start_helper(request.id)) {
            shared_->reads_with_supervisor.fetch_sub(1);
            return;
        }
    }
    write_request(request);
    shared_->reads_with_supervisor.fetch_sub(1);
}

void Supervisor::fail_read(std::uint64_t id, std::string message) {
    post(events_, *shared_, event::Failed{std::move(message), id, IoKind::HelperUnavailable});
}

std::string Supervisor::start_failed(const std::string& reason) {
    std::string text = fmt::format("the read helper could not be started ({}): {}", helper_path_, reason);
    post(events_, *shared_, event::StartFailed{text});
    return text;
}

bool Supervisor::start_helper(std::uint64_t id) {
    if (shared_->shutting_down.load(std::memory_order_acquire)) {
        fail_read(id, "the editor is shutting down");
        return false;
    }
    std::optional<Helper> old;
    {
        std::lock_guard lock(shared_->live_mutex);
        old = std::move(shared_->live);
        // Moving out leaves the optional engaged; reset() is what says that no helper is live.
        shared_->live.reset();
    }
    if (old) {
        retire(std::move(*old), *shared_, corpses_);
    }
    // Includes the one just retired: with three still unreaped, retiring a fourth stops the start
    // here.
    if (shared_->waiting.load() >= 4) {
        fail_read(id, "too many read helpers are still waiting to exit");
        return false;
    }
    // Raised before the start can fail, so a number is not used for two helpers.
    ++generation_;
    Helper helper{scratch::allocate(generation_), -1, generation_};
    auto started = start_helper_process(helper_path_, helper.scratch);
    if (!started) {
        fail_read(id, start_failed(IoError::from_errno(started.error()).message));
        return false;
    }
    helper.pid = started->pid;
    helper.replies = std::make_shared<ReplyStream>(started->stdout_fd, generation_, shared_->waker.fd);
    try {
        // Holds copies and not `this`, since the detached thread may outlive the supervisor.
        std::thread([replies = helper.replies, events = events_, jobs = jobs_, shared = shared_]() mutable {
            name_this_thread(fmt::format("qvl-fs-reader-{}", replies->generation()));
            read_replies(std::move(replies), std::move(events), std::move(jobs), std::move(shared));
        }).detach();
    } catch (const std::system_error& error) {
        ::close(started->stdin_fd);
        retire(std::move(helper), *shared_, corpses_);
        fail_read(id, start_failed(fmt::format("no thread to read its answers: {}",
                                               IoError::from_errno(error.code().value()).message)));
        return false;
    }
    {
        std::unique_lock lock(shared_->live_mutex);
        // Shutdown may have begun while the process was starting; the helper is then retired
        // instead of made live.
        if (shared_->shutting_down.load(std::memory_order_acquire)) {
            lock.unlock();
            ::close(started->stdin_fd);
            retire(std::move(helper), *shared_, corpses_);
            fail_read(id, "the read was abandoned while its helper was starting");
            return false;
        }
        shared_->live = std::move(helper);
    }
    // Non-blocking, so that the client's own writes never wait; the supervisor waits in write_all.
    (void)::fcntl(started->stdin_fd, F_SETFL, ::fcntl(started->stdin_fd, F_GETFL) | O_NONBLOCK);
    close_input(*shared_);
    shared_->input = {started->stdin_fd, generation_};
    post(events_, *shared_, event::Started{});
    return true;
}

void Supervisor::write_request(const Request& request) {
    auto written = write_frame(shared_->input.fd, request);
    if (!written && written.error().kind == FrameError::Kind::Io && written.error().io.os_code == EPIPE) {
        // The helper died after its last answer and before its end was handled here: the read never
        // reached it, so it goes to a new helper instead of failing.
        close_input(*shared_);
        if (!start_helper(request.id)) {
            return;
        }
        written = write_frame(shared_->input.fd, request);
    }
    if (written) {
        // The generation is read after the possible restart, so it names the helper that took the
        // request.
        post(events_, *shared_, event::Dispatched{request.id, shared_->input.generation});
        return;
    }
    post(events_, *shared_, event::Failed{written.error().text(), request.id, IoKind::HelperStopped});
    // Part of the frame may have gone out, so nothing more can follow on this pipe; the next read
    // starts a new helper.
    close_input(*shared_);
}

void read_replies(std::shared_ptr<ReplyStream> replies, chan::Sender<Event> events, chan::Sender<Job> jobs,
                  std::shared_ptr<ClientShared> shared) {
    const auto ended =
        replies->run_reader([&](Reply reply) { return post(events, *shared, event::Answered{std::move(reply)}); });
    if (!ended) {
        return;
    }
    // The supervisor is told first, so its clean-up is queued by the time the client hears of the
    // end.
    jobs.send(job::HelperGone{replies->generation()});
    post(events, *shared, event::HelperEnded{replies->generation(), *ended});
}

void reap(chan::Receiver<Corpse> corpses, std::shared_ptr<ClientShared> shared) {
    while (auto corpse = corpses.recv()) {
        int status = 0;
        // Only an interrupted wait is repeated; any other error moves on to the clean-up.
        while (::waitpid(corpse->pid, &status, 0) < 0 && errno == EINTR) {
        }
        // After the exit, since the process could use its scratch until then.
        scratch::remove(corpse->scratch);
        shared->waiting.fetch_sub(1);
    }
}

} // namespace editor::fs_agent
