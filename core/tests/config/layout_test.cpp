/*
 * Checks the JSON form of saved tabs, pane trees and tab groups. Records are written to text, read
 * back and compared, while malformed texts are matched against the exact error and its position. A
 * small leaf type stands in for the content of a pane, and its schema must be declared before the
 * pane templates use it.
 */
#include <core/config/layout.hpp>

#include "support/python.hpp"

#include <gtest/gtest.h>

namespace {

// Both fields are optional in the schema, so {} reads as a default leaf, which the short texts
// below rely on.
struct Leaf {
    std::string path;
    std::uint32_t scroll = 0;
    friend bool operator==(const Leaf&, const Leaf&) = default;
};

} // namespace

template <> struct core::json::Schema<Leaf> {
    static const Record<Leaf>& record() {
        static const Record<Leaf> r{"Leaf", {optional("path", &Leaf::path), optional("scroll", &Leaf::scroll)}};
        return r;
    }
};

namespace {

using namespace core::config;
using core::json::from_text;
using core::json::to_text;
using Pane = PaneConfig<Leaf>;
using Tab = TabConfig<Leaf>;

// Returns "(read)" on success, so a text that is wrongly accepted shows up as a plain mismatch.
template <class T> std::string error_of(std::string_view text) {
    auto r = from_text<T>(text);
    return r ? "(read)" : r.error().text();
}

TEST(LayoutRecords, TabJsonFormsAndRoundTrip) {
    // Unset optional fields are left out of the text, while the leaf's fields are written even at
    // their defaults.
    Tab plain{.title = "main.asm"};
    EXPECT_EQ(to_text(plain), "{\n  \"title\": \"main.asm\",\n  \"panes\": {\n    \"Leaf\": {\n      \"path\": \"\",\n"
                              "      \"scroll\": 0\n    }\n  }\n}");

    Tab full{.title = "t",
             .renamed = true,
             .color_slot = 3,
             .group_id = 7,
             .group = 9,
             .panes = Pane::split(SplitAxis::TopBottom, Pane::leaf({"a", 1}),
                                  Pane::split(SplitAxis::LeftRight, Pane::leaf({"b", 2}), Pane::leaf({"c", 3})))};
    std::string text = to_text(full);
    // The group field is not written, so the expected value drops it before the comparison.
    EXPECT_EQ(text.find("\"group\""), std::string::npos);
    auto back = from_text<Tab>(text);
    ASSERT_TRUE(back) << back.error().text();
    Tab expected = full;
    expected.group.reset();
    EXPECT_EQ(*back, expected);
    // Python reads the same tree and keeps the key order.
    EXPECT_EQ(core::testing::python("import json,sys\nprint(list(json.loads(sys.stdin.read()).keys()))", text),
              "['title', 'renamed', 'color_slot', 'group_id', 'panes']\n");
}

TEST(LayoutRecords, TabReadingRules) {
    // Null reads as unset for optional fields, an unknown key is skipped, and missing panes become
    // one default leaf. The number in "group" does not end up in group_id.
    auto old = from_text<Tab>(R"({"title": "x", "group": 3, "renamed": null, "color_slot": null, "extra": [1]})");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->group_id.has_value());
    EXPECT_FALSE(old->renamed.has_value());
    EXPECT_EQ(old->panes, Pane::leaf(Leaf{}));
    // "group" is still checked for its type, unlike the unknown "extra" above. Column 27 is the
    // closing quote of the bad string.
    EXPECT_EQ(error_of<Tab>(R"({"title": "x", "group": "x"})"),
              "invalid type: string \"x\", expected u64 at line 1 column 27");
    // A missing field is noticed only when the object closes, so the column is that of the last
    // brace.
    EXPECT_EQ(error_of<Tab>(R"({"panes": {"Leaf": {}}})"), "missing field `title` at line 1 column 23");
    EXPECT_EQ(error_of<Tab>(R"({"title": null})"), "invalid type: unit value, expected a string at line 1 column 14");
    // A repeated key is refused as soon as it is read: column 22 ends the second "title", before
    // its value.
    EXPECT_EQ(error_of<Tab>(R"({"title": "x", "title": "y"})"), "duplicate field `title` at line 1 column 22");
    EXPECT_EQ(error_of<Tab>(R"({"title": "x", "color_slot": -1})"),
              "invalid value: integer `-1`, expected u64 at line 1 column 31");
}

