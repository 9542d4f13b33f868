#pragma once

#include "run/credentials/keychain.hpp"

namespace run::credentials {

// The system's password store (the Secret Service on Linux). Items carry the attributes service and account
// and the password label. The Secret Service lets every program of the user's session read an unlocked item,
// so there is no access list to make: set_shared stores the item plainly and trusts no family application by
// name, and family_installed is empty.
class SystemKeychain final : public Keychain {
  public:
    std::expected<std::optional<std::string>, CredentialError> get(std::string_view id) const override;
    std::expected<void, CredentialError> set(std::string_view id, std::string_view password) override;
    std::expected<void, CredentialError> remove(std::string_view id) override;
    std::expected<std::vector<std::string>, CredentialError> set_shared(std::string_view id,
                                                                        std::string_view password) override;
    std::vector<std::string> family_installed() const override;
};

} // namespace run::credentials
