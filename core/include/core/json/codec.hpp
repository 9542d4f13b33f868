#pragma once

// Reading and writing typed values. `Codec<T>` knows one type; the standard types are covered here,
// records through `Schema<T>` (core/json/record.hpp) and enumerations through `Variants<E>`.

#include <core/json/reader.hpp>
#include <core/json/writer.hpp>
#include <core/try.hpp>

#include <array>
#include <concepts>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace core::json {

template <class T> struct Codec;

template <class T>
concept Readable = requires(Reader& r, T& t) {
    { Codec<T>::read(r, t) } -> std::same_as<Status>;
};

template <class T> Status read(Reader& r, T& out) {
    return Codec<T>::read(r, out);
}

template <class T> void write(Writer& w, const T& value) {
    Codec<T>::write(w, value);
}

// The whole text holds one value of type T, followed only by white space.
template <class T>
std::expected<T, Error> from_text(std::string_view text, std::size_t max_depth = Reader::default_max_depth) {
    Reader r(text, max_depth);
    T value{};
    if (auto s = Codec<T>::read(r, value); !s) {
        return std::unexpected(r.fix(s.error()));
    }
    TAMLORE_TRY_VOID(r.finish());
    return value;
}

template <class T> std::string to_text(const T& value, Layout layout = Layout::Pretty) {
    Writer w(layout);
    Codec<T>::write(w, value);
    return w.take();
}

// Reads a T out of a tree already read. Failures carry no position: the caller names the place (the
// tree's span, or where its own reading stands).
template <class T> std::expected<T, Error> from_value(const Value& value) {
    auto result = from_text<T>(to_compact(value));
    if (!result) {
        result.error().position.reset();
    }
    return result;
}

// The description of an integer type in "expected" texts.
template <class T> constexpr std::string_view integer_name() {
    if constexpr (std::is_signed_v<T>) {
        switch (sizeof(T)) {
        case 1:
            return "i8";
        case 2:
            return "i16";
        case 4:
            return "i32";
        default:
            return "i64";
        }
    } else {
        switch (sizeof(T)) {
        case 1:
            return "u8";
        case 2:
            return "u16";
        case 4:
            return "u32";
        default:
            return "u64";
        }
    }
}

// Converts a read number the way the reader's integer rules go: out of range is an "invalid value",
// a number with a fraction or exponent an "invalid type".
template <class T> std::expected<T, Error> integer_from(const Number& n) {
    constexpr auto name = integer_name<T>();
    if (auto u = std::get_if<std::uint64_t>(&n)) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::unexpected(invalid_value(describe_unsigned(*u), name));
        }
        return static_cast<T>(*u);
    }
    if (auto i = std::get_if<std::int64_t>(&n)) {
        if (!std::in_range<T>(*i)) {
            return std::unexpected(invalid_value(describe_signed(*i), name));
        }
        return static_cast<T>(*i);
    }
    return std::unexpected(invalid_type(describe_float(std::get<double>(n)), name));
}

template <> struct Codec<bool> {
    static Status read(Reader& r, bool& out) {
        out = TAMLORE_TRY(r.read_bool());
        return {};
    }
    static void write(Writer& w, bool b) { w.boolean(b); }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>) struct Codec<T> {
    static Status read(Reader& r, T& out) {
        auto n = TAMLORE_TRY(r.read_number(integer_name<T>()));
        auto v = integer_from<T>(n);
        if (!v) {
            return std::unexpected(r.fix(v.error()));
        }
        out = *v;
        return {};
    }
    static void write(Writer& w, T n) {
        if constexpr (std::is_signed_v<T>) {
            w.signed_integer(n);
        } else {
            w.unsigned_integer(n);
        }
    }
};

template <class T>
requires std::floating_point<T>
struct Codec<T> {
    static Status read(Reader& r, T& out) {
        auto n = TAMLORE_TRY(r.read_number(sizeof(T) == 4 ? "f32" : "f64"));
        out = std::visit([](auto v) { return static_cast<T>(v); }, n);
        return {};
    }
    static void write(Writer& w, T v) {
        if constexpr (sizeof(T) == 4) {
            w.f32(v);
        } else {
            w.f64(static_cast<double>(v));
        }
    }
};

