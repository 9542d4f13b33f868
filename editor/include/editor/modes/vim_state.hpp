#pragma once

// The half-typed state of a vim command, kept in each pane between keys.

#include <text/motion.hpp>
#include <ui/keys/key_press.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::modes {

enum class MarkAction : std::uint8_t { Set, JumpExact, JumpLineStart };

// A prefix typed so far; each one chooses what the next key means. A prefix lasts one key: the key
// either completes it, continues it with a new prefix, or drops it and is read as in the mode.
namespace pending {

struct G { // "g": gg, gj, gk, gt, gT, gd
    bool operator==(const G&) const = default;
};
struct Z { // "z": the folds
    bool operator==(const Z&) const = default;
};
struct Bracket { // "[" or "]": the changes of a comparison
    char side = ']';
    bool operator==(const Bracket&) const = default;
};
struct Mark { // "m", "`" or "'": a mark's letter
    MarkAction action = MarkAction::Set;
    bool operator==(const Mark&) const = default;
};
struct Operator { // "d", "c" or "y" awaiting its motion; the count typed before it
    text::Operator op = text::Operator::Delete;
    std::size_t count = 1;
    bool operator==(const Operator&) const = default;
};
struct Object { // "i" or "a" after an operator: the text object's letter
    text::Operator op = text::Operator::Delete;
    std::size_t count = 1;
    bool inner = true;
    bool operator==(const Object&) const = default;
};
struct Replace { // "r": the replacing character
    std::size_t count = 1;
    bool operator==(const Replace&) const = default;
};

} // namespace pending

// No prefix is the first alternative, so `prefix = {}` clears it.
using VimPrefix = std::variant<std::monostate, pending::G, pending::Z, pending::Bracket, pending::Mark,
                               pending::Operator, pending::Object, pending::Replace>;

inline bool no_prefix(const VimPrefix& prefix) {
    return std::holds_alternative<std::monostate>(prefix);
}

// What has been typed of a command so far. The count's digits stay until a command takes them (an operator
// takes the ones typed before it, its motion those typed after it); the prefix lasts one key.
struct VimPending {
    std::optional<std::size_t> count;
    VimPrefix prefix;
    bool operator==(const VimPending&) const = default;
};

// What an insert started from a visual block repeats on the block's other lines when it ends.
struct BlockInsert {
    std::size_t first_line = 0;
    std::size_t last_line = 0;
    std::size_t column = 0;
    bool append = false;
    bool to_line_end = false;
    std::string text;
    bool operator==(const BlockInsert&) const = default;
};

// An insert begun with a count ("3ifoo", "2o"): the keys typed in it, typed again at Escape until the text has
// gone in `times` times in all; "o" and "O" open a fresh line below the last one typed before each repeat.
struct InsertRepeat {
    enum class Opening : std::uint8_t { None, Line };
    std::size_t times = 1;
    Opening opening = Opening::None;
    std::vector<ui::keys::KeptPress> keys;
};

} // namespace editor::modes
