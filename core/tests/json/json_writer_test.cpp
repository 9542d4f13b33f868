/*
 * Checks the text the JSON writer produces: layout, escaping, field order and the spelling of
 * numbers. Entry and its schema give the record tests one field for each case, and the round trip
 * sends the output through the reader again. The number test works on the formatting functions
 * directly, because the points where plain digits give way to an exponent differ between float and
 * double.
 */
#include <core/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace core::json;

struct Entry {
    std::string name;
    std::optional<std::string> note;
    std::vector<int> list;
    std::map<std::string, Value> settings;
    float scale = 1.0f;
};

} // namespace

// Fields are written in the order listed here. Only note carries Write::UnlessEmpty, so it
// vanishes when unset, while an empty list or map is still written as [] or {}.
template <> struct core::json::Schema<Entry> {
    static const Record<Entry>& record() {
        static const Record<Entry> r{"Entry",
                                     {
                                         required("name", &Entry::name),
                                         optional("note", &Entry::note, Write::UnlessEmpty),
                                         optional("list", &Entry::list),
                                         optional("settings", &Entry::settings),
                                         optional("scale", &Entry::scale),
                                     }};
        return r;
    }
};

namespace {

TEST(JsonWriter, PrettyLayoutOfRecords) {
    Entry e{"a\"b\\c\x01\n\xc3\xa9", std::nullopt, {}, {}, 1.5f};
    EXPECT_EQ(to_text(e), "{\n"
                          "  \"name\": \"a\\\"b\\\\c\\u0001\\n\xc3\xa9\",\n"
                          "  \"list\": [],\n"
                          "  \"settings\": {},\n"
                          "  \"scale\": 1.5\n"
                          "}");
    e.note = "n";
    e.list = {1, -2};
    // The object is given as b, a but printed as a, b: keys come out sorted, so equal trees give
    // equal text whatever order they were built in.
    e.settings["z"] = Value(Value::Object{{"b", 1}, {"a", Value::Array{}}});
    e.settings["a"] = Value(true);
    // A whole number in a float field is written as 2.0, so it still reads as a floating point
    // value.
    e.scale = 2.0f;
    EXPECT_EQ(to_text(e), "{\n"
                          "  \"name\": \"a\\\"b\\\\c\\u0001\\n\xc3\xa9\",\n"
                          "  \"note\": \"n\",\n"
                          "  \"list\": [\n"
                          "    1,\n"
                          "    -2\n"
                          "  ],\n"
                          "  \"settings\": {\n"
                          "    \"a\": true,\n"
                          "    \"z\": {\n"
                          "      \"a\": [],\n"
                          "      \"b\": 1\n"
                          "    }\n"
                          "  },\n"
                          "  \"scale\": 2.0\n"
                          "}");
    EXPECT_EQ(to_text(e, Layout::Compact),
              R"({"name":"a\"b\\c\u0001\n)"
              "\xc3\xa9"
              R"(","note":"n","list":[1,-2],"settings":{"a":true,"z":{"a":[],"b":1}},"scale":2.0})");
}

TEST(JsonWriter, RecordsRoundTrip) {
    auto e =
        from_text<Entry>(R"({"name": "x", "note": "y", "list": [3], "settings": {"k": [1.25, null]}, "scale": 0.1})");
    ASSERT_TRUE(e) << e.error().text();
    // Two texts are compared because that covers the nested values as well. The scale is also
    // checked as a number: it must be written as a float's shortest form, 0.1, and come back as
    // the very same float.
    auto again = from_text<Entry>(to_text(*e));
    ASSERT_TRUE(again);
    EXPECT_EQ(to_text(*again), to_text(*e));
    EXPECT_EQ(again->scale, 0.1f);
}

struct NumberCase {
    double value;
    const char* f64;
};

TEST(JsonWriter, ShortestNumbers) {
    // Doubles keep plain digits up to 1e15 and switch to an exponent at 1e16. The last three cases
    // are the smallest and the largest double and one that needs 17 digits to be told from 0.3.
    const NumberCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {1e16, "1e16"},
        {1234e13, "1.234e16"},
        {1e15, "1000000000000000.0"},
        {123456.789, "123456.789"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& c : cases) {
        // The text comparison is what catches a lost minus sign, since 0.0 and -0.0 are equal as
        // numbers in the check below.
        EXPECT_EQ(shortest_f64(c.value), c.f64) << c.f64;
        EXPECT_EQ(std::strtod(shortest_f64(c.value).c_str(), nullptr), c.value);
    }
    EXPECT_EQ(shortest_f32(0.1f), "0.1");
    EXPECT_EQ(shortest_f32(16777216.0f), "16777216.0");
    // Floats switch earlier at the top: 1e12 is still written out and 1e13 is not. At the bottom
    // they switch later, with 1e-6 written out as a float but given an exponent as a double.
    EXPECT_EQ(shortest_f32(1e13f), "1e13");
    EXPECT_EQ(shortest_f32(1e12f), "1000000000000.0");
    EXPECT_EQ(shortest_f32(1e-6f), "0.000001");
    EXPECT_EQ(shortest_f32(1e-7f), "1e-7");
    EXPECT_EQ(shortest_f64(1e-5), "0.00001");
    EXPECT_EQ(shortest_f64(1e-6), "1e-6");
    EXPECT_EQ(shortest_f32(0.3f), "0.3");
    // plain_decimal does not use an exponent even where the shortest form would, so 1e30 gets its
    // thirty zeros.
    EXPECT_EQ(plain_decimal(1e30), "1000000000000000000000000000000.0");
    EXPECT_EQ(plain_decimal(1.5e-7), "0.00000015");
    Writer w;
    // JSON has no spelling for NaN, so the writer puts null to keep the output valid.
    w.f64(std::nan(""));
    EXPECT_EQ(w.text(), "null");
}

} // namespace
