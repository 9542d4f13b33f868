#pragma once

// A background job that must not keep the user waiting past a time limit. The system keychain may wait
// for the user to unlock it and another program may hold the shared set-up's lock, so such work runs on a
// thread of its own while the pool job that waits for it gives up when the limit passes; whatever the work
// finds later is dropped. Work that changes something lasting first asks the gate to commit: once the
// waiter has given up, or the user left the request, the commit is refused and nothing changes.

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace file_manager::background {

// How long each kind of job may take before the user is told and nothing happens.
struct Limits {
    // Reading the shared set-up and the emulator configurations.
    std::chrono::milliseconds set_up{10'000};
    // Work that may ask the system keychain or wait for the set-up's lock.
    std::chrono::milliseconds keychain{30'000};
};

class Gate {
  public:
    // The work: true when it may go on to change something lasting; false once its answer is no longer
    // wanted. After a commit the waiter waits for the end instead of giving up.
    bool commit();
    // The answer is no longer wanted: uncommitted work changes nothing and its waiter stops waiting.
    void abandon();
    bool abandoned() const;

    // The work's thread, once: its answer, or the failure it threw.
    void finish(std::any answer, std::exception_ptr failure);

    struct Ending {
        std::optional<std::any> answer; // none: no answer in time, or no longer wanted
        std::exception_ptr failure;
        bool committed = false; // without an answer: a change had begun and may still end
    };
    // Waits up to `limit` for the answer; after a commit up to `grace` more.
    Ending wait(std::chrono::milliseconds limit, std::chrono::milliseconds grace);
    // Called on the waiter's thread when it goes on waiting for committed work, once its limit has passed: a
    // test lets the work end only then.
    void when_waiting_past_the_limit(std::function<void()> hook);

  private:
    enum class State : std::uint8_t { Running, Committed, Finished, Abandoned };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Running;
    bool left_ = false; // abandoned after its commit: the change ends on its own, nobody waits for it
    std::any answer_;
    std::exception_ptr failure_;
    std::function<void()> past_the_limit_;
};

template <class T> struct Bounded {
    std::optional<T> answer; // none: it did not answer in time (or was no longer wanted)
    bool committed = false;  // without an answer: a change had begun and may still end
};

namespace detail {
// Starts `work` on a detached thread, counted until it ends.
void start_worker(std::function<void()> work);
} // namespace detail

// Runs `work(gate)` on a thread of its own and waits for its answer as `Gate::wait` does; a failure the
// work throws is thrown here. Meant to be called from a blocking job of the pool.
template <class T>
Bounded<T> run_within(std::shared_ptr<Gate> gate, std::chrono::milliseconds limit, std::chrono::milliseconds grace,
                      std::function<T(Gate&)> work) {
    detail::start_worker([gate, work = std::move(work)] {
        try {
            gate->finish(std::any(work(*gate)), nullptr);
        } catch (...) {
            gate->finish({}, std::current_exception());
        }
    });
    auto ending = gate->wait(limit, grace);
    if (ending.failure)
        std::rethrow_exception(ending.failure);
    if (!ending.answer)
        return Bounded<T>{std::nullopt, ending.committed};
    return Bounded<T>{std::any_cast<T>(std::move(*ending.answer)), ending.committed};
}

// Runs `work` as `run_within` does and gives its answer, or `late(committed)` when none came in time.
template <class T, class Late>
T answer_within(std::shared_ptr<Gate> gate, std::chrono::milliseconds limit, std::function<T(Gate&)> work, Late late) {
    auto ended = run_within<T>(std::move(gate), limit, limit, std::move(work));
    return ended.answer ? std::move(*ended.answer) : late(ended.committed);
}

// A look that changes nothing (a read of the shared set-up, say), answered within `limit`: none when it did
// not answer in time or was given up through `gate`.
template <class T>
std::optional<T> look_within(std::shared_ptr<Gate> gate, std::chrono::milliseconds limit, std::function<T()> look) {
    return run_within<T>(std::move(gate), limit, limit, [look = std::move(look)](Gate&) { return look(); }).answer;
}

// A job whose answer is still wanted: the ticket its answer carries, and the gate that gives it up.
struct Wanted {
    std::uint64_t ticket = 0;
    std::shared_ptr<Gate> gate;
};

// Starts wanting a new job in `slot`, giving up the one it replaces; `tickets` numbers them.
inline Wanted replace_wanted(std::optional<Wanted>& slot, std::uint64_t& tickets) {
    if (slot)
        slot->gate->abandon();
    slot = Wanted{++tickets, std::make_shared<Gate>()};
    return *slot;
}

// Takes the job out of `slot` when `ticket` is its answer; false for an answer no longer wanted.
inline bool take_wanted(std::optional<Wanted>& slot, std::uint64_t ticket) {
    if (!slot || slot->ticket != ticket)
        return false;
    slot.reset();
    return true;
}

// Gives the job in `slot` up: its answer, when it comes, is dropped.
inline void drop_wanted(std::optional<Wanted>& slot) {
    if (slot)
        slot->gate->abandon();
    slot.reset();
}

// Workers still running, also those whose waiter gave up; and a wait (at most `limit`) until none is.
std::size_t workers_busy();
bool wait_workers_idle(std::chrono::milliseconds limit);

} // namespace file_manager::background
