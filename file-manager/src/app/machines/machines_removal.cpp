/*
 * Removes a saved machine together with its keychain password, in steps that the user can stop or
 * be asked to repeat. ask_removal fetches the entry, and apply_removal_ask stores it in
 * state.removing_machine, where it waits for confirmation. begin_removal hands out a copy,
 * bounded_removal runs removal_job on it under a time limit, and apply_removal turns the outcome
 * into state and notices. The job compares the confirmed entry with a fresh read before deleting,
 * so what is removed is what the user agreed to.
 */
#include <file_manager/app/machines/machines_removal.hpp>
#include <core/try.hpp>

#include <fmt/format.h>

namespace file_manager::machines {

namespace {

std::string no_machine(std::string_view id) {
    return fmt::format("the setup file has no machine with id {}", id);
}

Notice removal_failure(std::string text) {
    return Notice{std::move(text), NoticeTone::Failure};
}

// The reason is quoted inside brackets in the middle of a sentence, so "Access denied." has to
// become "Access denied".
std::string without_trailing_stops(std::string text) {
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string late_removal_text(const RemovalOutcome::TimedOut& late) {
    if (late.committed)
        return fmt::format("The removal of '{}' did not finish in time; check the machine list again.", late.name);
    // A machine with a password waits at the keychain before anything is committed, so that is
    // what is named; without one, only the set-up can be late.
    return fmt::format("The {} did not answer in time, so '{}' was not removed.",
                       late.has_password ? "system keychain" : "shared set-up", late.name);
}

} // namespace

// An unreadable set-up and an unknown id are kept apart because apply_removal_ask treats the first
// as a problem with all saving and the second as a notice about this request.
RemovalAsk ask_removal(const run::setup::SetupFile& file, std::string_view id) {
    auto setup = file.read();
    if (!setup)
        return {RemovalAsk::Refused{setup.error().message()}};
    auto machine = setup->machine(id);
    if (!machine)
        return {RemovalAsk::Missing{no_machine(id)}};
    return {std::move(*machine)};
}

void apply_removal_ask(MachinesState& state, RemovalAsk ask, const Notify& notify) {
    if (auto* refused = std::get_if<RemovalAsk::Refused>(&ask.value)) {
        refuse_saving(state, std::move(refused->text));
        return;
    }
    if (auto* missing = std::get_if<RemovalAsk::Missing>(&ask.value)) {
        notify(removal_failure(std::move(missing->text)));
        return;
    }
    // The whole entry is kept, not just its id, because removal_job compares every part of it with
    // the set-up.
    state.removing_machine = std::move(std::get<run::setup::Machine>(ask.value));
}

void request_remove_machine(MachinesState& state, const SaveGuard& guard, const run::setup::SetupFile& file,
                            std::string_view id, const Notify& notify) {
    // Asked before the file is read, so a refusing guard costs no file access.
    if (auto refusal = guard_refusal(guard)) {
        refuse_saving(state, std::move(*refusal));
        return;
    }
    apply_removal_ask(state, ask_removal(file, id), notify);
}

std::optional<run::setup::Machine> begin_removal(MachinesState& state, const SaveGuard& guard) {
    if (!state.removing_machine)
        return std::nullopt;
    if (auto refusal = guard_refusal(guard)) {
        refuse_saving(state, std::move(*refusal));
        return std::nullopt;
    }
    // A copy is returned and the pending entry stays in the state, so the confirmation is still
    // there if the job comes back with a refusal.
    return *state.removing_machine;
}

namespace {

using run::credentials::CredentialError;

// Wraps a set-up error so that both halves of a removal report failures through one type.
CredentialError setup_failure(run::setup::SetupError error) {
    return CredentialError{CredentialError::SetupFailure{std::move(error)}};
}

// The keychain item and the set-up entry removed as one change, which starts only while the gate still wants
// it. Asking the keychain for the password first lets it wait for its unlock before anything is deleted, and
// keeps the password to put back when the set-up cannot be written.
std::expected<run::setup::Machine, CredentialError> remove_when_wanted(const run::setup::SetupFile& file,
                                                                       run::credentials::Keychain& keychain,
                                                                       const run::setup::Machine& machine,
                                                                       background::Gate& gate) {
    std::optional<std::string> previous;
    if (machine.has_password) {
        auto stored = TAMLORE_TRY(keychain.get(machine.id));
        previous = std::move(stored);
        // This must come before the first deletion. Once it is granted, a timeout can no longer
        // claim that nothing was removed.
        if (!gate.commit())
            return std::unexpected(setup_failure(no_longer_wanted(file)));
        TAMLORE_TRY_VOID(keychain.remove(machine.id));
    }
    auto gone =
        file.update([&](run::setup::Setup& setup) -> std::expected<run::setup::Machine, run::setup::SetupError> {
            // For a machine without a password this is the first commit; with one, it repeats a
            // commit already granted above and relies on the same answer.
            if (!gate.commit())
                return std::unexpected(no_longer_wanted(file));
            return setup.remove_machine(machine.id);
        });
    if (!gone) {
        // The result is dropped because the set-up error is the one to report.
        if (previous)
            (void)keychain.set_shared(machine.id, *previous);
        return std::unexpected(setup_failure(gone.error()));
    }
    // Another program may have stored a password between the first reading and the locked update.
    if (gone->has_password && !machine.has_password)
        TAMLORE_TRY_VOID(keychain.remove(machine.id));
    return std::move(*gone);
}

} // namespace

RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending, background::Gate& gate) {
    // An unreadable set-up must not be written: this read is also the check that it may be.
    auto setup = file.read();
    if (!setup)
        return {RemovalOutcome::Refused{setup.error().message()}};
    auto now = setup->machine(pending.id);
    if (!now)
        return {RemovalOutcome::Missing{no_machine(pending.id)}};
    // Covers a machine edited or given a password since the question was asked. The current entry
    // goes back so that the user can decide on that one.
    if (*now != pending)
        return {RemovalOutcome::Changed{std::move(*now)}};
    auto removed = remove_when_wanted(file, keychain, *now, gate);
    // Without this test, the error made by no_longer_wanted would be reported as a failed write.
    if (gate.abandoned())
        return {RemovalOutcome::TimedOut{pending.name, pending.has_password, false}};
    return {RemovalOutcome::Attempted{pending, std::move(removed)}};
}

RemovalOutcome removal_job(const run::setup::SetupFile& file, run::credentials::Keychain& keychain,
                           const run::setup::Machine& pending) {
    // A gate of its own that no caller can abandon, so this form runs without a time limit.
    background::Gate open;
    return removal_job(file, keychain, pending, open);
}

RemovalOutcome bounded_removal(run::setup::SetupFile file, std::shared_ptr<run::credentials::Keychain> keychain,
                               run::setup::Machine pending, std::chrono::milliseconds limit,
                               std::shared_ptr<background::Gate> gate) {
    // Both values are copied before pending is moved into the job, because the timeout answer
    // needs them.
    const std::string name = pending.name;
    const bool has_password = pending.has_password;
    return background::answer_within<RemovalOutcome>(
        std::move(gate), limit,
        [file = std::move(file), keychain = std::move(keychain), pending = std::move(pending)](background::Gate& g) {
            // The job owns its file, its entry and a share of the keychain, so they stay valid
            // even if the caller has stopped waiting.
            return removal_job(file, *keychain, pending, g);
        },
        [&](bool committed) {
            return RemovalOutcome{RemovalOutcome::TimedOut{name, has_password, committed}};
        });
}

// The result tells the caller whether to refresh the machine list. It is false when nothing was
// written and the confirmation should stay open.
bool apply_removal(MachinesState& state, RemovalOutcome outcome, const Notify& notify) {
    if (auto* refused = std::get_if<RemovalOutcome::Refused>(&outcome.value)) {
        refuse_saving(state, std::move(refused->text));
        return false;
    }
    if (auto* missing = std::get_if<RemovalOutcome::Missing>(&outcome.value)) {
        notify(removal_failure(missing->text));
        return true;
    }
    if (auto* changed = std::get_if<RemovalOutcome::Changed>(&outcome.value)) {
        // The next confirmation is checked against this newer entry; keeping the old one would
        // give the same answer each time.
        state.removing_machine = std::move(changed->now);
        notify(Notice{"The shared machine changed. Review the removal again.", NoticeTone::Attention});
        return false;
    }
    // Only a late or an attempted removal gets this far, and either one ends the confirmation.
    state.removing_machine.reset();
    if (auto* late = std::get_if<RemovalOutcome::TimedOut>(&outcome.value)) {
        notify(removal_failure(late_removal_text(*late)));
        return late->committed; // a removal that had begun may have ended since
    }
    auto& attempted = std::get<RemovalOutcome::Attempted>(outcome.value);
    if (attempted.result) {
        notify(Notice{fmt::format("Removed shared machine '{}'.", attempted.result->name), NoticeTone::Neutral});
        return true;
    }
    const auto& error = attempted.result.error();
    const auto* refused = std::get_if<run::credentials::CredentialError::KeychainRefused>(&error.value);
    // With a password pending, the keychain is asked before the set-up is written, so a refusal
    // means that nothing is gone. Without one, a refusal can only come from the clean-up after the
    // entry was removed, and this text would be untrue.
    if (refused != nullptr && attempted.pending.has_password) {
        notify(removal_failure(fmt::format(
            "Nothing was removed: the system keychain would not let File Manager delete the password of \u201C{}\u201D "
            "({}). Corvana set it, so remove the machine there: Settings \u25B8 Machine.",
            attempted.pending.name, without_trailing_stops(refused->reason))));
        return true;
    }
    notify(removal_failure(error.message()));
    return true;
}

} // namespace file_manager::machines
