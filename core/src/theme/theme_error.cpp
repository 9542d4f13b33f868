/*
 * Turns a ThemeError into a one-line message; depending on the kind, payload is a theme name, a
 * reason, the key of an empty list or the joined chain of a cycle.
 */
#include <core/theme/theme_file.hpp>

#include <fmt/format.h>

namespace core::theme {

std::string ThemeError::text() const {
    switch (kind) {
    case Kind::NotFound:
        return fmt::format("no theme named '{}'", payload);
    case Kind::ReadFailed:
        return fmt::format("could not read theme file: {}", payload);
    case Kind::Invalid:
        return fmt::format("invalid theme file: {}", payload);
    case Kind::UnknownBase:
        return fmt::format("extends = \"{}\", but no such theme exists", payload);
    case Kind::EmptyList:
        return fmt::format("{} must not be empty", payload);
    case Kind::Cycle:
        return fmt::format("extends forms a cycle: {}", payload);
    }
    // Reached only if kind holds none of the listed values.
    return payload;
}

} // namespace core::theme
