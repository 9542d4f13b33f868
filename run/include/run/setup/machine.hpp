#pragma once

#include "run/setup/kind.hpp"

#include <core/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run::setup {

// One network machine, read from one element of "machines".
struct Machine {
    std::string id;
    std::string name;
    Kind kind = Kind::C64u;
    std::optional<std::string> address;
    std::optional<std::string> drawer;
    bool has_password = false;
    std::vector<std::string> password_trusts;

    bool operator==(const Machine&) const = default;

    // None for an element that is no object, lacks a text id or name, or has no known kind.
    static std::optional<Machine> from_entry(const core::json::Value& entry);
};

namespace machines {

// A text member, trimmed; none when missing, not a text or blank.
std::optional<std::string> text(const core::json::Value& entry, std::string_view key);
// Stores a text under the key, or removes the key for none.
void set_text(core::json::Value& entry, std::string_view key, const std::optional<std::string>& value);
// Both trimmed and lower-cased (full Unicode), then equal.
// The form two names are compared in: trimmed and lower-cased.
std::string folded_name(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

} // namespace machines

} // namespace run::setup
