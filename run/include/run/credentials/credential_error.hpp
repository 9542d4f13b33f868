/*
 * Holds exactly one of four causes of a failed password operation, so callers can branch on its
 * type, and a set-up failure keeps its whole SetupError.
 */
#pragma once

#include "run/setup/setup_error.hpp"

#include <string>
#include <variant>

namespace run::credentials {

struct CredentialError {
    struct SetupFailure {
        setup::SetupError error;
    };
    struct NoKeychain {
        std::string reason;
    };
    struct KeychainRefused {
        std::string reason;
    };
    struct PasswordMissing {
        std::string name;
    };

    std::variant<SetupFailure, NoKeychain, KeychainRefused, PasswordMissing> value;

    std::string message() const;
};

} // namespace run::credentials
