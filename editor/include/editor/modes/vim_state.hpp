#pragma once

// The half-typed state of a vim command, kept in each pane between keys.

#include <text/motion.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace editor::modes {

enum class MarkAction : std::uint8_t { Set, JumpExact, JumpLineStart };

// A key that waits for one more character: "r" and its count, or "i" / "a" after an operator.
struct PendingKey {
    enum class Kind : std::uint8_t { Replace, Object };
    Kind kind = Kind::Replace;
    std::size_t count = 1;
    char letter = 0; // 'i' or 'a' for an object
    bool operator==(const PendingKey&) const = default;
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

// Everything but the count lasts one key: the dispatcher takes it out before each key and a handler
// that continues a sequence puts it back.
struct VimPending {
    std::size_t operator_count = 0;
    std::optional<text::Operator> op;
    bool g = false;
    bool z = false;
    std::optional<char> bracket;
    std::optional<MarkAction> mark;
    std::optional<PendingKey> key;

    bool empty() const { return operator_count == 0 && !op && !g && !z && !bracket && !mark && !key; }
    bool operator==(const VimPending&) const = default;
};

} // namespace editor::modes
