/*
 * Reads JSON straight from a text in one forward pass, without building a tree unless read_value
 * is asked for. Callers name the type they expect and pass callbacks for elements and members;
 * these must read their own value from the same reader, as all share the cursor i_. Containers
 * pass through enter(), items() and closed_body(), which together bound the depth, check the
 * separators and settle which error wins. peek_token() skips whitespace and keeps the line count
 * on which the error positions rest.
 */
#include <core/json/reader.hpp>
#include <core/try.hpp>

#include "json/reader_texts.hpp"

#include <algorithm>
#include <cstring>

namespace core::json {

using namespace detail;

Reader::Reader(std::string_view input, std::size_t max_depth) : in_(input), remaining_depth_(max_depth) {}

// Turns a byte offset into a line and a column, the column being the count of bytes between the
// line's start and the offset. The last answer is cached, so repeated calls moving forward scan
// each stretch once and do not start again at the top.
Position Reader::position_of(std::size_t offset) const {
    offset = std::min(offset, in_.size());
    // peek_token() may have passed newlines since the last call; its line start is then a later
    // known point to count from.
    if (counted_to_ < line_start_) {
        counted_to_ = line_start_;
        counted_line_ = line_;
        counted_line_start_ = line_start_;
    }
    // No newline lies between the counted line's start and counted_to_, so a plain subtraction is
    // enough.
    if (offset >= counted_line_start_ && offset <= counted_to_) {
        return {counted_line_, offset - counted_line_start_};
    }
    std::size_t line = counted_line_;
    std::size_t start = counted_line_start_;
    std::size_t k = counted_to_;
    if (offset < counted_line_start_) {
        // Behind the counted line: rare (a failure reported at an earlier byte), counted afresh.
        const bool after_line_start = offset >= line_start_;
        line = after_line_start ? line_ : 1;
        start = after_line_start ? line_start_ : 0;
        k = start;
    }
    const char* data = in_.data();
    while (k < offset) {
        const void* found = std::memchr(data + k, '\n', offset - k);
        if (found == nullptr) {
            break;
        }
        ++line;
        k = static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
        start = k;
    }
    // Only progress is stored; an answer for an earlier offset must not pull the cache back.
    if (offset >= counted_to_) {
        counted_to_ = offset;
        counted_line_ = line;
        counted_line_start_ = start;
    }
    return {line, offset - start};
}

// Points at the byte read last: after n bytes of a line the column is n.
Position Reader::position() const {
    return position_of(i_);
}

// Points at the byte about to be read, one further than position(). With the cursor on the x of "
// x" the column is 3, where position() gives 2. At the end of the input both agree.
Position Reader::peek_position() const {
    return position_of(std::min(i_ + 1, in_.size()));
}

Error Reader::error(std::string message) const {
    return {std::move(message), position()};
}

Error Reader::peek_error(std::string message) const {
    return {std::move(message), peek_position()};
}

// Adds the current position only if there is none, so the innermost, most exact place survives
// while an error travels outwards.
Error Reader::fix(Error e) const {
    if (!e.position) {
        e.position = position();
    }
    return e;
}

std::optional<char> Reader::peek_byte() const {
    if (at_end()) {
        return std::nullopt;
    }
    return in_[i_];
}

// Skips whitespace and returns the next byte without consuming it, or nothing at the end. Line
// starts are recorded here, so whitespace between tokens should be passed through this method.
std::optional<char> Reader::peek_token() {
    while (!at_end() && is_space(in_[i_])) {
        if (in_[i_] == '\n') {
            ++line_;
            line_start_ = i_ + 1;
        }
        ++i_;
    }
    return peek_byte();
}

Status Reader::enter() {
    // The count is lowered before the test, so a limit of 3 allows two nested containers and the
    // third fails.
    if (--remaining_depth_ == 0) {
        return std::unexpected(peek_error("recursion limit exceeded"));
    }
    return {};
}

// Builds the "invalid type" error for the value at the cursor. Scalars are read in full so that
// the message can quote them, and a malformed one yields its own syntax error instead. Arrays and
// objects are only named, not read.
Error Reader::invalid_type_here(std::string_view expected) {
    auto p = peek_token();
    std::string found;
    if (!p) {
        return peek_error(eof_value);
    }
    switch (*p) {
    case 'n':
        ++i_;
        if (auto s = parse_ident("ull"); !s) {
            return s.error();
        }
        found = "unit value";
        break;
    case 't':
    case 'f': {
        bool truth = *p == 't';
        ++i_;
        if (auto s = parse_ident(truth ? "rue" : "alse"); !s) {
            return s.error();
        }
        found = describe_bool(truth);
        break;
    }
    case '"': {
        ++i_;
        auto s = parse_str();
        if (!s) {
            return s.error();
        }
        found = describe_string(*s);
        break;
    }
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default:
        if (*p == '-' || is_digit(*p)) {
            std::size_t start = i_;
            if (*p == '-') {
                ++i_;
            }
            // `start` was taken before the sign, because parse_float converts the text from there
            // and would otherwise lose the minus.
            auto n = parse_integer(*p != '-', start);
            if (!n) {
                return n.error();
            }
            found = describe(Value(*n));
            break;
        }
        return peek_error(expected_value);
    }
    return fix(invalid_type(found, expected));
}

std::expected<bool, Error> Reader::read_bool() {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p == 't' || *p == 'f') {
        bool truth = *p == 't';
        ++i_;
        TAMLORE_TRY_VOID(parse_ident(truth ? "rue" : "alse"));
        return truth;
    }
    return std::unexpected(invalid_type_here("a boolean"));
}

