/*
 * Removes a shared machine in steps that meet in `state.removing_machine`. A request puts the
 * machine there, `begin_removal` copies it out once saving is allowed, and `bounded_removal` runs
 * the work on its own thread with a time limit. The work removes only a machine that still equals
 * the one put up for removal. `apply_removal` then turns the outcome into notices and updates the
 * state.
 */
#include <file_manager/app/machines_removal.hpp>

#include <run/credentials/credentials.hpp>

#include <condition_variable>
#include <fmt/format.h>
#include <mutex>
#include <thread>

namespace file_manager::machines {

namespace {

std::string no_machine(std::string_view id) {
    return fmt::format("the setup file has no machine with id {}", id);
}

Notice removal_failure(std::string text) {
    return Notice{std::move(text), NoticeTone::Failure};
}

// The keychain's reason is placed inside "({}). ", which brings its own stop: "denied." becomes
// "(denied)." and not "(denied.).".
std::string without_trailing_stops(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

void request_remove_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file,
                            std::string_view id, const Notify& notify) {
    if (!may_save_machine(state, guard, file))
        return;
    // The machine comes from a fresh read of the file, so the pending removal shows what the file
    // holds at this moment. On failure, an earlier pending removal is left as it was.
    auto setup = file.read();
    if (!setup) {
        notify(removal_failure(setup.error().message()));
        return;
    }
    auto machine = setup->machine(id);
    if (!machine) {
        notify(removal_failure(no_machine(id)));
        return;
    }
    state.removing_machine = std::move(*machine);
}

std::optional<run::setup::Machine> begin_removal(MachinesState& state, const SaveGuard& guard,
                                                 const run::setup::SetupFile& file) {
    if (!state.removing_machine)
        return std::nullopt;
    // Copied before the guard runs, so the result is the machine that was pending on entry. The
    // pending removal itself stays set here, also when the guard refuses; `apply_removal` ends it.
    run::setup::Machine pending = *state.removing_machine;
    if (!may_save_machine(state, guard, file))
        return std::nullopt;
    return pending;
}

RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending) {
    auto setup = file.read();
    if (!setup)
        return {RemovalOutcome::Unreadable{setup.error().message()}};
    auto now = setup->machine(pending.id);
    if (!now)
        return {RemovalOutcome::Missing{no_machine(pending.id)}};
    // A machine that was edited since the request, say renamed, is not removed. Its present form
    // goes back instead, so that it can be put up anew.
    if (*now != pending)
        return {RemovalOutcome::Changed{std::move(*now)}};
    return {RemovalOutcome::Attempted{pending, run::credentials::remove_machine(file, keychain, pending.id)}};
}

// Everything comes in by value because the thread can outlive this call: after a timeout it goes
// on with its own copies, and the removal may still take place.
RemovalOutcome bounded_removal(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                               run::setup::Machine pending, std::chrono::milliseconds limit) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<RemovalOutcome> outcome;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, file = std::move(file), keychain = std::move(keychain), pending = std::move(pending)] {
        // The job runs before the lock is taken; holding the mutex during it would keep the
        // waiting caller from returning at its limit.
        RemovalOutcome outcome = removal_job(file, *keychain, pending);
        std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers an outcome stored before the wait began, as well as spurious wakeups.
    if (!shared->done.wait_for(lock, limit, [&] { return shared->outcome.has_value(); }))
        return {RemovalOutcome::TimedOut{}};
    return std::move(*shared->outcome);
}

void apply_removal(MachinesState& state, const run::setup::SetupFile& file, RemovalOutcome outcome,
                   const Notify& notify) {
    if (auto* unreadable = std::get_if<RemovalOutcome::Unreadable>(&outcome.value)) {
        notify(removal_failure(unreadable->text));
        refresh_setup(state, file);
        return;
    }
    if (auto* missing = std::get_if<RemovalOutcome::Missing>(&outcome.value)) {
        notify(removal_failure(missing->text));
        refresh_setup(state, file);
        return;
    }
    if (auto* changed = std::get_if<RemovalOutcome::Changed>(&outcome.value)) {
        // The new form replaces the pending one, so the next attempt compares the file with what
        // was shown last.
        state.removing_machine = std::move(changed->now);
        notify(Notice{"The shared machine changed. Review the removal again.", NoticeTone::Attention});
        return;
    }
    // From here on the request is over, whether it timed out, failed or succeeded.
    state.removing_machine.reset();
    refresh_setup(state, file);
    if (std::holds_alternative<RemovalOutcome::TimedOut>(outcome.value)) {
        notify(removal_failure(fmt::format("The system keychain did not answer within {} seconds, so the removal "
                                           "may not have happened. Check the machine list again.",
                                           removal_limit.count())));
        return;
    }
    auto& attempted = std::get<RemovalOutcome::Attempted>(outcome.value);
    if (attempted.result) {
        notify(Notice{fmt::format("Removed shared machine '{}'.", attempted.result->name), NoticeTone::Neutral});
        return;
    }
    const auto& error = attempted.result.error();
    const auto* refused = std::get_if<run::credentials::CredentialError::KeychainRefused>(&error.value);
    if (refused != nullptr && attempted.pending.has_password) {
        notify(removal_failure(fmt::format(
            "Nothing was removed: the system keychain would not let File Manager delete the password of \u201C{}\u201D "
            "({}). Corvana set it, so remove the machine there: Settings \u25B8 Machine.",
            attempted.pending.name, without_trailing_stops(refused->reason))));
        return;
    }
    notify(removal_failure(error.message()));
}

} // namespace file_manager::machines
