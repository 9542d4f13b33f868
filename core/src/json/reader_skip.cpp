/*
 * Moves the cursor past one whole value, checking its syntax but storing nothing. skip_value walks
 * through nested containers with its own stack of brackets and hands strings and numbers to
 * ignore_str and ignore_integer. The depth limit used by the other reading methods is not touched
 * here. Since nothing is converted, checks that depend on a decoded value, such as number range,
 * are not made.
 */
#include <core/json/reader.hpp>
#include <core/try.hpp>

#include "json/reader_texts.hpp"

#include <vector>

// Checking and throwing away values that no record asked for.
namespace core::json {

using namespace detail;

// Expects the opening quote to be consumed and stops after the closing one. Object keys come
// through here as well.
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
            // Only the four hex digits are checked. Surrogates need not form pairs and the bytes
            // are not tested for UTF-8, unlike in parse_str.
            TAMLORE_TRY_VOID(decode_hex_escape());
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
            return std::unexpected(error(invalid_escape));
        }
    }
}

// Covers the whole number, fraction and exponent included, after any minus sign. Size does not
// matter, so 1e400 passes here although parse_float refuses it.
Status Reader::ignore_integer() {
    // At the end of input the null byte stands in for a digit and falls through to the invalid
    // number error.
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
    // Holds the opening brackets of the outer containers, while `enclosing` holds the innermost
    // one, whose value is being read. Keeping the innermost apart means that flat lists need no
    // pushes.
    std::vector<char> stack;
    std::optional<char> enclosing;
    while (true) {
        auto p = peek_token();
        if (!p) {
            return std::unexpected(peek_error(eof_value));
        }
        // Set only if this turn opened a container.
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
            // The current container becomes an outer one and has to be on the stack before the new
            // one takes its place.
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
            // Right after an opening bracket a closing one may follow, but a comma may not.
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
            // No container is open, so the scalar just read was the whole value.
            return {};
        }
        // Closes as many containers as end here, then stops in front of the next value or key. In
        // [1,{"a":2}] the 2 is followed by } and ], so the loop runs twice: the first closing pops
        // the [ and the second finds the stack empty and returns.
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
                    return std::unexpected(peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`"));
                }
                // A container was just opened and is not empty. Its first byte stays unread for
                // the key check below or for the next turn.
                break;
            }
            ++i_;
            if (stack.empty()) {
                return {};
            }
            current = stack.back();
            stack.pop_back();
            // The container just closed was itself a value of the outer one, so a comma may come
            // next.
            accept_comma = true;
        }
        // In an object the key and colon are consumed here, so that each turn of the outer loop
        // starts at a value. After a trailing comma, as in {"a":1,}, the brace fails as a key; in
        // an array the next turn rejects the bracket as a value.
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

} // namespace core::json
