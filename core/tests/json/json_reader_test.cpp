/*
 * Pins down how JSON text becomes typed records, enums and generic trees, and the exact wording
 * and position of the errors. The small types declared first get a Schema or Variants
 * specialization, which from_text looks up by type; error_text turns a failed read into a string
 * for comparison. Lines and columns count from 1, columns count bytes, and a column usually names
 * the last byte the reader had consumed when it gave up. Further tests cover defaults, escapes,
 * number kinds, spans, the nesting limit and the cost of very long lines.
 */
#include <core/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

using namespace core::json;

enum class Format { D64, D81 };

// One field for each kind of value the reader has to handle. The default of level is 7 and not 0,
// so a test can tell a default that was kept from a value that was merely zeroed.
struct Target {
    std::string name;
    std::string entry;
    bool flag = false;
    std::uint8_t level = 7;
    std::uint32_t count = 0;
    std::optional<std::string> command;
    std::vector<std::string> roots;
    Format format = Format::D64;
};

struct Manifest {
    std::uint32_t version = 0;
    std::vector<Target> targets;
};

// Its schema denies unknown keys, while Target and Manifest skip them.
struct Strict {
    int a = 0;
    int b = 0;
};

} // namespace

// The specializations stand between two unnamed namespaces because C++ wants them in a namespace
// that encloses the template. They must also come before the first from_text that uses them. Names
// match by exact case, so "D81" is refused, and the order here is the order in the "expected `d64`
// or `d81`" messages.
template <> struct core::json::Variants<Format> {
    static constexpr std::array list{std::pair{"d64", Format::D64}, std::pair{"d81", Format::D81}};
};

// The order of the fields matters: a record written as a list is filled in this order, and the
// count shows up in "struct Target with 8 elements". Moving a field changes what such lists mean.
template <> struct core::json::Schema<Target> {
    static const Record<Target>& record() {
        // Built on the first call and shared afterwards; C++ makes the initialization of a local
        // static run once even with several threads.
        static const Record<Target> r{"Target",
                                      {
                                          required("name", &Target::name),
                                          required("entry", &Target::entry),
                                          optional("flag", &Target::flag),
                                          optional("level", &Target::level),
                                          optional("count", &Target::count),
                                          optional("command", &Target::command, Write::UnlessEmpty),
                                          optional("roots", &Target::roots),
                                          optional("format", &Target::format),
                                      }};
        return r;
    }
};

template <> struct core::json::Schema<Manifest> {
    static const Record<Manifest>& record() {
        static const Record<Manifest> r{
            "Manifest", {required("version", &Manifest::version), optional("targets", &Manifest::targets)}};
        return r;
    }
};

template <> struct core::json::Schema<Strict> {
    static const Record<Strict>& record() {
        static const Record<Strict> r{"Strict", {optional("a", &Strict::a), optional("b", &Strict::b)}, Unknown::Deny};
        return r;
    }
};

