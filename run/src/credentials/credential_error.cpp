/*
 * Turns each kind of credential failure into the one text users see, passing a set-up error's own
 * message through unchanged.
 */
#include "run/credentials/credential_error.hpp"

#include <fmt/format.h>

namespace run::credentials {

std::string CredentialError::message() const {
    if (const auto* e = std::get_if<SetupFailure>(&value))
        return e->error.message();
    if (const auto* e = std::get_if<NoKeychain>(&value))
        return fmt::format("no system keychain to keep the password in: {}", e->reason);
    if (const auto* e = std::get_if<KeychainRefused>(&value))
        return fmt::format("the system keychain refused: {}", e->reason);
    // std::get throws if the variant holds another type, so a new alternative needs its own branch
    // above.
    const auto& missing = std::get<PasswordMissing>(value);
    return fmt::format("the keychain has no password for “{}” — set it again in its settings", missing.name);
}

} // namespace run::credentials
