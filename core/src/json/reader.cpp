#include <core/json/reader.hpp>

#include "json/utf8_check.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace core::json {
namespace {

constexpr const char* eof_value = "EOF while parsing a value";
constexpr const char* eof_list = "EOF while parsing a list";
constexpr const char* eof_object = "EOF while parsing an object";
constexpr const char* eof_string = "EOF while parsing a string";
constexpr const char* expected_value = "expected value";
constexpr const char* expected_ident = "expected ident";
constexpr const char* invalid_number = "invalid number";
constexpr const char* invalid_escape = "invalid escape";
constexpr const char* trailing_comma = "trailing comma";
constexpr const char* trailing_characters = "trailing characters";
constexpr const char* key_must_be_string = "key must be a string";
constexpr const char* lone_surrogate = "lone leading surrogate in hex escape";
constexpr const char* end_of_hex_escape = "unexpected end of hex escape";
constexpr const char* control_character = "control character (\\u0000-\\u001F) found while parsing a string";

bool is_digit(std::optional<char> c) { return c && *c >= '0' && *c <= '9'; }

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

void push_code_point(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

double c_strtod(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

} // namespace

Reader::Reader(std::string_view input, std::size_t max_depth) : in_(input), remaining_depth_(max_depth) {}

Position Reader::position_of(std::size_t offset) const {
    std::size_t line = line_;
    std::size_t start = line_start_;
    if (offset < start) {
        line = 1;
        start = 0;
    }
    for (std::size_t k = start; k < offset && k < in_.size(); ++k) {
        if (in_[k] == '\n') {
            ++line;
            start = k + 1;
        }
    }
    return {line, offset - start};
}

Position Reader::position() const { return position_of(i_); }

Position Reader::peek_position() const { return position_of(std::min(i_ + 1, in_.size())); }

Error Reader::error(std::string message) const { return {std::move(message), position()}; }

Error Reader::peek_error(std::string message) const { return {std::move(message), peek_position()}; }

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
    if (--remaining_depth_ == 0) {
        return std::unexpected(peek_error("recursion limit exceeded"));
    }
    return {};
}

Status Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_end()) {
            return std::unexpected(error(eof_value));
        }
        if (in_[i_++] != expected) {
            return std::unexpected(error(expected_ident));
        }
    }
    return {};
}

std::expected<std::uint16_t, Error> Reader::decode_hex_escape() {
    if (in_.size() - i_ < 4) {
        i_ = in_.size();
        return std::unexpected(error(eof_string));
    }
    std::uint16_t value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        char c = in_[i_ + static_cast<std::size_t>(k)];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            ok = false;
        }
        value = static_cast<std::uint16_t>(value * 16 + (digit < 0 ? 0 : digit));
    }
    i_ += 4;
    if (!ok) {
        return std::unexpected(error(invalid_escape));
    }
    return value;
}

