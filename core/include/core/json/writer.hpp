#pragma once

#include <core/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core::json {

enum class Layout { Pretty, Compact };

// Streams JSON text. Pretty layout: two spaces per level, every member and element on its own line,
// `"key": value`, "[]" and "{}" for empty containers; strings escape only the quote, the backslash and
// control characters (\b \f \n \r \t, else \u00xx), everything else stays as UTF-8.
class Writer {
  public:
    explicit Writer(Layout layout = Layout::Pretty) : layout_(layout) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name); // inside an object, before each member's value

    void null();
    void boolean(bool b);
    void unsigned_integer(std::uint64_t n);
    void signed_integer(std::int64_t n);
    void f64(double d); // shortest round-trip; non-finite numbers are written as null
    void f32(float f);
    void string(std::string_view s);
    void value(const Value& v); // objects in their key order (ascending bytes)

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    struct Level {
        bool object;
        bool has_members;
    };
    void before_value();
    void newline_indent();

    Layout layout_;
    std::string out_;
    std::vector<Level> levels_;
    bool after_key_ = false;
};

void write_escaped(std::string& out, std::string_view s);

// The whole text of a tree.
std::string to_pretty(const Value& v);
std::string to_compact(const Value& v);

} // namespace core::json
