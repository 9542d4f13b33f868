/*
 * Creates blank D64, D81 and ADF images and has them read back by cc1541 and unadf, so correctness
 * does not rest on the project's own readers. Refusals are checked for their exact messages and
 * for leaving existing files alone. The last test looks at generated Amiga blocks and time values
 * in memory, without a file.
 */
#include <file_manager/amiga_image/amiga_create.hpp>
#include <file_manager/sources/local_provider.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

// Reads four bytes with the highest first, as the Amiga stores them: 00 00 02 80 gives 640. The
// caller must keep at + 3 within the vector.
std::uint32_t long_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

class NewImageTest : public ::testing::Test {
  protected:
    LocationId here() const { return local_location_id(folder.path()); }
    LocalProvider provider;
    testing::TempFolder folder;
};

TEST_F(NewImageTest, CommodoreImagesListInCc1541) {
    // The upper-case extension shows that case does not matter when the name is matched to the
    // format.
    for (auto [name, format] :
         {std::pair{"blank.D64", NewImageFormat::D64}, std::pair{"blank.d81", NewImageFormat::D81}}) {
        auto made = provider.create_image(here(), name, format, "NEW DISK", "ND", false);
        ASSERT_TRUE(made) << made.error().message;
        EXPECT_EQ(made->kind, EntryKind::ImageFile);
        const auto listing = testing::cc1541_listing(folder / name);
        // Cuts the padding after the last character that is not a space. For a blank name
        // find_last_not_of gives npos, and adding 1 wraps to 0, which leaves an empty string.
        EXPECT_EQ(listing.disk_name.substr(0, listing.disk_name.find_last_not_of(' ') + 1), "new disk");
        EXPECT_TRUE(listing.files.empty());
        // A D64 has 683 sectors, 19 of them on the directory track, which leaves 664. A D81 has
        // 3200, less 40 for its directory track, which leaves 3160.
        EXPECT_EQ(listing.blocks_free, format == NewImageFormat::D64 ? 664u : 3160u);
    }
}

TEST_F(NewImageTest, AdfImagesListInUnadf) {
    for (auto [name, ffs] : {std::pair{"ofs.adf", false}, std::pair{"ffs.ADF", true}}) {
        auto made = provider.create_image(here(), name, NewImageFormat::Adf, "  WORK  ", "", ffs);
        ASSERT_TRUE(made) << made.error().message;
        const auto bytes = testing::read_bytes(folder / name);
        ASSERT_EQ(bytes.size(), amiga_create::adf_bytes);
        // The fourth byte of the disk tells the two file systems apart.
        EXPECT_EQ(bytes[3], ffs ? 1 : 0);
        // Block 880 is the root block, and the byte at offset 432 holds the length of the name:
        // two spaces, four letters and two spaces make 8.
        EXPECT_EQ(bytes[880 * 512 + 432], 8); // the spaces stay part of the name
        auto listed = testing::run_tool({"unadf", "-l", (folder / name).string()}, folder.path());
        EXPECT_EQ(listed.exit_code, 0) << listed.output;
        EXPECT_NE(listed.output.find("  WORK  "), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find(ffs ? "FFS" : "OFS"), std::string::npos) << listed.output;
    }
}