Status Reader::parse_escape(std::string& out) {
    if (at_end()) {
        return std::unexpected(error(eof_string));
    }
    char c = in_[i_++];
    switch (c) {
    case '"':
    case '\\':
    case '/':
        out += c;
        return {};
    case 'b':
        out += '\b';
        return {};
    case 'f':
        out += '\f';
        return {};
    case 'n':
        out += '\n';
        return {};
    case 'r':
        out += '\r';
        return {};
    case 't':
        out += '\t';
        return {};
    case 'u':
        break;
    default:
        return std::unexpected(error(invalid_escape));
    }
    auto first = decode_hex_escape();
    if (!first) {
        return std::unexpected(first.error());
    }
    std::uint16_t n = *first;
    if (n >= 0xDC00 && n <= 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    if (n < 0xD800 || n > 0xDBFF) {
        push_code_point(n, out);
        return {};
    }
    for (char expected : {'\\', 'u'}) {
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        if (in_[i_] != expected) {
            ++i_;
            return std::unexpected(error(end_of_hex_escape));
        }
        ++i_;
    }
    auto second = decode_hex_escape();
    if (!second) {
        return std::unexpected(second.error());
    }
    if (*second < 0xDC00 || *second > 0xDFFF) {
        return std::unexpected(error(lone_surrogate));
    }
    push_code_point(((static_cast<std::uint32_t>(n - 0xD800) << 10) | (*second - 0xDC00u)) + 0x10000u, out);
    return {};
}

std::expected<std::string, Error> Reader::parse_str() {
    std::string out;
    std::size_t start = i_;
    while (true) {
        while (!at_end() && in_[i_] != '"' && in_[i_] != '\\' && static_cast<unsigned char>(in_[i_]) >= 0x20) {
            ++i_;
        }
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        char c = in_[i_];
        if (c == '"') {
            out.append(in_.substr(start, i_ - start));
            ++i_;
            if (!detail::valid_utf8(out)) {
                return std::unexpected(error("invalid unicode code point"));
            }
            return out;
        }
        if (c == '\\') {
            out.append(in_.substr(start, i_ - start));
            ++i_;
            if (auto s = parse_escape(out); !s) {
                return std::unexpected(s.error());
            }
            start = i_;
            continue;
        }
        ++i_;
        return std::unexpected(error(control_character));
    }
}

std::expected<Number, Error> Reader::parse_float(std::size_t start) {
    if (peek_byte() == '.') {
        ++i_;
        bool digits = false;
        while (is_digit(peek_byte())) {
            ++i_;
            digits = true;
        }
        if (!digits) {
            return std::unexpected(peek_error(at_end() ? eof_value : invalid_number));
        }
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        ++i_;
        if (peek_byte() == '+' || peek_byte() == '-') {
            ++i_;
        }
        if (at_end()) {
            return std::unexpected(error(eof_value));
        }
        if (!is_digit(in_[i_++])) {
            return std::unexpected(error(invalid_number));
        }
        while (is_digit(peek_byte())) {
            ++i_;
        }
    }
    double value = c_strtod(std::string(in_.substr(start, i_ - start)));
    if (std::isinf(value)) {
        return std::unexpected(error("number out of range"));
    }
    return Number(value);
}

std::expected<Number, Error> Reader::parse_integer(bool positive, std::size_t start) {
    if (at_end()) {
        return std::unexpected(error(eof_value));
    }
    char c = in_[i_++];
    std::uint64_t significand = 0;
    bool overflow = false;
    if (c == '0') {
        if (is_digit(peek_byte())) {
            return std::unexpected(peek_error(invalid_number));
        }
    } else if (c >= '1' && c <= '9') {
        significand = static_cast<std::uint64_t>(c - '0');
        while (is_digit(peek_byte())) {
            auto digit = static_cast<std::uint64_t>(in_[i_] - '0');
            if (significand > (UINT64_MAX - digit) / 10) {
                overflow = true;
            }
            significand = significand * 10 + digit;
            ++i_;
        }
    } else {
        return std::unexpected(error(invalid_number));
    }
    auto next = peek_byte();
    if (overflow || next == '.' || next == 'e' || next == 'E') {
        return parse_float(start);
    }
    if (positive) {
        return Number(significand);
    }
    if (significand == 0) {
        return Number(-0.0);
    }
    if (significand <= (std::uint64_t{1} << 63)) {
        return Number(static_cast<std::int64_t>(0 - significand));
    }
    return Number(-static_cast<double>(significand));
}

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
        if (auto s = parse_ident(truth ? "rue" : "alse"); !s) {
            return std::unexpected(s.error());
        }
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

std::expected<bool, Error> Reader::read_null_if_present() {
    auto p = peek_token();
    if (p == 'n') {
        ++i_;
        if (auto s = parse_ident("ull"); !s) {
            return std::unexpected(s.error());
        }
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

Status Reader::array_body(const std::function<Status()>& element) {
    bool first = true;
    Status result;
    while (true) {
        auto p = peek_token();
        if (!p) {
            result = std::unexpected(peek_error(eof_list));
            break;
        }
        if (*p == ']') {
            break;
        }
        if (*p == ',' && !first) {
            ++i_;
            p = peek_token();
        } else if (first) {
            first = false;
        } else {
            result = std::unexpected(peek_error("expected `,` or `]`"));
            break;
        }
        if (!p) {
            result = std::unexpected(peek_error(eof_value));
            break;
        }
        if (*p == ']') {
            result = std::unexpected(peek_error(trailing_comma));
            break;
        }
        result = element();
        if (!result) {
            break;
        }
    }
    Status end = end_seq();
    leave();
    if (!result) {
        return std::unexpected(fix(result.error()));
    }
    if (!end) {
        return std::unexpected(fix(end.error()));
    }
    return {};
}

Status Reader::object_body(const std::function<Status(std::string_view)>& member,
                           const std::function<Status()>& end) {
    bool first = true;
    Status result;
    while (true) {
        auto p = peek_token();
        if (!p) {
            result = std::unexpected(peek_error(eof_object));
            break;
        }
        if (*p == '}') {
            if (end) {
                result = end();
            }
            break;
        }
        if (*p == ',' && !first) {
            ++i_;
            p = peek_token();
        } else if (first) {
            first = false;
        } else {
            result = std::unexpected(peek_error("expected `,` or `}`"));
            break;
        }
        if (!p) {
            result = std::unexpected(peek_error(eof_value));
            break;
        }
        if (*p == '}') {
            result = std::unexpected(peek_error(trailing_comma));
            break;
        }
        if (*p != '"') {
            result = std::unexpected(peek_error(key_must_be_string));
            break;
        }
        ++i_;
        auto key = parse_str();
        if (!key) {
            result = std::unexpected(key.error());
            break;
        }
        result = member(*key);
        if (!result) {
            break;
        }
    }
    Status closing = end_map();
    leave();
    if (!result) {
        return std::unexpected(fix(result.error()));
    }
    if (!closing) {
        return std::unexpected(fix(closing.error()));
    }
    return {};
}

Status Reader::read_array(std::string_view expected, const std::function<Status()>& element) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    if (*p != '[') {
        return std::unexpected(invalid_type_here(expected));
    }
    if (auto s = enter(); !s) {
        return s;
    }
    ++i_;
    return array_body(element);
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

std::expected<Value, Error> Reader::read_value() {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    Position start = peek_position();
    Value value;
    switch (*p) {
    case 'n':
        ++i_;
        if (auto s = parse_ident("ull"); !s) {
            return std::unexpected(s.error());
        }
        break;
    case 't':
    case 'f': {
        bool truth = *p == 't';
        ++i_;
        if (auto s = parse_ident(truth ? "rue" : "alse"); !s) {
            return std::unexpected(s.error());
        }
        value = Value(truth);
        break;
    }
    case '"': {
        ++i_;
        auto s = parse_str();
        if (!s) {
            return std::unexpected(s.error());
        }
        value = Value(std::move(*s));
        break;
    }
    case '[': {
        if (auto s = enter(); !s) {
            return std::unexpected(s.error());
        }
        ++i_;
        Value::Array items;
        auto s = array_body([&]() -> Status {
            auto item = read_value();
            if (!item) {
                return std::unexpected(item.error());
            }
            items.push_back(std::move(*item));
            return {};
        });
        if (!s) {
            return std::unexpected(s.error());
        }
        value = Value(std::move(items));
        break;
    }
    case '{': {
        if (auto s = enter(); !s) {
            return std::unexpected(s.error());
        }
        ++i_;
        Value::Object members;
        auto s = object_body(
            [&](std::string_view key) -> Status {
                if (auto c = colon(); !c) {
                    return c;
                }
                auto item = read_value();
                if (!item) {
                    return std::unexpected(item.error());
                }
                members.insert_or_assign(std::string(key), std::move(*item));
                return {};
            },
            {});
        if (!s) {
            return std::unexpected(s.error());
        }
        value = Value(std::move(members));
        break;
    }
    default:
        if (*p == '-' || is_digit(*p)) {
            std::size_t begin = i_;
            if (*p == '-') {
                ++i_;
            }
            auto n = parse_integer(*p != '-', begin);
            if (!n) {
                return std::unexpected(n.error());
            }
            value = Value(*n);
            break;
        }
        return std::unexpected(peek_error(expected_value));
    }
    value.set_span({start, position()});
    return value;
}

Status Reader::ignore_str() {
    while (true) {
        while (!at_end() && in_[i_] != '"' && in_[i_] != '\\' && static_cast<unsigned char>(in_[i_]) >= 0x20) {
            ++i_;
        }
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        char c = in_[i_];
        if (c == '"') {
            ++i_;
            return {};
        }
        if (c != '\\') {
            return std::unexpected(error(control_character));
        }
        ++i_;
        if (at_end()) {
            return std::unexpected(error(eof_string));
        }
        char e = in_[i_++];
        if (e == 'u') {
            if (auto h = decode_hex_escape(); !h) {
                return std::unexpected(h.error());
            }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
            return std::unexpected(error(invalid_escape));
        }
    }
}

Status Reader::ignore_integer() {
    char c = at_end() ? '\0' : in_[i_];
    if (!at_end()) {
        ++i_;
    }
    if (c == '0') {
        if (is_digit(peek_byte())) {
            return std::unexpected(peek_error(invalid_number));
        }
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek_byte())) {
            ++i_;
        }
    } else {
        return std::unexpected(error(invalid_number));
    }
    if (peek_byte() == '.') {
        ++i_;
        bool digits = false;
        while (is_digit(peek_byte())) {
            ++i_;
            digits = true;
        }
        if (!digits) {
            return std::unexpected(peek_error(invalid_number));
        }
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        ++i_;
        if (peek_byte() == '+' || peek_byte() == '-') {
            ++i_;
        }
        char d = at_end() ? '\0' : in_[i_];
        if (!at_end()) {
            ++i_;
        }
        if (!is_digit(d)) {
            return std::unexpected(error(invalid_number));
        }
        while (is_digit(peek_byte())) {
            ++i_;
        }
    }
    return {};
}

// Iterative, so that skipped values of any depth cannot exhaust the stack.
Status Reader::skip_value() {
    std::vector<char> stack;
    std::optional<char> enclosing;
    while (true) {
        auto p = peek_token();
        if (!p) {
            return std::unexpected(peek_error(eof_value));
        }
        std::optional<char> frame;
        switch (*p) {
        case 'n':
            ++i_;
            if (auto s = parse_ident("ull"); !s) {
                return s;
            }
            break;
        case 't':
            ++i_;
            if (auto s = parse_ident("rue"); !s) {
                return s;
            }
            break;
        case 'f':
            ++i_;
            if (auto s = parse_ident("alse"); !s) {
                return s;
            }
            break;
        case '"':
            ++i_;
            if (auto s = ignore_str(); !s) {
                return s;
            }
            break;
        case '[':
        case '{':
            if (enclosing) {
                stack.push_back(*enclosing);
                enclosing.reset();
            }
            ++i_;
            frame = *p;
            break;
        default:
            if (*p == '-' || is_digit(*p)) {
                if (*p == '-') {
                    ++i_;
                }
                if (auto s = ignore_integer(); !s) {
                    return s;
                }
                break;
            }
            return std::unexpected(peek_error(expected_value));
        }
        bool accept_comma;
        char current;
        if (frame) {
            accept_comma = false;
            current = *frame;
        } else if (enclosing) {
            accept_comma = true;
            current = *enclosing;
            enclosing.reset();
        } else if (!stack.empty()) {
            accept_comma = true;
            current = stack.back();
            stack.pop_back();
        } else {
            return {};
        }
        while (true) {
            auto q = peek_token();
            if (!q) {
                return std::unexpected(peek_error(current == '[' ? eof_list : eof_object));
            }
            if (*q == ',' && accept_comma) {
                ++i_;
                break;
            }
            bool closes = (*q == ']' && current == '[') || (*q == '}' && current == '{');
            if (!closes) {
                if (accept_comma) {
                    return std::unexpected(
                        peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
                }
                break;
            }
            ++i_;
            if (stack.empty()) {
                return {};
            }
            current = stack.back();
            stack.pop_back();
            accept_comma = true;
        }
        if (current == '{') {
            auto q = peek_token();
            if (!q) {
                return std::unexpected(peek_error(eof_object));
            }
            if (*q != '"') {
                return std::unexpected(peek_error(key_must_be_string));
            }
            ++i_;
            if (auto s = ignore_str(); !s) {
                return s;
            }
            auto c = peek_token();
            if (!c) {
                return std::unexpected(peek_error(eof_object));
            }
            if (*c != ':') {
                return std::unexpected(peek_error("expected `:`"));
            }
            ++i_;
        }
        enclosing = current;
    }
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

Status Reader::read_enum(const std::vector<std::string_view>& names,
                         const std::function<Status(std::size_t, bool)>& variant) {
    auto p = peek_token();
    if (!p) {
        return std::unexpected(peek_error(eof_value));
    }
    auto read_name = [&]() -> std::expected<std::size_t, Error> {
        auto word = read_string("variant identifier");
        if (!word) {
            return std::unexpected(word.error());
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k] == *word) {
                return k;
            }
        }
        return std::unexpected(fix(unknown_variant(*word, names)));
    };
    if (*p == '"') {
        auto index = read_name();
        if (!index) {
            return std::unexpected(index.error());
        }
        return variant(*index, false);
    }
    if (*p != '{') {
        return std::unexpected(peek_error(expected_value));
    }
    if (auto s = enter(); !s) {
        return s;
    }
    ++i_;
    auto index = read_name();
    if (!index) {
        return std::unexpected(index.error());
    }
    if (auto c = colon(); !c) {
        return c;
    }
    if (auto s = variant(*index, true); !s) {
        return s;
    }
    leave();
    auto q = peek_token();
    if (q == '}') {
        ++i_;
        return {};
    }
    return std::unexpected(error(q ? expected_value : eof_object));
}

Status Reader::finish() {
    if (peek_token()) {
        return std::unexpected(peek_error(trailing_characters));
    }
    return {};
}

} // namespace core::json
