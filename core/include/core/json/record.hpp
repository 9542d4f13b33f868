#pragma once

// Records: a key table as a declaration.
//
//   template <> struct core::json::Schema<Target> {
//       static const Record<Target>& record() {
//           static const Record<Target> r{"Target", {
//               required("name", &Target::name),
//               optional("command", &Target::command, Write::UnlessEmpty),
//               optional("source_roots", &Target::source_roots),
//           }};
//           return r;
//       }
//   };
//
// Reading: keys match exactly; a key given twice is "duplicate field"; an absent required key is
// "missing field" (checked in declaration order once the object ends); an absent optional key keeps the
// value of a default-constructed record; unknown keys are skipped, or refused with Unknown::Deny.
// Writing: keys in declaration order, each unless its write rule leaves it out.

#include <core/json/codec.hpp>

#include <functional>

namespace core::json {

enum class Unknown { Skip, Deny };

enum class Write {
    Always,
    UnlessEmpty, // left out when an optional is none or a text, list or map is empty
    Never,       // read only
};

template <class T> struct Field {
    std::string_view name;
    bool required = false;
    std::function<Status(Reader&, T&)> read;
    std::function<void(Writer&, const T&)> write; // empty: never written
    std::function<bool(const T&)> skip;           // written unless this answers true

    // Leaves the key out of the written text when `predicate` holds for the record.
    Field skip_if(std::function<bool(const T&)> predicate) && {
        skip = std::move(predicate);
        return std::move(*this);
    }
};

template <class T> struct Record {
    std::string_view name; // "Target" → "struct Target" in type errors
    std::vector<Field<T>> fields;
    Unknown unknown = Unknown::Skip;
};

template <class T> struct Schema;

template <class T>
concept HasSchema = requires {
    { Schema<T>::record() } -> std::convertible_to<const Record<T>&>;
};

namespace detail {

template <class M> bool is_empty_member(const M& m) {
    if constexpr (requires { m.has_value(); }) {
        return !m.has_value();
    } else if constexpr (requires { m.empty(); }) {
        return m.empty();
    } else {
        return false;
    }
}

template <class T, class M> Field<T> member_field(std::string_view name, M T::*member, bool required, Write rule) {
    Field<T> f;
    f.name = name;
    f.required = required;
    f.read = [member](Reader& r, T& out) { return Codec<M>::read(r, out.*member); };
    if (rule != Write::Never) {
        f.write = [member](Writer& w, const T& in) { Codec<M>::write(w, in.*member); };
    }
    if (rule == Write::UnlessEmpty) {
        f.skip = [member](const T& in) { return is_empty_member(in.*member); };
    }
    return f;
}

} // namespace detail

template <class T, class M> Field<T> required(std::string_view name, M T::*member, Write rule = Write::Always) {
    return detail::member_field(name, member, true, rule);
}

template <class T, class M> Field<T> optional(std::string_view name, M T::*member, Write rule = Write::Always) {
    return detail::member_field(name, member, false, rule);
}

// A key read and written by hand: `read` must read exactly one value (the colon is already read).
template <class T>
Field<T> custom(std::string_view name, bool is_required, std::function<Status(Reader&, T&)> read,
                std::function<void(Writer&, const T&)> write = {}, std::function<bool(const T&)> skip = {}) {
    return Field<T>{name, is_required, std::move(read), std::move(write), std::move(skip)};
}

// A record may also be written as a list of its values in declaration order; a missing required value
// is "invalid length", a value beyond the last field "trailing characters".
template <class T>
Status read_record_sequence(Reader& r, T& out, const Record<T>& record, const std::string& expected) {
    std::size_t index = 0;
    return r.read_array(
        expected,
        [&]() -> Status {
            if (index == record.fields.size()) {
                return std::unexpected(r.peek_error("trailing characters"));
            }
            return record.fields[index++].read(r, out);
        },
        [&]() -> Status {
            for (std::size_t i = index; i < record.fields.size(); ++i) {
                if (record.fields[i].required) {
                    return std::unexpected(invalid_length(
                        index, expected + " with " + std::to_string(record.fields.size()) + " elements"));
                }
            }
            return {};
        });
}

template <class T> Status read_record(Reader& r, T& out, const Record<T>& record) {
    std::vector<bool> seen(record.fields.size(), false);
    std::string expected = "struct " + std::string(record.name);
    if (r.peek_token() == '[') {
        return read_record_sequence(r, out, record, expected);
    }
    return r.read_object(
        expected,
        [&](std::string_view key) -> Status {
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                const Field<T>& field = record.fields[i];
                if (field.name != key) {
                    continue;
                }
                if (seen[i]) {
                    return std::unexpected(duplicate_field(key));
                }
                seen[i] = true;
                if (auto c = r.colon(); !c) {
                    return c;
                }
                return field.read(r, out);
            }
            if (record.unknown == Unknown::Deny) {
                std::vector<std::string_view> names;
                for (const Field<T>& field : record.fields) {
                    names.push_back(field.name);
                }
                return std::unexpected(unknown_field(key, names));
            }
            if (auto c = r.colon(); !c) {
                return c;
            }
            return r.skip_value();
        },
        [&]() -> Status {
            for (std::size_t i = 0; i < record.fields.size(); ++i) {
                if (record.fields[i].required && !seen[i]) {
                    return std::unexpected(missing_field(record.fields[i].name));
                }
            }
            return {};
        });
}

template <class T> void write_record(Writer& w, const T& in, const Record<T>& record) {
    w.begin_object();
    for (const Field<T>& field : record.fields) {
        if (!field.write || (field.skip && field.skip(in))) {
            continue;
        }
        w.key(field.name);
        field.write(w, in);
    }
    w.end_object();
}

template <class T>
requires HasSchema<T>
struct Codec<T> {
    static Status read(Reader& r, T& out) { return read_record(r, out, Schema<T>::record()); }
    static void write(Writer& w, const T& in) { write_record(w, in, Schema<T>::record()); }
};

} // namespace core::json
