/*
 * Turns a setup error into one sentence for the user by visiting the variant it holds. Paths,
 * reasons, names and ids come from the error itself, and the machine kind is shown by its display
 * label.
 */
#include "run/setup/setup_error.hpp"

#include <core/overloaded.hpp>

#include <fmt/format.h>

namespace run::setup {

std::string SetupError::message() const {
    // std::visit needs a handler for each alternative, so a new error type must get its lambda
    // here.
    return std::visit(
        core::Overloaded{
            [](const Unreadable& e) {
                return fmt::format("the setup file {} cannot be read ({}); it is left untouched — fix or move it",
                                   e.path, e.reason);
            },
            [](const WriteFailed& e) { return fmt::format("could not write the setup file {}: {}", e.path, e.reason); },
            [](const NameTaken& e) { return fmt::format("a machine named “{}” already exists", e.name); },
            [](const NoName&) { return std::string("a machine needs a name"); },
            [](const UnknownMachine& e) { return fmt::format("the setup file has no machine with id {}", e.id); },
            [](const NoAddress& e) { return fmt::format("a {} needs an address", label(e.kind)); },
        },
        value);
}

} // namespace run::setup
