/*
 * Lets a caller wait a limited time for work on another thread, with a commit step that settles
 * whether the work may still be given up. A Gate leaves Running for Abandoned, Committed or
 * Finished under its mutex, and commit and the timeout in wait compete for that first move. A
 * separate shared count tracks the detached worker threads, so that wait_workers_idle can wait for
 * them to end.
 */
#include <file_manager/app/bounded_job.hpp>

#include <core/thread_name.hpp>

#include <system_error>
#include <thread>

namespace file_manager::background {

namespace {

struct Workers {
    std::mutex lock;
    std::condition_variable idle;
    std::size_t busy = 0;
};

Workers& workers() {
    // Never destroyed: a worker still waiting on the keychain may outlive everything else.
    static auto* all = new Workers;
    return *all;
}

void worker_ended() {
    Workers& all = workers();
    {
        std::lock_guard held(all.lock);
        --all.busy;
    }
    all.idle.notify_all();
}

} // namespace

// False means the gate was already abandoned. After true, a timeout can no longer abandon it; a
// repeated call, or one after finish, also returns true.
bool Gate::commit() {
    std::lock_guard held(mutex_);
    if (state_ == State::Abandoned)
        return false;
    if (state_ == State::Running) {
        state_ = State::Committed;
        changed_.notify_all();
    }
    return true;
}

// Once committed, the state stays as it is and left_ only ends the grace wait early.
void Gate::abandon() {
    {
        std::lock_guard held(mutex_);
        if (state_ == State::Running)
            state_ = State::Abandoned;
        else if (state_ == State::Committed)
            left_ = true;
    }
    changed_.notify_all();
}

bool Gate::abandoned() const {
    std::lock_guard held(mutex_);
    return state_ == State::Abandoned;
}

void Gate::finish(std::any answer, std::exception_ptr failure) {
    {
        std::lock_guard held(mutex_);
        if (state_ == State::Abandoned)
            return;
        answer_ = std::move(answer);
        failure_ = std::move(failure);
        state_ = State::Finished;
    }
    changed_.notify_all();
}

Gate::Ending Gate::wait(std::chrono::milliseconds limit, std::chrono::milliseconds grace) {
    std::unique_lock held(mutex_);
    changed_.wait_for(held, limit, [&] { return state_ != State::Running; });
    // Still under the lock, so no commit can slip in between the timeout and this change.
    if (state_ == State::Running)
        state_ = State::Abandoned;
    if (state_ == State::Committed) {
        if (auto hook = past_the_limit_) {
            // Unlocked so that the hook can call this gate without deadlock. The work may finish
            // meanwhile, which the condition of the next wait picks up.
            held.unlock();
            hook();
            held.lock();
        }
        changed_.wait_for(held, grace, [&] { return state_ != State::Committed || left_; });
    }
    if (state_ != State::Finished)
        return Ending{std::nullopt, nullptr, state_ == State::Committed};
    // The answer is moved out, so only one wait can collect it.
    return Ending{std::move(answer_), std::move(failure_), false};
}

void Gate::when_waiting_past_the_limit(std::function<void()> hook) {
    std::lock_guard held(mutex_);
    past_the_limit_ = std::move(hook);
}

namespace detail {

void start_worker(std::function<void()> work) {
    Workers& all = workers();
    {
        std::lock_guard held(all.lock);
        // Counted before the thread exists, so wait_workers_idle cannot see zero while a worker is
        // starting.
        ++all.busy;
    }
    try {
        std::thread([work = std::move(work)] {
            core::name_this_thread("fm-bounded-job");
            work();
            worker_ended();
        }).detach();
    } catch (const std::system_error&) {
        // No thread started, so its count is taken back before the error goes on to the caller.
        worker_ended();
        throw;
    }
}

} // namespace detail

std::size_t workers_busy() {
    Workers& all = workers();
    std::lock_guard held(all.lock);
    return all.busy;
}

bool wait_workers_idle(std::chrono::milliseconds limit) {
    Workers& all = workers();
    std::unique_lock held(all.lock);
    return all.idle.wait_for(held, limit, [&] { return all.busy == 0; });
}

} // namespace file_manager::background