std::expected<std::string, Error> Reader::read_string(std::string_view expected) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p == '"') {
        ++i_;
        return parse_str();
    }
    return std::unexpected(invalid_type_here(expected));
}

std::expected<Number, Error> Reader::read_number(std::string_view expected) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p == '-') {
        std::size_t start = i_++;
        return parse_integer(false, start);
    }
    if (is_digit(*p)) {
        return parse_integer(true, i_);
    }
    return std::unexpected(invalid_type_here(expected));
}

// On false nothing but whitespace has been consumed, so the caller can go on to read the value.
// The end of input also gives false and is left for that next read to report.
std::expected<bool, Error> Reader::read_null_if_present() {
    auto p = peek_token();
    if (p == 'n') {
        ++i_;
        TAMLORE_TRY_VOID(parse_ident("ull"));
        return true;
    }
    return false;
}

Status Reader::end_seq() {
    auto p = peek_token();
    if (p == ']') {
        ++i_;
        return {};
    }
    if (p == ',') {
        ++i_;
        if (peek_token() == ']') {
            return std::unexpected(peek_error(trailing_comma));
        }
        return std::unexpected(peek_error(trailing_characters));
    }
    return std::unexpected(peek_error(p ? trailing_characters : eof_list));
}

Status Reader::end_map() {
    auto p = peek_token();
    if (p == '}') {
        ++i_;
        return {};
    }
    if (p == ',') {
        return std::unexpected(peek_error(trailing_comma));
    }
    return std::unexpected(peek_error(p ? trailing_characters : eof_object));
}

// Runs the loop shared by arrays and objects. It stops in front of the closing byte, calls `end`
// there if one was given, and leaves the byte for end_seq() or end_map(). With "[1,]" the byte
// after the comma is the closing one, which is a trailing comma; with "[1 2]" the second item
// lacks its separator.
Status Reader::items(char close, const char* eof_error, const char* separator_error,
                     const std::function<Status()>& item, const std::function<Status()>& end) {
    bool first = true;
    while (true) {
        auto p = peek_token();
        if (!p) {
            return std::unexpected(peek_error(eof_error));
        }
        if (*p == close) {
            return end ? end() : Status{};
        }
        if (*p == ',' && !first) {
            ++i_;
            p = peek_token();
        } else if (first) {
            first = false;
        } else {
            return std::unexpected(peek_error(separator_error));
        }
        if (!p) {
            return std::unexpected(peek_error(eof_value));
        }
        if (*p == close) {
            return std::unexpected(peek_error(trailing_comma));
        }
        if (auto result = item(); !result) {
            return result;
        }
    }
}

// Ends a container: pairs with the enter() made before the body and prefers the body's error over
// the closing one, which is often just a consequence of it.
Status Reader::closed_body(Status result, Status closing) {
    leave();
    if (!result) {
        return std::unexpected(fix(result.error()));
    }
    if (!closing) {
        return std::unexpected(fix(closing.error()));
    }
    return {};
}

Status Reader::array_body(const std::function<Status()>& element, const std::function<Status()>& end) {
    Status result = items(']', eof_list, "expected `,` or `]`", element, end);
    // Runs even when the items failed, and before closed_body() fills in positions. An error
    // without a position that comes from `end`, such as a missing field, is therefore placed on
    // the closing bracket just consumed.
    Status closing = end_seq();
    return closed_body(std::move(result), std::move(closing));
}

Status Reader::object_body(const std::function<Status(std::string_view)>& member, const std::function<Status()>& end) {
    auto keyed_member = [&]() -> Status {
        if (peek_token() != '"') {
            return std::unexpected(peek_error(key_must_be_string));
        }
        ++i_;
        auto key = TAMLORE_TRY(parse_str());
        // The key is a view of a local string, so a member callback must copy it to keep it. The
        // callback also has to call colon() before reading the value.
        return member(key);
    };
    Status result = items('}', eof_object, "expected `,` or `}`", keyed_member, end);
    Status closing = end_map();
    return closed_body(std::move(result), std::move(closing));
}

