/*
 * Builds the errors that JSON decoding reports and words their messages. The builders from
 * missing_field to custom leave the position empty, since they know no offset; Reader::fix can add
 * one later, and text() mentions line and column only when it is there. The describe functions
 * word the value that was found, ready to be the first argument of invalid_type.
 */
#include <core/json/error.hpp>
#include <core/json/number_text.hpp>
#include <core/quoting.hpp>

#include <fmt/format.h>

namespace core::json {

std::string Error::text() const {
    if (!position) {
        return message;
    }
    return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

// Names a, b and c give "one of `a`, `b`, `c`", while a and b alone give "`a` or `b`".
std::string one_of(const std::vector<std::string_view>& names) {
    switch (names.size()) {
    case 0:
        return "nothing";
    case 1:
        return fmt::format("`{}`", names[0]);
    case 2:
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
        std::string out = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            out += fmt::format("`{}`", names[i]);
        }
        return out;
    }
    }
}

Error missing_field(std::string_view field) {
    return {fmt::format("missing field `{}`", field), {}};
}

Error duplicate_field(std::string_view field) {
    return {fmt::format("duplicate field `{}`", field), {}};
}

Error unknown_field(std::string_view field, const std::vector<std::string_view>& expected) {
    // Handled apart because one_of would word an empty list as "nothing".
    if (expected.empty()) {
        return {fmt::format("unknown field `{}`, there are no fields", field), {}};
    }
    return {fmt::format("unknown field `{}`, expected {}", field, one_of(expected)), {}};
}

Error unknown_field(std::string_view field, std::initializer_list<std::string_view> expected) {
    // The explicit vector selects the other overload; passing the list itself would call this
    // function again without end.
    return unknown_field(field, std::vector<std::string_view>(expected));
}

Error unknown_variant(std::string_view variant, const std::vector<std::string_view>& expected) {
    if (expected.empty()) {
        return {fmt::format("unknown variant `{}`, there are no variants", variant), {}};
    }
    return {fmt::format("unknown variant `{}`, expected {}", variant, one_of(expected)), {}};
}

Error invalid_type(std::string_view unexpected, std::string_view expected) {
    return {fmt::format("invalid type: {}, expected {}", unexpected, expected), {}};
}

Error invalid_value(std::string_view unexpected, std::string_view expected) {
    return {fmt::format("invalid value: {}, expected {}", unexpected, expected), {}};
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return {fmt::format("invalid length {}, expected {}", length, expected), {}};
}

Error custom(std::string message) {
    return {std::move(message), {}};
}

std::string describe_unsigned(unsigned long long value) {
    return fmt::format("integer `{}`", value);
}

std::string describe_signed(long long value) {
    return fmt::format("integer `{}`", value);
}

std::string describe_float(double value) {
    // Plain digits are used whatever the size, so 1e20 is shown as 100000000000000000000.0 and not
    // with an exponent.
    return fmt::format("floating point `{}`", plain_decimal(value));
}

std::string describe_bool(bool value) {
    return fmt::format("boolean `{}`", value ? "true" : "false");
}

std::string describe_string(std::string_view value) {
    return "string " + quoting::quoted(value, quoting::debug_bytes);
}

} // namespace core::json
