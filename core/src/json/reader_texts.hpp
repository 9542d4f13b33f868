/*
 * Gives the JSON reader's parts shared wording for failures and two byte tests. The texts are
 * constant C strings, so using one allocates nothing, and inline lets the sources that include
 * them share one definition.
 */
#pragma once

// Failure texts and small byte tests shared by the reader's parts.

#include <optional>
#include <string>

namespace core::json::detail {

inline constexpr const char* eof_value = "EOF while parsing a value";
inline constexpr const char* eof_list = "EOF while parsing a list";
inline constexpr const char* eof_object = "EOF while parsing an object";
inline constexpr const char* eof_string = "EOF while parsing a string";
inline constexpr const char* expected_value = "expected value";
inline constexpr const char* expected_ident = "expected ident";
inline constexpr const char* invalid_number = "invalid number";
inline constexpr const char* invalid_escape = "invalid escape";
inline constexpr const char* trailing_comma = "trailing comma";
inline constexpr const char* trailing_characters = "trailing characters";
inline constexpr const char* key_must_be_string = "key must be a string";
inline constexpr const char* lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr const char* end_of_hex_escape = "unexpected end of hex escape";
inline constexpr const char* control_character = "control character (\\u0000-\\u001F) found while parsing a string";

// An empty optional counts as no digit, so a caller can test a byte that may not exist without a
// separate check first.
inline bool is_digit(std::optional<char> c) {
    return c && *c >= '0' && *c <= '9';
}

// Exactly the four whitespace bytes that JSON allows; std::isspace would also accept vertical tab
// and form feed.
inline bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace core::json::detail
