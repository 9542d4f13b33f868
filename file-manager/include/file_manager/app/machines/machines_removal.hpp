#pragma once

// Removing a shared machine: asked for, confirmed, and only done when the machine is still the one the
// user confirmed. The removal touches the keychain, which may wait for the user to unlock it, so it runs as
// a blocking job with a time limit and its outcome comes back to the interface thread.

#include <file_manager/app/bounded_job.hpp>
#include <file_manager/app/machines/machines.hpp>

#include <run/credentials/keychain.hpp>

#include <gui/task.hpp>

#include <chrono>
#include <memory>

namespace file_manager::machines {

// How long the removal may wait for the keychain and the set-up's lock before it gives up.
inline constexpr std::chrono::milliseconds removal_limit = background::Limits{}.keychain;

// What asking to remove a machine found in the set-up: the machine, or why it cannot be removed. Reads the
// set-up: meant for a blocking job.
struct RemovalAsk {
    // The set-up cannot be read, so it must not be written: said on the card.
    struct Refused {
        std::string text;
    };
    struct Missing {
        std::string text;
    };
    std::variant<Refused, Missing, run::setup::Machine> value;
};
RemovalAsk ask_removal(const run::setup::SetupFile& file, std::string_view id);
// Makes the found machine the pending removal; a missing one becomes a notice.
void apply_removal_ask(MachinesState& state, RemovalAsk ask, const Notify& notify);
// All of it at once, after the guard, for work that is already off the interface thread.
void request_remove_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file,
                            std::string_view id, const Notify& notify);

// The pending machine when the guard lets the removal go ahead (the set-up itself is checked by the job);
// none leaves the confirmation as it is.
std::optional<run::setup::Machine> begin_removal(MachinesState& state, const SaveGuard& guard);

struct RemovalOutcome {
    // The set-up cannot be read, so it must not be written: said on the card, the confirmation stays.
    struct Refused {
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
    // The keychain or the set-up's lock did not answer within the limit. Uncommitted, nothing was removed;
    // committed, the removal had begun and may still end.
    struct TimedOut {
        std::string name;
        bool has_password = false;
        bool committed = false;
    };
    std::variant<Refused, Missing, Changed, Attempted, TimedOut> value;
};

// Re-reads the set-up and removes the machine (its password first) when it still equals `pending`. Nothing
// is deleted once `gate` was abandoned: the keychain is asked for the password before anything changes, so
// a keychain unlocked after the time limit, or a set-up lock freed after it, removes nothing.
RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending, background::Gate& gate);
// The same with a gate nobody abandons.
RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending);

// The same, giving up after `limit` unless the removal has begun; the late work then changes nothing.
// `gate` lets the interface thread abandon it when the user leaves the confirmation.
RemovalOutcome bounded_removal(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                               run::setup::Machine pending, std::chrono::milliseconds limit,
                               std::shared_ptr<background::Gate> gate = std::make_shared<background::Gate>());

template <class ToMessage>
auto removal_task(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                  run::setup::Machine pending, std::chrono::milliseconds limit, std::shared_ptr<background::Gate> gate,
                  ToMessage to_message) {
    return gui::blocking([file = std::move(file), keychain = std::move(keychain), pending = std::move(pending), limit,
                          gate = std::move(gate)] { return bounded_removal(file, keychain, pending, limit, gate); },
                         std::move(to_message));
}

// The card and the notices after the removal job; true when the machine list is to be read again.
bool apply_removal(MachinesState& state, RemovalOutcome outcome, const Notify& notify);

} // namespace file_manager::machines
