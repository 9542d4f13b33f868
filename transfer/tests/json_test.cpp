/*
 * Pins down how the JSON scanner treats text that a full parser would read differently, such as
 * escaped quotes, brackets inside strings and repeated keys. Callers depend on these exact
 * results.
 */
#include "transfer/ultimate/json.hpp"

#include <gtest/gtest.h>

namespace transfer::json {
namespace {

TEST(JsonScan, StringFieldFindsTheKeyNotTheValue) {
    // The first "product" is a value with no colon after it, so the search moves on to the real
    // key.
    EXPECT_EQ(string_field(R"({"name": "product", "product" : "C64 Ultimate"})", "product"), "C64 Ultimate");
    EXPECT_EQ(string_field(R"({"a":"x\"y"})", "a"), "x\\");
    // The first occurrence followed by a colon decides; its value is a number, so the later string
    // is not considered.
    EXPECT_EQ(string_field(R"({"a": 12, "a": "later"})", "a"), std::nullopt);
    EXPECT_EQ(string_field(R"({"a": "open)", "a"), std::nullopt);
    EXPECT_EQ(string_field(R"({"b": "x"})", "a"), std::nullopt);
    EXPECT_EQ(string_field("{\"a\"\n:\t\"\"}", "a"), "");
}

TEST(JsonScan, StringArrayRules) {
    using List = std::vector<std::string>;
    // The array ends at the first closing bracket, even one inside a string, so the second entry
    // is cut to "cut ".
    EXPECT_EQ(string_array(R"({"errors": ["say \"hi\"", "cut ] here"]})", "errors"), (List{"say \"hi\"", "cut "}));
    EXPECT_EQ(string_array(R"({"errors":[]})", "errors"), List{});
    EXPECT_EQ(string_array(R"({"errors" : [ 1, "a\nb\tc\u" , true ]})", "errors"), (List{"a\nb\tcu"}));
    EXPECT_EQ(string_array(R"({"errors": "no"})", "errors"), std::nullopt);
    EXPECT_EQ(string_array(R"({"errors": ["open)", "errors"), std::nullopt);
    // Only the first occurrence counts.
    EXPECT_EQ(string_array(R"({"x": "errors", "errors": []})", "errors"), std::nullopt);
}

} // namespace
} // namespace transfer::json