Status Reader::read_array(std::string_view expected, const std::function<Status()>& element,
                          const std::function<Status()>& end) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p != '[') {
        return std::unexpected(invalid_type_here(expected));
    }
    // Entered before the bracket is consumed, so that a depth error points at the bracket.
    if (auto s = enter(); !s) {
        return s;
    }
    ++i_;
    return array_body(element, end);
}

Status Reader::read_object(std::string_view expected, const std::function<Status(std::string_view)>& member,
                           const std::function<Status()>& end) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p != '{') {
        return std::unexpected(invalid_type_here(expected));
    }
    if (auto s = enter(); !s) {
        return s;
    }
    ++i_;
    return object_body(member, end);
}

Status Reader::colon() {
    auto p = peek_token();
    if (p == ':') {
        ++i_;
        return {};
    }
    return std::unexpected(peek_error(p ? "expected `:`" : eof_object));
}

// Reads any value into a tree, calling itself for elements and members; enter() bounds that
// recursion. A null leaves the default Value in place.
std::expected<Value, Error> Reader::read_value() {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    // Taken as a peek position so that the span includes both ends: `true` at the start of a line
    // spans columns 1 to 4.
    Position start = peek_position();
    Value value;
    switch (*p) {
    case 'n':
        ++i_;
        TAMLORE_TRY_VOID(parse_ident("ull"));
        break;
    case 't':
    case 'f': {
        bool truth = *p == 't';
        ++i_;
        TAMLORE_TRY_VOID(parse_ident(truth ? "rue" : "alse"));
        value = Value(truth);
        break;
    }
    case '"': {
        ++i_;
        value = Value(TAMLORE_TRY(parse_str()));
        break;
    }
    case '[': {
        TAMLORE_TRY_VOID(enter());
        ++i_;
        Value::Array items;
        TAMLORE_TRY_VOID(array_body([&]() -> Status {
            items.push_back(TAMLORE_TRY(read_value()));
            return {};
        }));
        value = Value(std::move(items));
        break;
    }
    case '{': {
        TAMLORE_TRY_VOID(enter());
        ++i_;
        Value::Object members;
        TAMLORE_TRY_VOID(object_body(
            [&](std::string_view key) -> Status {
                TAMLORE_TRY_VOID(colon());
                // A repeated key replaces the earlier value, so {"a":1,"a":2} keeps 2.
                members.insert_or_assign(std::string(key), TAMLORE_TRY(read_value()));
                return {};
            },
            {}));
        value = Value(std::move(members));
        break;
    }
    default:
        if (*p == '-' || is_digit(*p)) {
            std::size_t begin = i_;
            if (*p == '-') {
                ++i_;
            }
            value = Value(TAMLORE_TRY(parse_integer(*p != '-', begin)));
            break;
        }
        return std::unexpected(peek_error(expected_value));
    }
    value.set_span({start, position()});
    return value;
}

Status Reader::read_unit() {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p == 'n') {
        ++i_;
        return parse_ident("ull");
    }
    return std::unexpected(invalid_type_here("unit"));
}

// Accepts a bare "name" or an object with one member, {"name": payload}. The callback gets the
// index into `names` and whether a payload follows; if so it must read exactly that value, since
// the closing brace is expected right after it.
Status Reader::read_enum(const std::vector<std::string_view>& names,
                         const std::function<Status(std::size_t, bool)>& variant) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    auto read_name = [&]() -> std::expected<std::size_t, Error> {
        auto word = TAMLORE_TRY(read_string("variant identifier"));
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k] == word) {
                return k;
            }
        }
        // The name has already been consumed, so the position falls on its closing quote.
        return std::unexpected(fix(unknown_variant(word, names)));
    };
    if (*p == '"') {
        auto index = TAMLORE_TRY(read_name());
        return variant(index, false);
    }
    if (*p != '{') {
        return std::unexpected(peek_error(expected_value));
    }
    if (auto s = enter(); !s) {
        return s;
    }
    ++i_;
    auto index = TAMLORE_TRY(read_name());
    if (auto c = colon(); !c) {
        return c;
    }
    if (auto s = variant(index, true); !s) {
        return s;
    }
    leave();
    auto q = peek_token();
    if (q == '}') {
        ++i_;
        return {};
    }
    // A second member ends up here too, as its comma is not a closing brace.
    return std::unexpected(error(q ? expected_value : eof_object));
}

// Call after the last read: anything but whitespace left over is an error.
Status Reader::finish() {
    if (peek_token()) {
        return std::unexpected(peek_error(trailing_characters));
    }
    return {};
}

} // namespace core::json
