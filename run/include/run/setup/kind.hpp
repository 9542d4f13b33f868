#pragma once

#include <optional>
#include <string_view>

namespace run::setup {

// The kind of a network machine.
enum class Kind { C64u, Mega65, Apollo };

inline constexpr Kind all_kinds[] = {Kind::C64u, Kind::Mega65, Kind::Apollo};

// The identifier written in the file: "c64u", "mega65", "apollo".
std::string_view identifier(Kind kind);
// The label for messages: "C64 Ultimate", "MEGA65", "Apollo".
std::string_view label(Kind kind);
std::optional<Kind> kind_from_identifier(std::string_view identifier);

} // namespace run::setup
