// Distribution images: every name is checked before a staging file exists, and a failed build
// leaves the destination as it was with no staging file behind.
#include "test_support.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/image_service.hpp>
#include <gtest/gtest.h>

namespace disk::cbm {
namespace {

using testing::TempFolder;

void expect_no_staging_files(const std::filesystem::path& folder) {
    for (const auto& item : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-")) << item.path();
}

TEST(Build, RefusesBadNamesBeforeWriting) {
    TempFolder folder;
    testing::write_bytes(folder / "a.prg", {1, 2, 3});
    auto destination = folder / "out" / "disk.d64";
    struct Case {
        std::string name, id;
        std::vector<SourceFile> files;
        std::string text;
    };
    std::vector<Case> cases{
        {"   ", "01", {}, "invalid disk name: enter a name"},
        {"SEVENTEEN LETTERS", "01", {}, "invalid disk name: at most 16 PETSCII bytes"},
        {"caf\xC3\xA9", "01", {}, "invalid disk name: contains a character CBM DOS cannot represent portably"},
        {"GAME", " a", {}, "invalid disk ID: enter exactly two PETSCII characters"},
        {"GAME", "abc", {}, "invalid disk ID: enter exactly two PETSCII characters"},
        {"GAME", "a~", {}, "invalid disk ID: contains a character CBM DOS cannot represent portably"},
        {"GAME",
         "01",
         {{folder / "a.prg", "hello", FileType::Prg}, {folder / "a.prg", " HELLO ", FileType::Seq}},
         "two distribution files would be named \" HELLO \""},
        {"GAME",
         "01",
         {{folder / "missing.prg", "x", FileType::Prg}},
         "distribution source is not a file: " + (folder / "missing.prg").string()},
        {"GAME",
         "01",
         {{folder.path(), "x", FileType::Prg}},
         "distribution source is not a file: " + folder.path().string()},
        {"GAME",
         "01",
         {{folder / "a.prg", "a/b", FileType::Prg}},
         "invalid disk file name \"a/b\": D64/D81 images have no folders"},
        {"GAME", "01", {{folder / "a.prg", "  ", FileType::Prg}}, "invalid disk file name \"\": enter a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto built = build_atomic({c.name, c.id, c.files, Format::D64}, destination);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().to_string(), c.text);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(Build, AFullDiskLeavesTheDestinationAsItWas) {
    TempFolder folder;
    testing::write_bytes(folder / "big.prg", testing::pattern_bytes(100000, 3));
    auto destination = folder / "disk.d64";
    testing::write_bytes(destination, {'o', 'l', 'd'});
    auto built = build_atomic({"GAME",
                               "01",
                               {{folder / "big.prg", "one", FileType::Prg}, {folder / "big.prg", "two", FileType::Prg}},
                               Format::D64},
                              destination);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().to_string(), "cannot write disk file \"two\": Disk is full");
    EXPECT_EQ(testing::read_bytes(destination), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    expect_no_staging_files(folder.path());
}

TEST(Build, PublishingReplacesOrRefuses) {
    TempFolder folder;
    testing::write_bytes(folder / "a.prg", testing::pattern_bytes(500, 4));
    auto destination = folder / "disk.d81";
    testing::write_bytes(destination, {'o', 'l', 'd'});
    BuildSpec spec{" Game ", "01", {{folder / "a.prg", "a", FileType::Usr}}, Format::D81};
    auto refused = build_and_publish(spec, destination, Replace::No);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "cannot create disk image " + destination.string() + ": the file already exists");
    EXPECT_EQ(testing::read_bytes(destination).size(), 3u);
    auto built = build_atomic(spec, destination);
    ASSERT_TRUE(built) << built.error().to_string();
    EXPECT_EQ(built->files, 1u);
    EXPECT_EQ(built->bytes, 500u);
    EXPECT_EQ(built->image_bytes, 819200u);
    auto image = open_image(destination).value();
    EXPECT_EQ(image.name, "GAME");
    EXPECT_EQ(image.entries.at(0).type_label(), "USR");
    EXPECT_EQ(image.entries.at(0).size, 500u);
    expect_no_staging_files(folder.path());
}

TEST(Build, EncodedNames) {
    EXPECT_EQ(encode_name("  hello\t").value(), (std::vector<std::uint8_t>{'H', 'E', 'L', 'L', 'O'}));
    EXPECT_EQ(encoded_name("a/bcdefghijklmnopqrs").error().reason, "D64/D81 images have no folders");
    EXPECT_EQ(encoded_name("abcdefghijklmnopq").error().reason, "at most 16 PETSCII bytes");
    EXPECT_EQ(encoded_name("\xC3\xA9t\xC3\xA9").error().reason,
              "contains a character CBM DOS cannot represent portably");
    EXPECT_EQ(encoded_name("\xE3\x80\x80 x \xC2\xA0").value().bytes(), (std::vector<std::uint8_t>{'X'}));
}

} // namespace
} // namespace disk::cbm