TEST_F(NewImageTest, RefusalsComeBeforeAnythingIsWritten) {
    auto wrong = provider.create_image(here(), "disk.d81", NewImageFormat::D64, "N", "ID", false);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message, "The filename must end in '.d64'.");
    auto bare = provider.create_image(here(), "disk", NewImageFormat::Adf, "N", "", false);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "The filename must end in '.adf'.");

    std::ofstream(folder / "taken.d64") << "keep";
    // The link's target does not exist, so a check that follows links would take the name for
    // free; the name must still count as taken.
    fs::create_symlink("nowhere", folder / "dangling.adf");
    fs::create_directory(folder / "dir.d81");
    for (auto [name, format] :
         {std::pair{"taken.d64", NewImageFormat::D64}, std::pair{"dangling.adf", NewImageFormat::Adf},
          std::pair{"dir.d81", NewImageFormat::D81}}) {
        auto taken = provider.create_image(here(), name, format, "N", "ID", false);
        ASSERT_FALSE(taken) << name;
        EXPECT_EQ(taken.error().kind, ProviderErrorKind::Conflict);
        EXPECT_EQ(taken.error().message, "'" + (folder / name).string() + "' already exists; nothing was overwritten.");
    }
    EXPECT_EQ(testing::read_bytes(folder / "taken.d64"), testing::bytes_of("keep"));

    struct Case {
        std::string name;
        std::string message;
    };
    // 31 letters are one over the limit, the euro sign lies beyond Latin-1, and the tab and colon
    // are both forbidden characters.
    for (const auto& c : std::vector<Case>{
             {"   ", "The disk name must not be empty."},
             {std::string(31, 'A'), "The disk name must be at most 30 Latin-1 characters."},
             {"euro\xe2\x82\xac", "The disk name must use Latin-1 characters."},
             {"tab\there", "The disk name cannot contain /, : or control characters."},
             {"a:b", "The disk name cannot contain /, : or control characters."},
         }) {
        auto refused = provider.create_image(here(), "x.adf", NewImageFormat::Adf, c.name, "", false);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().kind, ProviderErrorKind::InvalidInput);
        EXPECT_EQ(refused.error().message, c.message);
    }
    // A name the disk cannot hold is the user's to change; a folder that cannot take the file is not.
    const auto bad_name = amiga_create::create_image(folder / "y.adf", "a:b", false);
    ASSERT_FALSE(bad_name);
    EXPECT_EQ(bad_name.error().kind, amiga_create::CreateError::Kind::InvalidInput);
    const auto no_folder = amiga_create::create_image(folder / "gone" / "y.adf", "WORK", false);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind, amiga_create::CreateError::Kind::Failed);
    EXPECT_TRUE(no_folder.error().text.starts_with("Could not create " + (folder / "gone" / "y.adf").string()))
        << no_folder.error().text;
    // Exactly 30 characters still pass. The accented letter takes two bytes in UTF-8 and becomes
    // one in Latin-1.
    EXPECT_EQ(amiga_create::volume_name_bytes(std::string(30, 'A')), std::string(30, 'A'));
    EXPECT_EQ(amiga_create::volume_name_bytes("caf\xc3\xa9"), std::string("caf\xe9"));
    // The refused attempts must leave no working files with this prefix behind.
    for (const auto& item : fs::directory_iterator(folder.path())) {
        EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-")) << item.path();
    }
}

TEST(AmigaCreate, TimesAndBlocks) {
    using namespace std::chrono;
    // Amiga days count from 1 January 1978, which is 252460800 seconds into Unix time; one day of
    // 86400 more makes this day 1.
    const auto day_one = system_clock::time_point(seconds(252547200));
    EXPECT_EQ(amiga_create::amiga_time(day_one), (amiga_create::AmigaTime{1, 0, 0}));
    const auto noonish = day_one + hours(12) + minutes(34) + seconds(56) + milliseconds(500);
    // Minutes are 12 * 60 + 34 = 754. The rest is in fiftieths of a second: 56.5 * 50 = 2825.
    EXPECT_EQ(amiga_create::amiga_time(noonish), (amiga_create::AmigaTime{1, 754, 2825}));
    // One second earlier falls on day 0, for which no time is given.
    EXPECT_FALSE(amiga_create::amiga_time(day_one - seconds(1)));

    const auto ofs = amiga_create::format_blocks("WORK", false, {1, 2, 3});
    const auto ffs = amiga_create::format_blocks("WORK", true, {1, 2, 3});
    for (std::size_t i = 0; i < ofs.size(); ++i) {
        // The two formats may differ in the file system byte and nowhere else.
        EXPECT_EQ(ofs[i] == ffs[i], i != 3) << i;
    }
    const std::size_t bitmap = 1024;
    std::uint32_t root_sum = 0;
    std::uint32_t bitmap_sum = 0;
    // A 512-byte block is 128 longs, and its checksum is chosen so that they add up to zero when
    // the sum wraps at 32 bits.
    for (std::size_t i = 0; i < 128; ++i) {
        root_sum += long_at(ofs, 512 + i * 4);
        bitmap_sum += long_at(ofs, bitmap + i * 4);
    }
    EXPECT_EQ(root_sum, 0u);
    EXPECT_EQ(bitmap_sum, 0u);
    // A set bit marks a free block. Long 0 is the checksum, and bit 0 of long 1 stands for block
    // 2, since the two boot blocks are not in the map.
    for (std::size_t i = 1; i <= 27; ++i) {
        EXPECT_EQ(long_at(ofs, bitmap + i * 4), 0xFFFFFFFFu) << i;
    }
    // Long 28 starts at block 2 + 27 * 32 = 866, so bits 14 and 15 are blocks 880 and 881, the
    // root and the bitmap, both in use.
    EXPECT_EQ(long_at(ofs, bitmap + 28 * 4), 0xFFFFFFFFu & ~(3u << 14));
    // Long 55 starts at block 1730 and the last block is 1759, so only the lower 30 bits are set.
    EXPECT_EQ(long_at(ofs, bitmap + 55 * 4), 0x3FFFFFFFu);
    EXPECT_EQ(long_at(ofs, bitmap + 56 * 4), 0u);
}

} // namespace
} // namespace file_manager
