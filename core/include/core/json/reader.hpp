#pragma once

#include <core/json/error.hpp>
#include <core/json/value.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core::json {

// A strict pull reader over one JSON text (RFC 8259, UTF-8). Every failure carries the line and column
// where the reader stood, in the conventions of `Position`. Typed reads take the description of what
// was wanted ("a string", "struct Target") for "invalid type" texts.
class Reader {
  public:
    static constexpr std::size_t default_max_depth = 128;

    explicit Reader(std::string_view input, std::size_t max_depth = default_max_depth);

    // Skips white space and shows the next byte without consuming it; none at the end.
    std::optional<char> peek_token();

    Position position() const;      // where a failure raised now is reported
    Position peek_position() const; // the same, counting the next byte as read
    Error error(std::string message) const;
    Error peek_error(std::string message) const;
    // Gives a failure without a position the current one.
    Error fix(Error error) const;

    // Reads the next value's bytes to describe it in "invalid type: …, expected <expected>".
    Error invalid_type_here(std::string_view expected);

    std::expected<bool, Error> read_bool();
    std::expected<std::string, Error> read_string(std::string_view expected = "a string");
    std::expected<Number, Error> read_number(std::string_view expected);
    // Consumes a null and answers true, or answers false and leaves any other value in place.
    std::expected<bool, Error> read_null_if_present();
    // Any value as a tree, with spans.
    std::expected<Value, Error> read_value();
    // Checks and throws away one value of any depth.
    Status skip_value();

    // Arrays: `element` is called with the reader on each element and must read exactly one value;
    // `end` runs when the closing bracket is reached but not yet read (like objects' `end`).
    Status read_array(std::string_view expected, const std::function<Status()>& element,
                      const std::function<Status()>& end = {});

    // Objects: `member` is called after each key and must call `colon()` and then read exactly one
    // value (or fail before doing so); `end` runs when the closing brace is reached but not yet read,
    // so that its failures (a missing field) are reported just after the brace.
    Status read_object(std::string_view expected, const std::function<Status(std::string_view key)>& member,
                       const std::function<Status()>& end = {});
    Status colon();

    // Externally tagged choices: a bare word "Name", or an object with the single key "Name". The word
    // must be one of `names` (else "unknown variant"); `variant` gets its index and whether it came as
    // an object, in which case the colon is read and `variant` must read the value.
    Status read_enum(const std::vector<std::string_view>& names,
                     const std::function<Status(std::size_t index, bool tagged)>& variant);
    // A null where a unit value belongs (the value of a word variant written as an object).
    Status read_unit();

    // Only white space may follow the value.
    Status finish();

  private:
    Position position_of(std::size_t offset) const;
    bool at_end() const { return i_ >= in_.size(); }
    std::optional<char> peek_byte() const;
    Status enter();
    void leave() { ++remaining_depth_; }

    std::expected<std::string, Error> parse_str();
    Status parse_escape(std::string& out);
    std::expected<std::uint16_t, Error> decode_hex_escape();
    Status parse_ident(std::string_view rest);
    std::expected<Number, Error> parse_integer(bool positive, std::size_t start);
    std::expected<Number, Error> parse_float(std::size_t start);
    // The items of a list or object up to its closing bracket (separators, trailing commas, end of input).
    Status items(char close, const char* eof_error, const char* separator_error, const std::function<Status()>& item,
                 const std::function<Status()>& end);
    // Leaves the nesting level and reports the first of the body's and the closing bracket's errors.
    Status closed_body(Status result, Status closing);
    Status array_body(const std::function<Status()>& element, const std::function<Status()>& end = {});
    Status object_body(const std::function<Status(std::string_view)>& member, const std::function<Status()>& end);
    Status end_seq();
    Status end_map();
    Status ignore_str();
    Status ignore_integer();

    std::string_view in_;
    std::size_t i_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    // Where position_of last counted up to, so that positions asked for in reading order cost only the
    // bytes between them, however long the line.
    mutable std::size_t counted_to_ = 0;
    mutable std::size_t counted_line_ = 1;
    mutable std::size_t counted_line_start_ = 0;
    std::size_t remaining_depth_;
};

} // namespace core::json
