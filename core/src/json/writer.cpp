/*
 * Builds JSON text in one string, either from single calls or by walking a whole Value. A stack of
 * open levels records whether each container has members yet, which decides commas, line breaks
 * and indentation. Scalars and opening brackets first pass through before_value, while key writes
 * its own separator and sets a flag so that the value after it adds none. Begin and end calls must
 * pair up, and key needs an open object.
 */
#include <core/json/number_text.hpp>
#include <core/json/writer.hpp>
#include <core/quoting.hpp>

#include <cmath>

namespace core::json {

void write_escaped(std::string& out, std::string_view s) {
    out += '"';
    quoting::append_escaped(out, s, quoting::json);
    out += '"';
}

// Indents by two spaces for each open level, so callers must push or pop a level before calling
// this, depending on where the next text belongs.
void Writer::newline_indent() {
    if (layout_ == Layout::Compact) {
        return;
    }
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
    // The key has already written the comma and the line break, so its value follows directly and
    // only clears the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value has no container and needs no separator.
    if (levels_.empty()) {
        return;
    }
    Level& level = levels_.back();
    if (level.has_members) {
        out_ += ',';
    }
    level.has_members = true;
    newline_indent();
}

void Writer::key(std::string_view name) {
    Level& level = levels_.back();
    if (level.has_members) {
        out_ += ',';
    }
    level.has_members = true;
    newline_indent();
    write_escaped(out_, name);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    levels_.push_back({true, false});
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    levels_.push_back({false, false});
}

// The flag is read before the pop destroys its level, and the pop comes before the line break so
// that the bracket lines up with the outer level. An object without members stays {} even in the
// pretty layout.
void Writer::end_object() {
    bool had = levels_.back().has_members;
    levels_.pop_back();
    if (had) {
        newline_indent();
    }
    out_ += '}';
}

void Writer::end_array() {
    bool had = levels_.back().has_members;
    levels_.pop_back();
    if (had) {
        newline_indent();
    }
    out_ += ']';
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::unsigned_integer(std::uint64_t n) {
    before_value();
    out_ += std::to_string(n);
}

void Writer::signed_integer(std::int64_t n) {
    before_value();
    out_ += std::to_string(n);
}

// JSON has no notation for NaN or the infinities, so they are written as null.
void Writer::f64(double d) {
    before_value();
    out_ += std::isfinite(d) ? shortest_f64(d) : "null";
}

void Writer::f32(float f) {
    before_value();
    out_ += std::isfinite(f) ? shortest_f32(f) : "null";
}

void Writer::string(std::string_view s) {
    before_value();
    write_escaped(out_, s);
}

// Arrays and objects call back into value for their items, so the recursion goes as deep as the
// data is nested. In the pretty layout, an array of 1 and 2 puts each item on its own line,
// indented by two spaces.
void Writer::value(const Value& v) {
    struct Visit {
        Writer& w;
        void operator()(std::nullptr_t) const { w.null(); }
        void operator()(bool b) const { w.boolean(b); }
        void operator()(const Number& n) const {
            if (auto u = std::get_if<std::uint64_t>(&n)) {
                w.unsigned_integer(*u);
            } else if (auto i = std::get_if<std::int64_t>(&n)) {
                w.signed_integer(*i);
            } else {
                w.f64(std::get<double>(n));
            }
        }
        void operator()(const std::string& s) const { w.string(s); }
        void operator()(const Value::Array& a) const {
            w.begin_array();
            for (const Value& item : a) {
                w.value(item);
            }
            w.end_array();
        }
        void operator()(const Value::Object& o) const {
            w.begin_object();
            for (const auto& [k, item] : o) {
                w.key(k);
                w.value(item);
            }
            w.end_object();
        }
    };
    std::visit(Visit{*this}, v.data());
}

std::string to_pretty(const Value& v) {
    Writer w(Layout::Pretty);
    w.value(v);
    return w.take();
}

std::string to_compact(const Value& v) {
    Writer w(Layout::Compact);
    w.value(v);
    return w.take();
}

} // namespace core::json
