// Changes go through a validated staging copy: a failure at any step leaves the image as it was,
// and crafted images are refused with the engine's texts without a crash, a hang or a write.
#include "test_support.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/image_service.hpp>
#include <disk/cbm/mutate.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace disk::cbm {
namespace {

using testing::bytes_of;
using testing::TempFolder;

// Each test gets a temporary folder with two source files and a 35-track D64 built from them,
// where ONE takes 3 blocks and TWO takes 2 at 254 data bytes per block. The image's bytes are kept
// in original, which expect_untouched compares against after a refused change.
class StagedChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::write_bytes(folder / "one.prg", testing::pattern_bytes(600, 7));
        testing::write_bytes(folder / "two.prg", testing::pattern_bytes(300, 8));
        BuildSpec spec{"STAGED",
                       "ST",
                       {{folder / "one.prg", "ONE", FileType::Prg}, {folder / "two.prg", "TWO", FileType::Seq}},
                       Format::D64};
        ASSERT_TRUE(build_atomic(spec, image));
        original = testing::read_bytes(image);
    }

    // The image is byte-identical and no staging file was left beside it.
    void expect_untouched() {
        EXPECT_EQ(testing::read_bytes(image), original);
        for (const auto& item : std::filesystem::directory_iterator(folder.path()))
            EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-")) << item.path();
    }

    // Sectors of 256 bytes are stored in track order. Tracks 1 to 17 have 21 sectors each, so 18/1
    // is sector 17 * 21 + 1 = 358 and starts at byte 91648. The location must exist on a 35-track
    // disk.
    std::size_t offset_of(block::Location location) {
        return ImageGeometry{Format::D64, 35, false}.sector_index(location.track, location.sector).value() * 256;
    }

    // Overwrites bytes in place, so the length stays valid; the range must lie inside the image.
    // The damaged bytes become the new original, because expect_untouched then has to show that
    // the damaged image was not rewritten either.
    void corrupt(std::size_t offset, std::vector<std::uint8_t> bytes) {
        auto data = testing::read_bytes(image);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
        testing::write_bytes(image, data);
        original = data;
    }

    // Must stay declared before image, whose initialiser uses it.
    TempFolder folder;
    std::filesystem::path image = folder / "staged.d64";
    std::vector<std::uint8_t> original;
};

TEST_F(StagedChanges, ImportDeleteAndRenameReachThePublishedImage) {
    // Typed in lower case with spaces around it; the lookup by THREE below shows that the name is
    // trimmed and upper-cased.
    auto imported = mutate::apply(image, mutate::Import{folder / "two.prg", " three ", FileType::Usr});
    ASSERT_TRUE(imported) << imported.error().to_string();
    EXPECT_EQ(imported->entries.back().type_label(), "USR");
    EXPECT_EQ(imported->reader(bytes_of("THREE")).value().read_all().value(), testing::read_bytes(folder / "two.prg"));
    auto renamed = mutate::apply(image, mutate::Rename{bytes_of("ONE"), "first"});
    ASSERT_TRUE(renamed) << renamed.error().to_string();
    EXPECT_EQ(renamed->entries[0].name, "FIRST");
    auto deleted = mutate::apply(image, mutate::Delete{bytes_of("TWO")});
    ASSERT_TRUE(deleted) << deleted.error().to_string();
    std::vector<std::string> names;
    for (const auto& entry : deleted->entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "THREE"}));
    auto disk = open(image, false);
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->validate().value().empty());
    // An empty D64 has 664 free blocks. The renamed file holds 3 and THREE holds 2, so 659 is
    // reached only if deleting TWO gave its blocks back.
    EXPECT_EQ(disk->blocks_free().value(), 664u - 3 - 2);
}

TEST_F(StagedChanges, RefusedChangesLeaveTheImageByteIdentical) {
    // 170000 bytes need 670 blocks of 254 bytes, more than the 659 left beside ONE and TWO.
    testing::write_bytes(folder / "huge.prg", testing::pattern_bytes(170000, 9));
    struct Case {
        const char* what;
        mutate::Mutation change;
        std::string text;
    };
    // An import clash is reported with the converted name ONE, a rename clash with the name as
    // typed. The over-long name has 17 characters, one past the limit.
    std::vector<Case> cases{
        {"disk full", mutate::Import{folder / "huge.prg", "HUGE", FileType::Prg},
         "the disk image has no room left for \"HUGE\""},
        {"folder in name", mutate::Import{folder / "one.prg", "a/b", FileType::Prg},
         "invalid disk file name \"a/b\": D64/D81 images have no folders"},
        {"name taken", mutate::Import{folder / "one.prg", "one", FileType::Prg},
         "two distribution files would be named \"ONE\""},
        {"name too long", mutate::Import{folder / "one.prg", "seventeen letters", FileType::Prg},
         "invalid disk file name \"seventeen letters\": at most 16 PETSCII bytes"},
        {"source is a folder", mutate::Import{folder.path(), "DIR", FileType::Prg},
         "distribution source is not a file: " + folder.path().string()},
        {"missing file", mutate::Delete{bytes_of("GONE")}, "disk file no longer exists: GONE"},
        {"rename onto another", mutate::Rename{bytes_of("ONE"), "two"},
         "two distribution files would be named \"two\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = mutate::apply(image, c.change);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().to_string(), c.text);
        expect_untouched();
    }
}

// Four threads each import three files with distinct names. If two changes started from the same
// bytes, the later one published would drop the other's file, and the final count would fall below
// 2 + 12 = 14.
TEST_F(StagedChanges, ConcurrentChangesToOneImageAreSerialised) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                auto name = "F" + std::to_string(t) + "-" + std::to_string(i);
                auto result = mutate::apply(image, mutate::Import{folder / "two.prg", name, FileType::Prg});
                EXPECT_TRUE(result) << result.error().to_string();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto final_image = open_image(image);
    ASSERT_TRUE(final_image);
    EXPECT_EQ(final_image->entries.size(), 2u + 12u);
}

