#pragma once

// Refusals of the buffer's position and range operations. Each is a tagged value; debug_string gives the
// variant with its fields in order, e.g. "OutOfBounds { end: CharOffset(9), len: 5 }".

#include <text/position.hpp>

#include <cstddef>
#include <string>
#include <variant>

namespace text {

struct RangeError {
    struct Reversed {
        CharOffset start;
        CharOffset end;
        friend bool operator==(const Reversed&, const Reversed&) = default;
    };
    struct OutOfBounds {
        CharOffset end;
        std::size_t len;
        friend bool operator==(const OutOfBounds&, const OutOfBounds&) = default;
    };
    // The text would grow past the most a buffer holds (Rope::kMaxBytes).
    struct TooLarge {
        std::size_t bytes; // the size in bytes the text would have
        std::size_t limit;
        friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    std::variant<Reversed, OutOfBounds, TooLarge> kind;
    friend bool operator==(const RangeError&, const RangeError&) = default;
};

struct PositionError {
    struct OffsetOutOfBounds {
        CharOffset offset;
        std::size_t len;
        friend bool operator==(const OffsetOutOfBounds&, const OffsetOutOfBounds&) = default;
    };
    struct LineOutOfBounds {
        LineNo line;
        std::size_t line_count;
        friend bool operator==(const LineOutOfBounds&, const LineOutOfBounds&) = default;
    };
    struct ColumnOutOfBounds {
        TextPosition position;
        std::size_t line_length;
        friend bool operator==(const ColumnOutOfBounds&, const ColumnOutOfBounds&) = default;
    };
    std::variant<OffsetOutOfBounds, LineOutOfBounds, ColumnOutOfBounds> kind;
    friend bool operator==(const PositionError&, const PositionError&) = default;
};

struct SelectionError {
    struct OutOfBounds {
        CharOffset position;
        std::size_t len;
        friend bool operator==(const OutOfBounds&, const OutOfBounds&) = default;
    };
    std::variant<OutOfBounds> kind;
    friend bool operator==(const SelectionError&, const SelectionError&) = default;
};

std::string debug_string(const RangeError& error);
std::string debug_string(const PositionError& error);
std::string debug_string(const SelectionError& error);

} // namespace text
