/*
 * Holds passwords in an in-memory map, with failures that can be planted per operation and
 * counters of attempted reads and writes. The public methods that touch this state take one shared
 * mutex, while take_failure relies on its caller holding it. set runs through set_shared, so both
 * use the same planted failure and the same write count.
 */
#include "run/credentials/memory_keychain.hpp"
#include <core/try.hpp>

#include "run/text.hpp"

namespace run::credentials {

// Call this only with mutex_ held, since it reads and erases without locking. Erasing the entry
// makes a planted failure fire once, and the next call of that operation proceeds normally.
std::optional<CredentialError> MemoryKeychain::take_failure(Operation operation) const {
    auto found = failures_.find(operation);
    if (found == failures_.end())
        return std::nullopt;
    // The reason is copied out before the erase, which invalidates found.
    CredentialError error{CredentialError::KeychainRefused{found->second}};
    failures_.erase(found);
    return error;
}

std::expected<std::optional<std::string>, CredentialError> MemoryKeychain::get(std::string_view id) const {
    std::lock_guard guard(mutex_);
    // Counted before the failure check, so a refused read still counts.
    ++reads_;
    if (auto failure = take_failure(Operation::Get))
        return std::unexpected(*failure);
    auto found = items_.find(id);
    if (found == items_.end())
        return std::nullopt;
    // put_raw can store bytes that are not UTF-8, and those come back as an error, not as a
    // password.
    if (!text::is_utf8(found->second))
        return std::unexpected(CredentialError{CredentialError::KeychainRefused{"the stored password is not text"}});
    return found->second;
}

std::expected<void, CredentialError> MemoryKeychain::set(std::string_view id, std::string_view password) {
    // No lock here, because set_shared takes mutex_ itself.
    TAMLORE_TRY_VOID(set_shared(id, password));
    return {};
}

std::expected<void, CredentialError> MemoryKeychain::remove(std::string_view id) {
    std::lock_guard guard(mutex_);
    ++writes_;
    if (auto failure = take_failure(Operation::Remove))
        return std::unexpected(*failure);
    // Removing an id that is absent succeeds.
    if (auto found = items_.find(id); found != items_.end())
        items_.erase(found);
    return {};
}

std::expected<std::vector<std::string>, CredentialError> MemoryKeychain::set_shared(std::string_view id,
                                                                                    std::string_view password) {
    std::lock_guard guard(mutex_);
    ++writes_;
    // Returning here leaves an earlier password for this id in place.
    if (auto failure = take_failure(Operation::SetShared))
        return std::unexpected(*failure);
    items_[std::string(id)] = std::string(password);
    return installed_;
}

std::vector<std::string> MemoryKeychain::family_installed() const {
    std::lock_guard guard(mutex_);
    return installed_;
}

void MemoryKeychain::set_installed(std::vector<std::string> installed) {
    std::lock_guard guard(mutex_);
    installed_ = std::move(installed);
}

void MemoryKeychain::fail_next(Operation operation, std::string reason) {
    std::lock_guard guard(mutex_);
    // A second call before the first failure is used replaces its reason, so failures do not queue
    // up.
    failures_[operation] = std::move(reason);
}

// Unlike get, this neither counts as a read, nor uses up a planted failure, nor checks for UTF-8.
std::optional<std::string> MemoryKeychain::item(std::string_view id) const {
    std::lock_guard guard(mutex_);
    auto found = items_.find(id);
    if (found == items_.end())
        return std::nullopt;
    return found->second;
}

void MemoryKeychain::put_raw(std::string_view id, std::string bytes) {
    std::lock_guard guard(mutex_);
    items_[std::string(id)] = std::move(bytes);
}

std::size_t MemoryKeychain::reads() const {
    std::lock_guard guard(mutex_);
    return reads_;
}

std::size_t MemoryKeychain::writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
}

} // namespace run::credentials