TEST_F(StagedChanges, CraftedImagesAreRefusedWithoutWriting) {
    // Block positions are read while the image is still sound, since open_image refuses it once
    // damaged.
    auto listed = open_image(image).value();
    auto one = listed.entries[0].first_block;
    auto two = listed.entries[1].first_block;
    auto directory = offset_of({18, 1});
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // A sector's first two bytes link to the next track and sector. Track 0 marks the last sector,
    // whose second byte is then the index of its last used byte, so 0 is impossible there. Track
    // 18 has 19 sectors, which puts 18/64 out of range. For the shared block, 32 skips the first
    // directory entry and 3 reaches the start block in the second, so TWO points at ONE's first
    // block.
    std::vector<Case> cases{
        {"chain loop", offset_of(one), {one.track, one.sector}, "Error scanning \"one\": Chain loop detected"},
        {"link to track 200", offset_of(one), {200, 0}, "Error scanning \"one\": Bad track or sector"},
        {"link to sector 64", offset_of(two), {18, 64}, "Error scanning \"two\": Bad track or sector"},
        {"final length 0", offset_of(two), {0, 0}, "Error scanning \"two\": Invalid chain link"},
        {"endless directory", directory, {18, 1}, "Chain loop detected"},
        {"directory off the disk", directory, {36, 0}, "Bad track or sector"},
        {"shared block",
         offset_of({18, 1}) + 32 + 3,
         {one.track, one.sector},
         "Sector " + block::Location{one.track, one.sector}.to_string() +
             " occupied by multiple files, including at least: \"one\" \"two\""},
    };
    // Each call of corrupt replaces original, so the sound image is kept apart and restored before
    // each case; otherwise the damage would pile up.
    auto pristine = original;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::write_bytes(image, pristine);
        corrupt(c.offset, c.bytes);
        auto opened = open_image(image);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().to_string(), "invalid disk image " + image.string() + ": " + c.message);
        auto changed = mutate::apply(image, mutate::Import{folder / "one.prg", "NEW", FileType::Prg});
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error().kind, Error::InvalidImage);
        expect_untouched();
        // The library itself refuses or reports the damage, never touching memory outside the image.
        auto disk = open(image, false);
        ASSERT_TRUE(disk);
        auto findings = disk->validate();
        // The plain open above accepts the damaged image, so validate has to notice: it either
        // fails itself or returns at least one finding.
        EXPECT_TRUE(!findings || !findings->empty());
    }
}

TEST_F(StagedChanges, WrongLengthsAndFormatsAreRefused) {
    auto data = testing::read_bytes(image);
    data.push_back(0);
    testing::write_bytes(folder / "long.d64", data);
    EXPECT_EQ(open_image(folder / "long.d64").error().to_string(),
              "invalid disk image " + (folder / "long.d64").string() +
                  ": 174849 bytes is not a supported D64 geometry");
    // Valid D64 bytes under a .d81 name are refused, so the expected geometry follows from the
    // extension.
    std::filesystem::copy_file(image, folder / "disk.d81");
    EXPECT_EQ(open_image(folder / "disk.d81").error().to_string(),
              "invalid disk image " + (folder / "disk.d81").string() +
                  ": 174848 bytes is not a supported D81 geometry");
    // No such file is created, so the refusal rests on the extension alone.
    EXPECT_EQ(open_image(folder / "x.d71").error().kind, Error::UnsupportedFormat);
    EXPECT_EQ(open(folder / "long.d64", false).error().disk, DiskError::InvalidLayout);
    testing::write_bytes(folder / "empty.d64", {});
    EXPECT_EQ(open(folder / "empty.d64", false).error().disk, DiskError::InvalidLayout);
}

TEST_F(StagedChanges, ErrorTableCodesAreChecked) {
    auto data = testing::read_bytes(image);
    // One status byte per sector follows the data: 174848 + 683 = 175531. The value 1 means no
    // error, so this image opens.
    data.resize(175531, 1);
    testing::write_bytes(image, data);
    EXPECT_TRUE(open_image(image));
    // Entry 357 is 18/0, the first sector after 17 tracks of 21.
    data[174848 + 357] = 5;
    testing::write_bytes(image, data);
    EXPECT_EQ(open_image(image).error().message, "sector error code 5 (data checksum error) at 18/0");
    // Code 5 is still in place, so this also checks that the earlier sector is the one reported.
    data[174848] = 0;
    testing::write_bytes(image, data);
    EXPECT_EQ(open_image(image).error().message, "sector error code 0 (unknown sector error) at 1/0");
}

TEST_F(StagedChanges, CreateImageNeverReplaces) {
    auto created = mutate::create_image(Format::D81, "NEW DISK", "ND", folder / "new.d81");
    ASSERT_TRUE(created) << created.error().to_string();
    EXPECT_EQ(created->name, "NEW DISK");
    EXPECT_TRUE(created->entries.empty());
    // The target is the fixture's own image, so its bytes must survive the refusal.
    auto again = mutate::create_image(Format::D64, "OTHER", "OT", image);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "the file already exists");
    expect_untouched();
}

} // namespace
} // namespace disk::cbm
