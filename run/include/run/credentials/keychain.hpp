#pragma once

#include "run/credentials/credential_error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run::credentials {

// The service every machine password item is filed under, and the name the store shows for it.
inline constexpr std::string_view password_service = "com.tamlorelabs.machine";
inline constexpr std::string_view password_label = "Tamlore Labs machine password";

// The family applications, in order.
inline constexpr std::string_view studio_bundle = "com.tamlorelabs.studio";
inline constexpr std::string_view file_manager_bundle = "com.tamlorelabs.filemanager";

// Where machine passwords live, one item per machine identifier. Implementations are safe to use from several
// threads at once.
class Keychain {
  public:
    virtual ~Keychain() = default;

    virtual std::expected<std::optional<std::string>, CredentialError> get(std::string_view id) const = 0;
    virtual std::expected<void, CredentialError> set(std::string_view id, std::string_view password) = 0;
    // Succeeds also when there was no item.
    virtual std::expected<void, CredentialError> remove(std::string_view id) = 0;
    // Stores the item so the family applications may read it; gives the family identifiers it trusts.
    virtual std::expected<std::vector<std::string>, CredentialError> set_shared(std::string_view id,
                                                                                std::string_view password) = 0;
    // The family applications installed on this computer, in family order.
    virtual std::vector<std::string> family_installed() const = 0;
};

} // namespace run::credentials