namespace {

// A read that succeeds gives "(no error)", so a case that wrongly passes shows up as a plain text
// difference and the result's error is not touched.
template <class T> std::string error_text(std::string_view text) {
    auto result = from_text<T>(text);
    if (result) {
        return "(no error)";
    }
    return result.error().text();
}

struct ErrorCase {
    const char* input;
    const char* expected;
};

TEST(JsonReaderErrors, RecordFailuresNameTheReadersPosition) {
    const ErrorCase cases[] = {
        {"{\n  \"name\": \"a\"\n}", "missing field `entry` at line 3 column 1"},
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
        {R"({"name": "a", "name"  : "b"})", "duplicate field `name` at line 1 column 22"},
        {R"({"flag": "x"})", "invalid type: string \"x\", expected a boolean at line 1 column 12"},
        {R"({"flag": [1]})", "invalid type: sequence, expected a boolean at line 1 column 9"},
        {R"({"flag": null})", "invalid type: unit value, expected a boolean at line 1 column 13"},
        {R"({"format": "d71"})", "unknown variant `d71`, expected `d64` or `d81` at line 1 column 16"},
        {R"({"format": 3})", "expected value at line 1 column 12"},
        {R"({"level": 300})", "invalid value: integer `300`, expected u8 at line 1 column 13"},
        {R"({"count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
        {R"({"count": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 13"},
        {R"({"count": 1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 13"},
        {R"({"roots": "a"})", "invalid type: string \"a\", expected a sequence at line 1 column 13"},
        {R"({"name": x})", "expected value at line 1 column 10"},
        {R"({"name": tru})", "expected ident at line 1 column 13"},
        {R"({1: 2})", "key must be a string at line 1 column 2"},
        {R"({"name": "a",})", "trailing comma at line 1 column 14"},
        {R"({"name" "a"})", "expected `:` at line 1 column 9"},
        {R"({"name": "a" "entry": "b"})", "expected `,` or `}` at line 1 column 14"},
        {R"({"name": "a")", "EOF while parsing an object at line 1 column 12"},
        {R"({"name": )", "EOF while parsing a value at line 1 column 9"},
        {R"({"name": "a)", "EOF while parsing a string at line 1 column 11"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\"x\"", "invalid type: string \"x\", expected struct Target at line 1 column 3"},
        {R"(["a"])", "invalid length 1, expected struct Target with 8 elements at line 1 column 5"},
        {R"(["a", "b", true, 1, 2, null, [], "d64", 9])", "trailing characters at line 1 column 41"},
        {R"({"name": "a", "entry": "b"} {})", "trailing characters at line 1 column 29"},
        {"{\"name\": \"a\nb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"name": "\q"})", "invalid escape at line 1 column 12"},
        {R"({"name": "\ud800"})", "unexpected end of hex escape at line 1 column 17"},
        {R"({"name": "\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 22"},
        {R"({"name": "\ud8"})", "invalid escape at line 1 column 16"},
        {R"({"name": "\ud8)", "EOF while parsing a string at line 1 column 14"},
        {R"({"name": "\ud800x"})", "unexpected end of hex escape at line 1 column 17"},
        {R"({"name": "\udc00"})", "lone leading surrogate in hex escape at line 1 column 16"},
        {R"({"count": 01})", "invalid number at line 1 column 12"},
        {R"({"count": -})", "invalid number at line 1 column 12"},
        {R"({"count": 1.})", "invalid number at line 1 column 13"},
        {R"({"count": 1e})", "invalid number at line 1 column 13"},
        {R"({"count": 1e999})", "number out of range at line 1 column 15"},
        {R"({"other": [1, {"x": }]})", "expected value at line 1 column 21"},
        {R"({"other": [1 2]})", "expected `,` or `]` at line 1 column 14"},
    };
    // The last two cases put their mistakes under "other", a key Target does not have: a skipped
    // value must still be well-formed JSON. The input is added to the failure message because the
    // cases share one check.
    for (const auto& c : cases) {
        EXPECT_EQ(error_text<Target>(c.input), c.expected) << c.input;
    }
}

TEST(JsonReaderErrors, NestedRecordsReportTheirOwnEnd) {
    EXPECT_EQ(error_text<Manifest>("{\"version\": 1, \"targets\": [\n  {\"name\": \"a\"}\n]}"),
              "missing field `entry` at line 2 column 15");
    EXPECT_EQ(error_text<Manifest>(R"({"targets": []})"), "missing field `version` at line 1 column 15");
    // Elements are converted while the list is being read, so the wrong type in column 28 is
    // reported before the trailing comma behind it is seen.
    EXPECT_EQ(error_text<Manifest>(R"({"version": 1, "targets": [1,]})"),
              "invalid type: integer `1`, expected struct Target at line 1 column 28");
    EXPECT_EQ(error_text<Target>(R"({"roots": ["a",]})"), "trailing comma at line 1 column 16");
    EXPECT_EQ(error_text<Manifest>(R"({"version": "1"})"),
              "invalid type: string \"1\", expected u32 at line 1 column 15");
}

TEST(JsonReaderErrors, DeniedUnknownKeysListTheKnownOnes) {
    // Column 6 is the closing quote of "foo": the key is refused before its value is read.
    EXPECT_EQ(error_text<Strict>(R"({"foo": 1})"), "unknown field `foo`, expected `a` or `b` at line 1 column 6");
    // The key ends in column 15 and the blank before the colon is column 16, the same rule as for
    // repeated keys.
    EXPECT_EQ(error_text<std::vector<Strict>>("[{\"a\": 1}, {\"c\" : 2}]"),
              "unknown field `c`, expected `a` or `b` at line 1 column 16");
}

TEST(JsonReaderErrors, OneOfListsThreeOrMoreNames) {
    // Two names are joined with "or"; from three on, the text changes to "one of". An empty list
    // gets its own wording instead of an empty enumeration.
    EXPECT_EQ(unknown_field("x", {"a", "b", "c"}).text(), "unknown field `x`, expected one of `a`, `b`, `c`");
    EXPECT_EQ(unknown_variant("x", {}).text(), "unknown variant `x`, there are no variants");
}

TEST(JsonReader, ReadsRecordsWithDefaultsAndSkipsUnknownKeys) {
    // "command" is null and ends up as an empty optional, while null for the plain bool "flag" is
    // an error. The count is the largest value a 32-bit unsigned field holds, so a narrower or
    // signed step in between would spoil it.
    auto target = from_text<Target>(R"({
        "unknown": {"deep": [1, 2, {"x": [true, null, "\u00e9"]}]},
        "name": "demo", "entry": "main.asm", "command": null, "roots": ["src", "lib"],
        "format": "d81", "count": 4294967295
    })");
    ASSERT_TRUE(target) << target.error().text();
    EXPECT_EQ(target->name, "demo");
    EXPECT_EQ(target->entry, "main.asm");
    EXPECT_FALSE(target->flag);
    EXPECT_EQ(target->level, 7);
    EXPECT_EQ(target->count, 4294967295u);
    EXPECT_FALSE(target->command.has_value());
    EXPECT_EQ(target->roots, (std::vector<std::string>{"src", "lib"}));
    EXPECT_EQ(target->format, Format::D81);
}

TEST(JsonReader, RecordsMayBeListsOfTheirValues) {
    // Values are matched to fields by their place in the schema: name, entry, flag. The list may
    // stop early once the required fields are there, and the others keep their defaults. With just
    // one value, entry is missing and the read fails with "invalid length 1".
    auto t = from_text<Target>(R"(["n", "e", true])");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->entry, "e");
    EXPECT_TRUE(t->flag);
    EXPECT_EQ(t->level, 7);
}

