#pragma once

// Removing a shared machine: asked for, confirmed, and only done when the machine is still the one the
// user confirmed. The removal touches the keychain, which may wait for the user to unlock it, so it runs as
// a blocking job with a time limit and its outcome comes back to the interface thread.

#include <file_manager/app/machines.hpp>

#include <run/credentials/keychain.hpp>

#include <gui/task.hpp>

#include <chrono>
#include <memory>

namespace file_manager::machines {

// How long the removal may wait for the keychain and the set-up lock together.
inline constexpr std::chrono::seconds removal_limit{30};

// Makes the machine the pending removal; refusals and errors become notices.
void request_remove_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file,
                            std::string_view id, const Notify& notify);

// The pending machine when the removal may go ahead; none leaves the confirmation as it is.
std::optional<run::setup::Machine> begin_removal(MachinesState& state, const SaveGuard& guard,
                                                 const run::setup::SetupFile& file);

struct RemovalOutcome {
    struct Unreadable {
        std::string text;
    };
    struct Missing {
        std::string text;
    };
    // The machine differs from the confirmed copy: it is shown again as it is now.
    struct Changed {
        run::setup::Machine now;
    };
    // The removal was attempted: the removed machine, or why nothing was removed.
    struct Attempted {
        run::setup::Machine pending;
        std::expected<run::setup::Machine, run::credentials::CredentialError> result;
    };
    struct TimedOut {};
    std::variant<Unreadable, Missing, Changed, Attempted, TimedOut> value;
};

// Re-reads the set-up and removes the machine (its password first) when it still equals `pending`.
RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending);

// The same, giving up after `limit`; a job still running then finishes on its own.
RemovalOutcome bounded_removal(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                               run::setup::Machine pending, std::chrono::milliseconds limit);

template <class ToMessage>
auto removal_task(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                  run::setup::Machine pending, ToMessage to_message) {
    return gui::blocking(
        [file = std::move(file), keychain = std::move(keychain), pending = std::move(pending)] {
            return bounded_removal(file, keychain, pending, removal_limit);
        },
        std::move(to_message));
}

// The card and the notices after the removal job.
void apply_removal(MachinesState& state, const run::setup::SetupFile& file, RemovalOutcome outcome,
                   const Notify& notify);

} // namespace file_manager::machines
