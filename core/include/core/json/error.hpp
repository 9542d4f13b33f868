#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <initializer_list>

namespace core::json {

// Where the reader stood: line counted from 1, column = bytes read on that line (so a failure on the
// first character of a line that was consumed reads "column 1", one found before consuming it "column 0").
struct Position {
    std::size_t line = 1;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

// A reader failure. Semantic errors raised by decoders start without a position; the reader gives them
// the place where it stands when the error leaves the enclosing value.
struct Error {
    std::string message;
    std::optional<Position> position;

    // "<message> at line <line> column <column>", or the bare message when no position is known.
    std::string text() const;
};

using Status = std::expected<void, Error>;

// The texts of semantic failures, worded as the reader reports them.
Error missing_field(std::string_view field);
Error duplicate_field(std::string_view field);
Error unknown_field(std::string_view field, std::initializer_list<std::string_view> expected);
Error unknown_field(std::string_view field, const std::vector<std::string_view>& expected);
Error unknown_variant(std::string_view variant, const std::vector<std::string_view>& expected);
Error invalid_type(std::string_view unexpected, std::string_view expected);
Error invalid_value(std::string_view unexpected, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected);
Error custom(std::string message);

// Descriptions of found values inside "invalid type"/"invalid value" texts.
std::string describe_unsigned(unsigned long long value);
std::string describe_signed(long long value);
std::string describe_float(double value);
std::string describe_string(std::string_view value);
std::string describe_bool(bool value);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(const std::vector<std::string_view>& names);

} // namespace core::json