TEST(JsonReader, DecodesEscapesAndSurrogatePairs) {
    auto s = from_text<std::string>(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00")");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, "a\"\\/\b\f\n\r\tA\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(JsonReader, RefusesInvalidUtf8InsideStrings) {
    // The bytes are checked once the string has ended, so the column is that of the closing quote:
    // 4 after one letter and one bad byte. The second input is the surrogate U+D800 written as
    // three bytes, a form UTF-8 forbids although the bit pattern looks regular.
    EXPECT_EQ(error_text<std::string>("\"a\xff\""), "invalid unicode code point at line 1 column 4");
    EXPECT_EQ(error_text<std::string>("\"\xed\xa0\x80\""), "invalid unicode code point at line 1 column 5");
}

TEST(JsonReader, NumbersKeepTheirKind) {
    // Whole numbers stay integers as long as 64 bits hold them: unsigned when not negative, signed
    // when below zero. 18446744073709551616 is one more than the unsigned maximum and becomes a
    // double. -0 becomes a double too, because an integer would lose its sign.
    auto v = from_text<Value>("[0, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808, 1.5e3]");
    ASSERT_TRUE(v);
    const auto& a = *v->as_array();
    EXPECT_EQ(std::get<std::uint64_t>(*a[0].as_number()), 0u);
    // signbit is needed because -0.0 == 0.0 is true and a plain comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(std::get<double>(*a[1].as_number())));
    EXPECT_EQ(std::get<std::uint64_t>(*a[2].as_number()), UINT64_MAX);
    EXPECT_EQ(std::get<double>(*a[3].as_number()), 18446744073709551616.0);
    EXPECT_EQ(std::get<std::int64_t>(*a[4].as_number()), INT64_MIN);
    EXPECT_EQ(std::get<double>(*a[5].as_number()), 1500.0);
}