template <> struct Codec<std::string> {
    static Status read(Reader& r, std::string& out) {
        out = TAMLORE_TRY(r.read_string("a string"));
        return {};
    }
    static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <> struct Codec<std::filesystem::path> {
    static Status read(Reader& r, std::filesystem::path& out) {
        out = TAMLORE_TRY(r.read_string("path string"));
        return {};
    }
    static void write(Writer& w, const std::filesystem::path& p) { w.string(p.native()); }
};

template <> struct Codec<Value> {
    static Status read(Reader& r, Value& out) {
        out = TAMLORE_TRY(r.read_value());
        return {};
    }
    static void write(Writer& w, const Value& v) { w.value(v); }
};

// null reads as none; none is written as null.
template <class T> struct Codec<std::optional<T>> {
    static Status read(Reader& r, std::optional<T>& out) {
        if (TAMLORE_TRY(r.read_null_if_present())) {
            out.reset();
            return {};
        }
        T value{};
        if (auto s = Codec<T>::read(r, value); !s) {
            return s;
        }
        out = std::move(value);
        return {};
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) {
            Codec<T>::write(w, *v);
        } else {
            w.null();
        }
    }
};

template <class T> struct Codec<std::vector<T>> {
    static Status read(Reader& r, std::vector<T>& out) {
        out.clear();
        return r.read_array("a sequence", [&]() -> Status {
            T item{};
            if (auto s = Codec<T>::read(r, item); !s) {
                return s;
            }
            out.push_back(std::move(item));
            return {};
        });
    }
    static void write(Writer& w, const std::vector<T>& items) {
        w.begin_array();
        for (const T& item : items) {
            Codec<T>::write(w, item);
        }
        w.end_array();
    }
};

// A map with text keys; a key given twice keeps its last value. Written in ascending key order.
template <class T, class Compare> struct Codec<std::map<std::string, T, Compare>> {
    using Map = std::map<std::string, T, Compare>;
    static Status read(Reader& r, Map& out) {
        out.clear();
        return r.read_object("a map", [&](std::string_view key) -> Status {
            if (auto c = r.colon(); !c) {
                return c;
            }
            T item{};
            if (auto s = Codec<T>::read(r, item); !s) {
                return s;
            }
            out.insert_or_assign(std::string(key), std::move(item));
            return {};
        });
    }
    static void write(Writer& w, const Map& map) {
        w.begin_object();
        for (const auto& [key, item] : map) {
            w.key(key);
            Codec<T>::write(w, item);
        }
        w.end_object();
    }
};

// Enumerations stored as words. Specialise with the words in declaration order:
//   template <> struct core::json::Variants<Format> {
//       static constexpr std::array list{std::pair{"d64", Format::D64}, std::pair{"d81", Format::D81}};
//   };
template <class E> struct Variants;

template <class E>
concept HasVariants = std::is_enum_v<E> && requires {
    Variants<E>::list;
};

template <class E> std::vector<std::string_view> variant_names() {
    std::vector<std::string_view> names;
    for (const auto& [name, value] : Variants<E>::list) {
        names.push_back(name);
    }
    return names;
}

template <class E> std::string_view variant_name(E value) {
    for (const auto& [name, v] : Variants<E>::list) {
        if (v == value) {
            return name;
        }
    }
    return {};
}

template <class E>
requires HasVariants<E>
struct Codec<E> {
    // "d64", or {"d64": null}.
    static Status read(Reader& r, E& out) {
        return r.read_enum(variant_names<E>(), [&](std::size_t index, bool tagged) -> Status {
            out = Variants<E>::list[index].second;
            return tagged ? r.read_unit() : Status{};
        });
    }
    static void write(Writer& w, E value) { w.string(variant_name(value)); }
};

} // namespace core::json
