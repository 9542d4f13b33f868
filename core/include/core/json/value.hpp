#pragma once

#include <core/json/error.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace core::json {

// Where a value stands in its text: `start` is the position of its first character (as an error found
// there would name it), `end` the position just after its last character.
struct Span {
    Position start;
    Position end;
    friend bool operator==(const Span&, const Span&) = default;
};

// A JSON number as read: a non-negative integer, a negative integer, or a float (any number with a
// fraction or exponent, "-0", and integers beyond 64 bits).
using Number = std::variant<std::uint64_t, std::int64_t, double>;

// A JSON document tree. Objects keep their keys in ascending byte order; a key given twice keeps its last
// value (the tree is for free-form data; records reject duplicates through their declarations).
class Value {
  public:
    using Array = std::vector<Value>;
    using Object = std::map<std::string, Value, std::less<>>;
    using Data = std::variant<std::nullptr_t, bool, Number, std::string, Array, Object>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int n) : data_(n < 0 ? Number(std::int64_t{n}) : Number(std::uint64_t(n))) {}
    Value(std::int64_t n) : data_(n < 0 ? Number(n) : Number(std::uint64_t(n))) {}
    Value(std::uint64_t n) : data_(Number(n)) {}
    Value(double d) : data_(Number(d)) {}
    Value(Number n) : data_(n) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    const Data& data() const { return data_; }
    Data& data() { return data_; }

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data_); }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const Number* as_number() const { return std::get_if<Number>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // The member `key` of an object, or null when this is no object or has no such key.
    const Value* find(std::string_view key) const;

    const Span& span() const { return span_; }
    void set_span(Span span) { span_ = span; }

    // Equal content; spans are not compared.
    friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

  private:
    Data data_;
    Span span_;
};

// How a value is named in "invalid type: <…>" texts: "string \"x\"", "integer `3`", "map", "sequence" …
std::string describe(const Value& value);

} // namespace core::json