TEST(JsonReader, ValuesKeepTheirSpans) {
    auto v = from_text<Value>("{\n  \"a\": [1, \"xy\"],\n  \"b\": {}\n}");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->span(), (Span{{1, 1}, {4, 1}}));
    const Value* a = v->find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->span(), (Span{{2, 8}, {2, 16}}));
    EXPECT_EQ((*a->as_array())[1].span(), (Span{{2, 12}, {2, 15}}));
    EXPECT_EQ(v->find("b")->span(), (Span{{3, 8}, {3, 9}}));
}

TEST(JsonReader, DepthLimitStopsDeepNestingButSkippingHasNone) {
    // With the default limit 127 open brackets pass, and the 128th is refused at its own column. A
    // smaller limit as second argument moves the error to column 10.
    std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(from_text<Value>(ok));
    std::string deep = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(error_text<Value>(deep), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(from_text<Value>(ok, 10).error().text(), "recursion limit exceeded at line 1 column 10");
    // "x" is unknown to Target, so its 100,000 brackets are skipped and not turned into a tree.
    // Skipping has to work without one call per level, or nesting like this could exhaust the
    // stack.
    std::string skipped =
        "{\"name\": \"a\", \"entry\": \"b\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_TRUE(from_text<Target>(skipped));
}

// A minified file is one line: positions must cost the bytes between them, not the line up to them
// (256 KiB took about 20 s when every value counted from the line's start).
TEST(JsonReader, OneLongLineReadsInOnePassWithExactColumns) {
    std::string text = "[";
    while (text.size() < 256 * 1024) {
        text += "{\"name\":\"t\",\"entry\":\"m.asm\",\"roots\":[\"a\",\"b\"]},";
    }
    // The loop leaves a comma at the end, so this last record completes the list.
    text += "{\"name\":\"last\",\"entry\":\"e\"}]";
    auto tree = from_text<Value>(text);
    ASSERT_TRUE(tree);
    const Value& last = tree->as_array()->back();
    // The final bracket is in column text.size(), so the brace of the last record is one before
    // it. The value "e" with its quotes starts three bytes before that brace, which gives size -
    // 4.
    EXPECT_EQ(last.span().end, (Position{1, text.size() - 1}));
    EXPECT_EQ(last.find("entry")->span().start, (Position{1, text.size() - 4}));

    auto records = from_text<std::vector<Target>>(text);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->back().name, "last");

    std::string broken = text;
    // Inserts a comma just before the closing bracket. The bracket is still the last byte, so its
    // column equals the new size.
    broken.insert(broken.size() - 1, ",");
    EXPECT_EQ(error_text<std::vector<Target>>(broken),
              "trailing comma at line 1 column " + std::to_string(broken.size()));
    // The newline in front adds a line but must leave the column unchanged, which shows that
    // columns restart after a line break.
    std::string second_line = "\n" + broken;
    EXPECT_EQ(error_text<std::vector<Target>>(second_line),
              "trailing comma at line 2 column " + std::to_string(broken.size()));
}

TEST(JsonReader, FromValueReportsWithoutPosition) {
    auto v = from_text<Value>(R"({"name": "a"})");
    ASSERT_TRUE(v);
    // A Value is converted by the same record rules as text, but there is no reading position to
    // report, so the " at line ..." part is left out.
    auto t = from_value<Target>(*v);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().text(), "missing field `entry`");
}

} // namespace

namespace {

// An enum can also be an object whose one key is the variant and whose value is null. A second key
// is refused where null ends, in column 12, before the comma is taken. An unknown name is reported
// at the closing quote of the key, in column 6.
TEST(JsonReaderEnums, WordsOrSingleKeyObjects) {
    EXPECT_EQ(from_text<Format>(R"({"d81": null})").value(), Format::D81);
    EXPECT_EQ(from_text<Format>(R"("d64")").value(), Format::D64);
    EXPECT_EQ(error_text<Format>(R"({"d81": 1})"), "invalid type: integer `1`, expected unit at line 1 column 9");
    EXPECT_EQ(error_text<Format>(R"({"d81": null, "x": 1})"), "expected value at line 1 column 12");
    EXPECT_EQ(error_text<Format>(R"({"D81": null})"),
              "unknown variant `D81`, expected `d64` or `d81` at line 1 column 6");
    EXPECT_EQ(error_text<Format>(R"({"d81": null)"), "EOF while parsing an object at line 1 column 12");
}

} // namespace
