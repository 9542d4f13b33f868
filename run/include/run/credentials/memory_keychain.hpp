#pragma once

#include "run/credentials/keychain.hpp"

#include <map>
#include <mutex>

namespace run::credentials {

// A keychain held in memory: for tests, and for callers that must not touch the system's store.
// `installed` plays the installed family applications; `fail_next` makes the next call of that name fail.
class MemoryKeychain final : public Keychain {
  public:
    std::expected<std::optional<std::string>, CredentialError> get(std::string_view id) const override;
    std::expected<void, CredentialError> set(std::string_view id, std::string_view password) override;
    std::expected<void, CredentialError> remove(std::string_view id) override;
    std::expected<std::vector<std::string>, CredentialError> set_shared(std::string_view id,
                                                                        std::string_view password) override;
    std::vector<std::string> family_installed() const override;

    void set_installed(std::vector<std::string> installed);
    enum class Operation { Get, Set, Remove, SetShared };
    void fail_next(Operation operation, std::string reason);

    // For tests: the stored bytes of an item, how often the store was read and written.
    std::optional<std::string> item(std::string_view id) const;
    void put_raw(std::string_view id, std::string bytes);
    std::size_t reads() const;
    std::size_t writes() const;

  private:
    std::optional<CredentialError> take_failure(Operation operation) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    std::vector<std::string> installed_;
    mutable std::map<Operation, std::string> failures_;
    mutable std::size_t reads_ = 0;
    std::size_t writes_ = 0;
};

} // namespace run::credentials
