/*
 * Maps each Kind to a stored identifier and a display label, and finds a Kind again by comparing
 * text with those same identifiers, so the two directions cannot drift apart.
 */
#include "run/setup/kind.hpp"

namespace run::setup {

std::string_view identifier(Kind kind) {
    switch (kind) {
    case Kind::C64u:
        return "c64u";
    case Kind::Mega65:
        return "mega65";
    case Kind::Apollo:
        return "apollo";
    }
    return "";
}

std::string_view label(Kind kind) {
    switch (kind) {
    case Kind::C64u:
        return "C64 Ultimate";
    case Kind::Mega65:
        return "MEGA65";
    case Kind::Apollo:
        return "Apollo";
    }
    return "";
}

// The match is exact, so "Mega65" gives nullopt while "mega65" is found.
std::optional<Kind> kind_from_identifier(std::string_view text) {
    for (Kind kind : all_kinds)
        if (identifier(kind) == text)
            return kind;
    return std::nullopt;
}

} // namespace run::setup