TEST(LayoutRecords, PaneTreeShapes) {
    EXPECT_EQ(error_of<Pane>(R"({"Split": {"axis": "LeftRight", "first": {"Leaf": {}}}})"),
              "missing field `second` at line 1 column 54");
    // An object naming a variant holds one key. Column 78 is the brace that closes the Split
    // value, just before the comma.
    EXPECT_EQ(error_of<Pane>(
                  R"({"Split": {"axis": "LeftRight", "first": {"Leaf": {}}, "second": {"Leaf": {}}}, "Leaf": {}})"),
              "expected value at line 1 column 78");
    EXPECT_EQ(error_of<Pane>(R"({"Split": {"axis": "topbottom", "first": {"Leaf": {}}, "second": {"Leaf": {}}}})"),
              "unknown variant `topbottom`, expected `LeftRight` or `TopBottom` at line 1 column 30");
    EXPECT_EQ(error_of<Pane>(R"({"leaf": {}})"),
              "unknown variant `leaf`, expected `Leaf` or `Split` at line 1 column 7");
    // A bare string can only name a variant without content, and Leaf carries a record.
    EXPECT_EQ(error_of<Tab>(R"({"title": "x", "panes": "Leaf"})"),
              "invalid type: unit variant, expected newtype variant at line 1 column 31");
    // A variant without content may also be written as an object with a null value.
    auto axis_object = from_text<Pane>(
        R"({"Split": {"axis": {"TopBottom": null}, "first": {"Leaf": {}}, "second": {"Leaf": {"path": "p"}}}})");
    ASSERT_TRUE(axis_object) << axis_object.error().text();
    EXPECT_EQ(axis_object->as_split()->axis, SplitAxis::TopBottom);
    EXPECT_EQ(axis_object->as_split()->second->as_leaf()->path, "p");
}

TEST(LayoutRecords, DeepSplitsReachTheReadersLimit) {
    // Each level opens two objects and the innermost leaf two more, so 62 levels nest 2 * 62 + 2 =
    // 126 deep and 64 levels 130.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) {
            text += R"({"Split": {"axis": "LeftRight", "second": {"Leaf": {}}, "first": )";
        }
        text += R"({"Leaf": {}})";
        for (int i = 0; i < levels; ++i) {
            text += "}}";
        }
        return text;
    };
    EXPECT_TRUE(from_text<Pane>(nested(62)));
    // Only the start of the message is compared, so the position is left open.
    EXPECT_EQ(error_of<Pane>(nested(64)).rfind("recursion limit exceeded", 0), 0u);
}

TEST(LayoutRecords, GroupRecordsAndLiveGroups) {
    GroupConfig g{.id = 4, .name = "Build", .color_slot = 2};
    // The collapsed flag is written even when false, but an unset last_active is not.
    EXPECT_EQ(to_text(g), "{\n  \"id\": 4,\n  \"name\": \"Build\",\n  \"color_slot\": 2,\n  \"collapsed\": false\n}");
    // Keys may come in another order than the one they are written in.
    auto read = from_text<GroupConfig>(R"({"name": "n", "id": 1, "color_slot": 0})");
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->collapsed);
    EXPECT_FALSE(read->last_active.has_value());
    EXPECT_EQ(error_of<GroupConfig>(R"({"name": "n", "id": 1})"), "missing field `color_slot` at line 1 column 22");

    core::tabs::Group live;
    live.id = 9;
    live.name = "Docs";
    live.color_slot = 5;
    live.collapsed = true;
    live.last_active = 12;
    // GroupConfig does not carry this flag: it comes back false and is set by hand below, so that
    // the last comparison covers the other fields.
    live.host_flag = true;
    auto saved = GroupConfig::from_group(live);
    EXPECT_EQ(saved, (GroupConfig{9, "Docs", 5, true, 12}));
    auto restored = saved.to_group();
    EXPECT_FALSE(restored.host_flag);
    restored.host_flag = true;
    EXPECT_EQ(restored, live);
}

} // namespace
