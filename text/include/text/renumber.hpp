#pragma once

// Commodore BASIC line numbers: reading a line's number, choosing one for an inserted line, and renumbering
// a whole listing while rewriting every jump target. BASIC accepts line numbers 0 to 63999.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace text::renumber {

constexpr std::uint32_t kHighestLine = 63999;

// A keyword list in match order (the first keyword matching at a place wins) and the jump keywords whose
// following numbers are line targets.
struct Dialect {
    std::span<const std::string_view> keywords;
    std::span<const std::string_view> jump_keywords;
};

const Dialect& basic_v2();
const Dialect& basic_65();
// BASIC 65 for documents of the language "basic-65", BASIC V2 otherwise.
const Dialect& dialect_for_language(std::string_view language_id);

struct Renumbered {
    std::string text;
    std::vector<std::pair<std::size_t, std::uint64_t>> dangling; // (line index, target) naming no line
    std::size_t lines = 0;
};

struct NoRoom {
    std::optional<std::uint32_t> above;
    std::optional<std::uint32_t> below;
    std::string message() const;
    friend bool operator==(const NoRoom&, const NoRoom&) = default;
};

struct RenumberError {
    struct NoNumbers {
        friend bool operator==(NoNumbers, NoNumbers) = default;
    };
    struct MissingNumber {
        std::size_t line;
        friend bool operator==(MissingNumber, MissingNumber) = default;
    };
    struct OutOfOrder {
        std::size_t line;
        std::uint32_t number;
        friend bool operator==(OutOfOrder, OutOfOrder) = default;
    };
    struct PastLimit {
        std::uint64_t number;
        friend bool operator==(PastLimit, PastLimit) = default;
    };
    struct ZeroStep {
        friend bool operator==(ZeroStep, ZeroStep) = default;
    };
    std::variant<NoNumbers, MissingNumber, OutOfOrder, PastLimit, ZeroStep> kind;
    std::string message() const;
    friend bool operator==(const RenumberError&, const RenumberError&) = default;
};

// The number at the start of a line after leading white space; none without digits or past 32 bits.
std::optional<std::uint32_t> line_number(std::string_view line);

// The number for a new line inserted at a line index (the line there moves down).
std::expected<std::uint32_t, NoRoom> number_inserted_at(std::string_view text, std::size_t line_index);

std::expected<Renumbered, RenumberError> renumber_with(std::string_view text, std::uint32_t start, std::uint32_t step,
                                                       const Dialect& dialect);

} // namespace text::renumber
