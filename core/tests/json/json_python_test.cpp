/*
 * Compares the JSON library with Python's json module, which gets text on standard input and
 * answers on standard output. One test lets Python print the same tree and compares the layouts
 * byte for byte; the other hands over numbers in two spellings and lets Python do the comparing.
 */
#include <core/json.hpp>

#include "support/python.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using namespace core::json;

// Python's json module is the outside reference for trees: the same layout, the same last-wins rule.
TEST(JsonAgainstPython, TreesAndDuplicateKeys) {
    // In a raw string the escapes reach the parser undecoded. "b" is first 1 and then [], and the
    // inner "x" first a list and then "second", so a first-wins reader would print another tree.
    const std::string input = R"({"b": 1, "a": {"x": [1, 2, {"k": "v"}], "x": "second"}, "b": [], "c": {},
        "s": "quote \" backslash \\ tab \t nl \n ctl \u0001 del \u007f \u00e9 \ud83d\ude00", "n": null, "t": true,
        "big": 18446744073709551615, "neg": -9223372036854775808})";
    auto value = from_text<Value>(input);
    ASSERT_TRUE(value) << value.error().text();
    const std::string script = "import json, sys\n"
                               "v = json.loads(sys.stdin.read())\n"
                               "sys.stdout.write(json.dumps(v, indent=2, ensure_ascii=False, sort_keys=True))";
    EXPECT_EQ(to_pretty(*value), core::testing::python(script, input));
}

TEST(JsonAgainstPython, ShortestFloatsReadBackExactly) {
    // The constant seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(42);
    std::vector<double> numbers{0.1, 1.0 / 3.0, 1e-7, 123456789012345680.0, 5e-324, 1.7976931348623157e308, 2.5e15};
    for (int i = 0; i < 200; ++i) {
        double d;
        // Random bits rather than random values spread the doubles over the whole exponent range;
        // infinities and NaNs are dropped because JSON cannot write them.
        std::uint64_t bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) {
            numbers.push_back(d);
        }
    }
    std::string ours;
    Value::Array list;
    for (double d : numbers) {
        list.emplace_back(d);
        ours += shortest_f64(d) + "\n";
    }
    // Python's repr is also the shortest round trip; both texts must name the same double.
    std::string script = "import json, sys\n"
                         "for x, t in zip(json.loads(sys.stdin.readline()), sys.stdin.read().split()):\n"
                         "  assert float(t) == x and len(t.replace('.0e','e')) <= len(repr(x)) + 2, (t, repr(x))\n"
                         "print('same')";
    // The compact list is a single line, so readline takes just that and the rest is one number
    // per line. The allowance of 2 covers 1e-5, which is "0.00001" here (7 characters) and "1e-05"
    // in Python (5).
    EXPECT_EQ(core::testing::python(script, to_compact(Value(list)) + "\n" + ours), "same\n");
}

} // namespace
