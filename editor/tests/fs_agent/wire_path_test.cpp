/*
 * Checks the two encodings of a WirePath, JSON and binary, by writing paths and reading them back.
 * Paths are byte strings that need not be UTF-8, so both forms must keep every byte.
 */
#include <editor/fs_agent/wire_path.hpp>

#include <gtest/gtest.h>

namespace editor::fs_agent {
namespace {

using wire_path::Readable;
using wire_path::ReadableOwned;

TEST(WirePathForms, JsonUsesTextForUtf8AndByteValuesOtherwise) {
    EXPECT_EQ(core::json::to_text(Readable{WirePath{"/work/a"}}, core::json::Layout::Compact), R"({"Utf8":"/work/a"})");
    EXPECT_EQ(core::json::to_text(Readable{WirePath{"\xff"}}, core::json::Layout::Compact), R"({"Bytes":[255]})");
    // The length 12 is given because the path holds a zero byte, where a plain C string would end.
    for (const std::string& path : {std::string("/work/a"), std::string("/odd/\xff\xfe\x00name", 12), std::string()}) {
        const auto text = core::json::to_text(Readable{WirePath{path}});
        const auto back = core::json::from_text<ReadableOwned>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->path.path, path);
    }
}

TEST(WirePathForms, JsonReadingRefusesOtherShapes) {
    // A variant name alone, without its value, is refused.
    const auto bare = core::json::from_text<ReadableOwned>(R"("Utf8")");
    ASSERT_FALSE(bare);
    const auto unknown = core::json::from_text<ReadableOwned>(R"({"Text": "/a"})");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("unknown variant"), std::string::npos) << unknown.error().message;
    EXPECT_NE(unknown.error().message.find("`Utf8`"), std::string::npos);
    EXPECT_NE(unknown.error().message.find("`Bytes`"), std::string::npos);
    // 256 is one more than a byte can hold, so the whole value is refused instead of being cut
    // down to 0.
    EXPECT_FALSE(core::json::from_text<ReadableOwned>(R"({"Bytes": [256]})"));
    const auto spaced = core::json::from_text<ReadableOwned>(" { \"Bytes\" : [ 47 , 97 ] } ");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->path.path, "/a");
}

TEST(WirePathForms, BinaryFormIsTheRawBytes) {
    Bytes out;
    BodyWriter writer(out);
    wire_path::write_units(writer, WirePath{std::string("/\xff", 2)});
    // The length 2 comes first, then the bytes as they are, with 0xff neither escaped nor
    // replaced.
    EXPECT_EQ(out, (Bytes{2, '/', 0xff}));
    BodyReader reader(out);
    EXPECT_EQ(wire_path::read_units(reader), WirePath{std::string("/\xff", 2)});
}

} // namespace
} // namespace editor::fs_agent
