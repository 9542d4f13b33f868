/*
 * Stores passwords in the platform keychain under a single service name and translates its
 * failures into CredentialError. The methods forward each request directly and use no state or
 * lock here. set goes through set_shared and drops the list it returns, which is empty in this
 * implementation, as is family_installed.
 */
#include "run/credentials/system_keychain.hpp"
#include <core/try.hpp>

#include "run/text.hpp"

#include <core/platform/keychain.hpp>

namespace run::credentials {

namespace {

// Only Unavailable becomes NoKeychain. Any other kind, including one added later, ends up as
// KeychainRefused.
CredentialError error_from(core::platform::keychain::Failure failure) {
    if (failure.kind == core::platform::keychain::Failure::Kind::Unavailable)
        return CredentialError{CredentialError::NoKeychain{std::move(failure.reason)}};
    return CredentialError{CredentialError::KeychainRefused{std::move(failure.reason)}};
}

} // namespace

std::expected<std::optional<std::string>, CredentialError> SystemKeychain::get(std::string_view id) const {
    auto found = core::platform::keychain::find(password_service, id);
    if (!found)
        return std::unexpected(error_from(std::move(found.error())));
    // There are two layers: the outer result says whether the lookup worked, the inner optional
    // whether an item exists. An absent item skips the UTF-8 check and is returned as a success
    // holding nothing.
    if (*found && !text::is_utf8(**found))
        return std::unexpected(CredentialError{CredentialError::KeychainRefused{"the stored password is not text"}});
    return std::move(*found);
}

std::expected<void, CredentialError> SystemKeychain::set(std::string_view id, std::string_view password) {
    TAMLORE_TRY_VOID(set_shared(id, password));
    return {};
}

std::expected<void, CredentialError> SystemKeychain::remove(std::string_view id) {
    auto removed = core::platform::keychain::remove(password_service, id);
    if (!removed)
        return std::unexpected(error_from(std::move(removed.error())));
    return {};
}

std::expected<std::vector<std::string>, CredentialError> SystemKeychain::set_shared(std::string_view id,
                                                                                    std::string_view password) {
    auto stored = core::platform::keychain::store(password_service, id, password_label, password);
    if (!stored)
        return std::unexpected(error_from(std::move(stored.error())));
    return std::vector<std::string>{};
}

std::vector<std::string> SystemKeychain::family_installed() const {
    return {};
}

} // namespace run::credentials
