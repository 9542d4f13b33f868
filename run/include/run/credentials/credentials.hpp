#pragma once

#include "run/credentials/credential_error.hpp"
#include "run/credentials/keychain.hpp"
#include "run/setup/machine.hpp"
#include "run/setup/setup_file.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Machine passwords: the keychain item and the set-up file's two flags kept in step.
namespace run::credentials {

// Stores the password (none or empty clears it) and records it in the machine's entry.
std::expected<void, CredentialError> set_password(const setup::SetupFile& file, Keychain& keychain, std::string_view id,
                                                  const std::optional<std::string>& password);

// Deletes the machine's password item and removes the machine from the set-up.
std::expected<setup::Machine, CredentialError> remove_machine(const setup::SetupFile& file, Keychain& keychain,
                                                              std::string_view id);

// The machine's password when it has one.
std::expected<std::optional<std::string>, CredentialError> password(const Keychain& keychain,
                                                                    const setup::Machine& machine);

// Stores every password again so newly installed family applications may read it; gives how many were shared.
std::expected<std::size_t, CredentialError> share_all(const setup::SetupFile& file, Keychain& keychain);

} // namespace run::credentials
