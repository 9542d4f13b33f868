#pragma once

#include "run/setup/kind.hpp"

#include <string>
#include <variant>

namespace run::setup {

// The error of every operation on the set-up file and on a Setup; message() is the text users see.
struct SetupError {
    struct Unreadable {
        std::string path;
        std::string reason;
    };
    struct WriteFailed {
        std::string path;
        std::string reason;
    };
    struct NameTaken {
        std::string name;
    };
    struct NoName {};
    struct UnknownMachine {
        std::string id;
    };
    struct NoAddress {
        Kind kind;
    };

    std::variant<Unreadable, WriteFailed, NameTaken, NoName, UnknownMachine, NoAddress> value;

    std::string message() const;
};

} // namespace run::setup
