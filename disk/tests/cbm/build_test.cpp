// Distribution images: every name is checked before a staging file exists, and a failed build
// leaves the destination as it was with no staging file behind.
#include "test_support.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/image_service.hpp>
#include <gtest/gtest.h>

namespace disk::cbm {
namespace {

using testing::TempFolder;

// Looks at the direct entries of the folder, not inside subfolders, for names with the prefix the
// build gives its staging files. It must run while the folder exists, and it sees leftovers beside
// the destination because the callers pass the folder that holds it.
void expect_no_staging_files(const std::filesystem::path& folder) {
    for (const auto& item : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-")) << item.path();
}

// The destination lies in a folder "out" that does not exist yet. Each case must fail with its
// exact message, and since "out" is still missing at the end, no refused build got as far as
// creating the destination's folder.
TEST(Build, RefusesBadNamesBeforeWriting) {
    TempFolder folder;
    testing::write_bytes(folder / "a.prg", {1, 2, 3});
    auto destination = folder / "out" / "disk.d64";
    struct Case {
        std::string name, id;
        std::vector<SourceFile> files;
        std::string text;
    };
    // The table has one fault per case. "SEVENTEEN LETTERS" is 17 bytes, one over the limit. The
    // ID " a" is two characters long yet counts as too short, because surrounding space is not
    // part of it. "hello" and " HELLO " collide after trimming and capitalizing, and the message
    // quotes the second name as it was typed.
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
        // A build that succeeds here has no error to read, so the test stops instead of going on
        // to error().
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().to_string(), c.text);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(Build, AFullDiskLeavesTheDestinationAsItWas) {
    TempFolder folder;
    // 100000 bytes take 394 blocks of 254 bytes. One such file fits in the 664 free blocks of a
    // D64, but two need 788, so the failure comes while "two" is written, after "one" has already
    // been laid out.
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
    // The three old bytes must survive, which shows that the image grows somewhere other than in
    // the destination until it is complete.
    EXPECT_EQ(testing::read_bytes(destination), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    expect_no_staging_files(folder.path());
}

// The same spec goes to the same existing destination twice: build_and_publish with Replace::No
// must refuse and keep the old bytes, then build_atomic must replace them.
TEST(Build, PublishingReplacesOrRefuses) {
    TempFolder folder;
    testing::write_bytes(folder / "a.prg", testing::pattern_bytes(500, 4));
    auto destination = folder / "disk.d81";
    testing::write_bytes(destination, {'o', 'l', 'd'});
    // The name carries spaces and small letters on purpose; read back from the finished image it
    // is "GAME".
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
    // A D81 has 80 tracks of 40 sectors with 256 bytes each, which makes 819200 bytes whatever the
    // files hold.
    EXPECT_EQ(built->image_bytes, 819200u);
    auto image = open_image(destination).value();
    EXPECT_EQ(image.name, "GAME");
    EXPECT_EQ(image.entries.at(0).type_label(), "USR");
    EXPECT_EQ(image.entries.at(0).size, 500u);
    expect_no_staging_files(folder.path());
}

// The image the disk's own calls make from the same files, one file at a time (create_file, its writer,
// the writer's flush), or the message of the first call that fails, in the build's words.
std::expected<std::vector<std::uint8_t>, std::string> file_by_file(const BuildSpec& spec) {
    // Any format other than D64 is treated as D81 here, and the choice of disk class below follows
    // the same test, so the geometry and the class agree.
    const auto& geometry = spec.format == Format::D64 ? Geometry::d64_35 : Geometry::d81;
    auto blank = image::Image::in_memory(std::vector<std::uint8_t>(geometry.size()));
    auto disk =
        (spec.format == Format::D64 ? D64::from_image(std::move(blank)) : D81::from_image(std::move(blank))).value();
    auto name = encoded_name(spec.name).value();
    auto id = encode_name(spec.id).value();
    // The function returns a value, so it can use EXPECT but not ASSERT, which needs a void
    // function. A failed format is recorded and the work goes on.
    EXPECT_TRUE(disk.write_format(name, Id::from_bytes(id)));
    // Files are finished one after another: the flush of one comes before the create of the next,
    // so each search for free blocks starts from what the earlier files left. The order of
    // spec.files therefore decides the layout.
    for (const auto& file : spec.files) {
        auto bytes = testing::read_bytes(file.source);
        auto created =
            disk.create_file(encode_name(file.name).value(), directory_type_of(file.file_type), Scheme::Linear);
        // The three messages are beginnings only. The build appends the file's name and the
        // reason, so the caller compares with starts_with.
        if (!created)
            return std::unexpected("cannot create disk file");
        auto writer = (*created)->writer().value();
        if (!writer->write(bytes))
            return std::unexpected("cannot write disk file");
        if (!writer->flush())
            return std::unexpected("cannot finish disk file");
    }
    // The bytes are copied into a vector because the disk is a local object that ends with this
    // function.
    auto image = disk.blocks()->image_bytes();
    return std::vector<std::uint8_t>(image.begin(), image.end());
}

// Sizes around a block's 254 bytes, directories that grow past a block, full directories and full disks.
TEST(Build, LaysOutEveryFileAsTheDiskDoesFileByFile) {
    TempFolder folder;
    // 254 and 508 fill one and two blocks exactly, and 255 and 509 spill a single byte into
    // another. 3800 takes 15 blocks and 40000 takes 158. Together the eleven files need 314
    // blocks, an empty file counting as one, so they fit on either format.
    std::vector<std::size_t> sizes{0, 1, 253, 254, 255, 508, 509, 3800, 16384, 16385, 40000};
    // 83 blocks: eight such files fill a D64's 664 free blocks exactly.
    testing::write_bytes(folder / "21082.prg", testing::pattern_bytes(21082, 8));
    for (std::size_t size : sizes)
        testing::write_bytes(folder / (std::to_string(size) + ".prg"), testing::pattern_bytes(size, 7));
    // Makes count entries whose sizes run through cycle and whose types rotate through PRG, SEQ
    // and USR. With nine files and the sizes {0, 255}, F0 is empty, F1 has 255 bytes and F2 is
    // empty again. The index keeps names distinct; a size must have its file written above, and
    // cycle must not be empty.
    const auto files = [&](std::size_t count, std::vector<std::size_t> cycle) {
        std::vector<SourceFile> made;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back({folder / (std::to_string(cycle[i % cycle.size()]) + ".prg"), "F" + std::to_string(i),
                            i % 3 == 0 ? FileType::Prg : (i % 3 == 1 ? FileType::Seq : FileType::Usr)});
        return made;
    };
    struct Case {
        const char* what;
        Format format;
        std::vector<SourceFile> files;
    };
    // A directory block holds eight entries of 32 bytes. A D64 has 18 such blocks, hence 144
    // files, and a D81 has 37, hence 296. Six files of 158 blocks overrun a D64's 664 in the
    // fifth: four take 632 and 32 blocks remain.
    std::vector<Case> cases{
        {"no files", Format::D81, {}},
        {"every size, D64", Format::D64, files(sizes.size(), sizes)},
        {"every size, D81", Format::D81, files(sizes.size(), sizes)},
        {"eight files fill the first directory block", Format::D64, files(8, {254})},
        {"nine files start a second one", Format::D64, files(9, {0, 255})},
        {"200 files, D81", Format::D81, files(200, {3800})},
        {"a full D64 directory", Format::D64, files(144, {0})},
        {"one file more than a D64 directory holds", Format::D64, files(145, {0})},
        {"one file more than a D81 directory holds", Format::D81, files(297, {1})},
        {"a D64 that runs out of blocks inside a file", Format::D64, files(6, {40000})},
        {"a D81 that runs out of blocks inside a file", Format::D81, files(21, {40000})},
        {"a D64 filled to its last block", Format::D64, files(8, {21082})},
        {"a D64 that runs out of blocks at a file's start", Format::D64, files(9, {21082})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuildSpec spec{"LAYOUT", "L1", c.files, c.format};
        auto expected = file_by_file(spec);
        // Cases of one format share a destination, so a build may find the image of an earlier
        // case there and has to replace it.
        auto destination = folder / (c.format == Format::D64 ? "out.d64" : "out.d81");
        auto built = build_atomic(spec, destination);
        // When the reference fails, the build must fail at the same step. The comparison of bytes
        // is then skipped, as there is no reference image.
        if (!expected) {
            ASSERT_FALSE(built);
            EXPECT_TRUE(built.error().to_string().starts_with(expected.error())) << built.error().to_string();
            continue;
        }
        ASSERT_TRUE(built) << built.error().to_string();
        // The complete images are compared, so the choice of blocks, their links, the BAM and the
        // directory must agree, not just the contents of the files.
        EXPECT_TRUE(testing::read_bytes(destination) == *expected);
    }
}

TEST(Build, EncodedNames) {
    EXPECT_EQ(encode_name("  hello\t").value(), (std::vector<std::uint8_t>{'H', 'E', 'L', 'L', 'O'}));
    // This name is also longer than 16 bytes, so the result fixes which complaint wins: the slash
    // is reported before the length.
    EXPECT_EQ(encoded_name("a/bcdefghijklmnopqrs").error().reason, "D64/D81 images have no folders");
    EXPECT_EQ(encoded_name("abcdefghijklmnopq").error().reason, "at most 16 PETSCII bytes");
    EXPECT_EQ(encoded_name("\xC3\xA9t\xC3\xA9").error().reason,
              "contains a character CBM DOS cannot represent portably");
    // Trimming goes beyond ASCII: the bytes around the x are the UTF-8 forms of the ideographic
    // space U+3000 and the no-break space U+00A0.
    EXPECT_EQ(encoded_name("\xE3\x80\x80 x \xC2\xA0").value().bytes(), (std::vector<std::uint8_t>{'X'}));
}

} // namespace
} // namespace disk::cbm
