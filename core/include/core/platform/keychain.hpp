#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The system's password store. On Linux this is the Secret Service (through libsecret): an item is found by
// its "service" and "account" attributes and carries a label the store shows to the user. The Secret Service
// has no per-application access lists: every program of the user's session may read an unlocked item.
namespace core::platform::keychain {

struct Failure {
    enum class Kind {
        Unavailable, // no password store answers (no session bus, no Secret Service)
        Refused,     // the store answered with an error
    };
    Kind kind = Kind::Refused;
    std::string reason;
};

// The stored bytes, or none when no item matches.
std::expected<std::optional<std::string>, Failure> find(std::string_view service, std::string_view account);

// Creates or replaces the item.
std::expected<void, Failure> store(std::string_view service, std::string_view account, std::string_view label,
                                   std::string_view secret);

// Deletes the item; succeeds when there was none.
std::expected<void, Failure> remove(std::string_view service, std::string_view account);

} // namespace core::platform::keychain
