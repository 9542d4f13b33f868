/*
 * Keeps machine passwords in the keychain, while the set-up file holds only a flag and the list of
 * programs trusted with each entry. The two stores cannot change in one step, so the functions
 * here touch the keychain first and the file second. File changes run inside SetupFile::update,
 * which reads the file again under its lock, so a machine looked up beforehand may be out of date
 * by then.
 */
#include "run/credentials/credentials.hpp"
#include <core/try.hpp>

#include <algorithm>

namespace run::credentials {

using setup::Machine;
using setup::Setup;
using setup::SetupError;

namespace {

CredentialError setup_failure(SetupError error) {
    return CredentialError{CredentialError::SetupFailure{std::move(error)}};
}

std::expected<Machine, CredentialError> find_machine(const setup::SetupFile& file, std::string_view id) {
    auto setup = file.read();
    if (!setup)
        return std::unexpected(setup_failure(setup.error()));
    auto machine = setup->machine(id);
    if (!machine)
        return std::unexpected(setup_failure(SetupError{SetupError::UnknownMachine{std::string(id)}}));
    return std::move(*machine);
}

} // namespace

std::expected<void, CredentialError> set_password(const setup::SetupFile& file, Keychain& keychain, std::string_view id,
                                                  const std::optional<std::string>& password) {
    auto machine = TAMLORE_TRY(find_machine(file, id));

    // An empty password means the same as none: clear it. The keychain entry goes first, so if its
    // removal fails the flag still says that a password exists.
    if (!password || password->empty()) {
        if (machine.has_password)
            TAMLORE_TRY_VOID(keychain.remove(id));
        auto updated = file.update([&](Setup& setup) { return setup.set_has_password(id, false); });
        if (!updated)
            return std::unexpected(setup_failure(updated.error()));
        return {};
    }

    // Keep the old password so that a failed file update can put it back instead of losing it.
    std::optional<std::string> previous;
    if (auto old = keychain.get(id); old)
        previous = *old;

    auto trusts = TAMLORE_TRY(keychain.set_shared(id, *password));
    // Flag and trusts go into one update: if either change is refused, update returns before
    // writing and the file keeps both old values.
    auto updated = file.update([&](Setup& setup) -> std::expected<void, SetupError> {
        if (auto flagged = setup.set_has_password(id, true); !flagged)
            return flagged;
        return setup.set_password_trusts(id, trusts);
    });
    if (!updated) {
        // The results of undoing are dropped on purpose, since the caller needs the file's error,
        // which was the cause.
        if (previous)
            (void)keychain.set_shared(id, *previous);
        else
            (void)keychain.remove(id);
        return std::unexpected(setup_failure(updated.error()));
    }
    return {};
}

// Removing the password before the entry means that a keychain failure leaves the machine listed,
// and the removal can be tried again.
std::expected<Machine, CredentialError> remove_machine(const setup::SetupFile& file, Keychain& keychain,
                                                       std::string_view id) {
    auto machine = TAMLORE_TRY(find_machine(file, id));
    if (machine.has_password)
        TAMLORE_TRY_VOID(keychain.remove(id));
    auto gone = file.update([&](Setup& setup) { return setup.remove_machine(id); });
    if (!gone)
        return std::unexpected(setup_failure(gone.error()));
    // Another program may have stored a password between the first reading and the locked update.
    if (gone->has_password && !machine.has_password)
        TAMLORE_TRY_VOID(keychain.remove(id));
    return std::move(*gone);
}

// Nothing means that the machine has no password; one that is flagged but not stored is an error
// instead.
std::expected<std::optional<std::string>, CredentialError> password(const Keychain& keychain, const Machine& machine) {
    if (!machine.has_password)
        return std::nullopt;
    auto stored = TAMLORE_TRY(keychain.get(machine.id));
    if (!stored)
        return std::unexpected(CredentialError{CredentialError::PasswordMissing{machine.name}});
    return stored;
}

// Stores passwords again for machines whose trusts lack an installed program, and returns how many
// were completed. Only an unreadable set-up file fails the whole call; trouble with one machine
// skips just that one.
std::expected<std::size_t, CredentialError> share_all(const setup::SetupFile& file, Keychain& keychain) {
    const auto installed = keychain.family_installed();
    auto setup = file.read();
    if (!setup)
        return std::unexpected(setup_failure(setup.error()));
    if (installed.empty())
        return 0;
    std::size_t shared = 0;
    for (const auto& machine : setup->machines()) {
        // With a and b installed, trusts of a, b and c pass and the machine is skipped, while
        // trusts of a alone lead to storing again.
        const bool trusted_by_all = std::ranges::all_of(installed, [&](const std::string& id) {
            return std::ranges::find(machine.password_trusts, id) != machine.password_trusts.end();
        });
        if (trusted_by_all || !machine.has_password)
            continue;
        auto stored = keychain.get(machine.id);
        if (!stored || !*stored)
            continue;
        auto trusts = keychain.set_shared(machine.id, **stored);
        if (!trusts)
            continue;
        // The trusts are recorded only after the keychain accepted them, so a machine whose update
        // fails is not counted and still qualifies at the next call.
        auto updated = file.update([&](Setup& changed) { return changed.set_password_trusts(machine.id, *trusts); });
        if (updated)
            ++shared;
    }
    return shared;
}

} // namespace run::credentials
