// The engine's layers on small hand-made images: addressing, BAM searches, entries, chains,
// directory growth, validation findings and PETSCII text.
#include "test_support.hpp"

#include <disk/cbm/bam.hpp>
#include <disk/cbm/chain.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/names.hpp>
#include <disk/cbm/petscii.hpp>
#include <gtest/gtest.h>

namespace disk::cbm {
namespace {

using testing::TempFolder;

// Writes a zeroed image file of the geometry's size, opens it for writing and formats it as "TEST"
// with ID "01". The file stays in the caller's folder, which has to outlive the disk. The format
// is passed apart from the geometry, so an image may have more tracks than its format manages.
Disk formatted(const std::filesystem::path& path, const Geometry& geometry, const DiskFormat& format) {
    testing::write_bytes(path, std::vector<std::uint8_t>(geometry.size(), 0));
    auto disk = Disk::from_image(format, image::Image::open_read_write(path).value()).value();
    EXPECT_TRUE(disk.write_format(Petscii::from_str("TEST"), Id::from_bytes(std::vector<std::uint8_t>{'0', '1'})));
    return disk;
}

// Copies the characters unchanged, with no trimming, case change or length check. Capital ASCII
// letters have the same codes as unshifted PETSCII, so callers write names in capitals.
std::vector<std::uint8_t> name(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Engine, AddressingIsCheckedAgainstTheGeometry) {
    TempFolder folder;
    auto disk = formatted(folder / "a.d64", Geometry::d64_35, DiskFormat::d64);
    auto device = disk.blocks();
    // Tracks count from 1 and sectors from 0. Track 18 has sectors 0 to 18 and track 35 has 0 to
    // 16, so (18,19) is one too far while (35,16) is the last valid block.
    EXPECT_EQ(device->sector(0, 0).error().disk, DiskError::InvalidLocation);
    EXPECT_EQ(device->sector(36, 0).error().disk, DiskError::InvalidLocation);
    EXPECT_EQ(device->sector(18, 19).error().disk, DiskError::InvalidLocation);
    EXPECT_EQ(device->sector(200, 64).error().disk, DiskError::InvalidLocation);
    EXPECT_TRUE(device->sector(35, 16));
    // A crafted location never reaches the block map.
    auto bam = disk.bam().value();
    EXPECT_EQ(bam->allocate(200, 0).error().disk, DiskError::InvalidLocation);
    EXPECT_EQ(bam->free(17, 64).error().disk, DiskError::InvalidLocation);
    EXPECT_EQ(bam->next_free_block(block::Location{200, 3}).error().disk, DiskError::InvalidLocation);
    // A sector write needs all 256 bytes; 255 are refused instead of being padded.
    EXPECT_EQ(disk.write_sector(1, 0, std::vector<std::uint8_t>(255)).error().disk, DiskError::WriteUnderrun);
}

TEST(Engine, FormattingWritesTheHeaderAndBamOfEachFormat) {
    TempFolder folder;
    struct Case {
        const char* file;
        const Geometry* geometry;
        const DiskFormat* format;
        unsigned free;
        block::Location header;
    };
    // The D64 case has 40 tracks in its geometry but uses the 35-track format, so its free count
    // is still 683 - 19 = 664. A D71 has twice that, 1328, and a D81 has 79 tracks of 40 blocks
    // outside its directory track, 3160.
    for (const auto& c : {Case{"a.d64", &Geometry::d64_40, &DiskFormat::d64, 664, {18, 0}},
                          Case{"b.d71", &Geometry::d71, &DiskFormat::d71, 1328, {18, 0}},
                          Case{"c.d81", &Geometry::d81, &DiskFormat::d81, 3160, {40, 0}}}) {
        SCOPED_TRACE(c.file);
        auto disk = formatted(folder / c.file, *c.geometry, *c.format);
        EXPECT_EQ(disk.blocks_free().value(), c.free);
        EXPECT_TRUE(disk.validate().value().empty());
        auto header = disk.read_sector(c.header.track, c.header.sector).value();
        // The first two bytes of the header block link to the first directory block.
        EXPECT_EQ(header[0], c.format->directory_track);
        EXPECT_EQ(header[1], c.format->first_directory_sector);
        // The image is read again from its file, so the name must have reached the disk file and
        // not just the object that formatted it.
        auto reopened = open(folder / c.file, false).value();
        EXPECT_EQ(display_petscii(*reopened.name()), "TEST");
    }
    auto d64 = open(folder / "a.d64", false).value().read_sector(18, 0).value();
    // Byte 2 is the DOS version "A" and 0xA5 starts the DOS type "2A". The name field begins at
    // 0x90, so "TEST" ends at 0x93 and 0x94 is its first padding byte.
    EXPECT_EQ(d64[2], 0x41);
    EXPECT_EQ(d64[0xA5], '2');
    EXPECT_EQ(d64[0x94], 0xA0);
    // The 0x80 in byte 3 marks a D71 as double-sided; without it the disk counts as unformatted.
    EXPECT_EQ(open(folder / "b.d71", false).value().read_sector(18, 0).value()[3], 0x80);
}

TEST(Engine, FreeBlockSearchFollowsTheDriveOrder) {
    TempFolder folder;
    auto disk = formatted(folder / "a.d64", Geometry::d64_35, DiskFormat::d64);
    auto bam = disk.bam().value();
    // With no previous block the search starts beside the directory track, at (17,0). After a
    // previous block it steps 3 sectors on the directory track and 10 elsewhere: (18,1) leads to
    // (18,4) and (17,0) to (17,10).
    EXPECT_EQ(bam->next_free_block(std::nullopt).value(), (block::Location{17, 0}));
    EXPECT_EQ(bam->next_free_block(block::Location{18, 1}).value(), (block::Location{18, 4}));
    EXPECT_EQ(bam->next_free_block(block::Location{17, 0}).value(), (block::Location{17, 10}));
    // Uses up track 17, sectors 0 to 20, so the next searches must move to another track.
    for (std::uint8_t s = 0; s < 21; ++s)
        ASSERT_TRUE(bam->allocate(17, s));
    // The step carries over to the next track outward: 20 + 10 = 30 passes the 21 sectors, 30 - 21
    // leaves 9, and one less gives sector 8. With no previous block the search turns to the other
    // side of the directory track instead, at (19,0).
    EXPECT_EQ(bam->next_free_block(block::Location{17, 20}).value(), (block::Location{16, 8}));
    EXPECT_EQ(bam->next_free_block(std::nullopt).value(), (block::Location{19, 0}));
    // The entries are indexed from zero, so 16 is track 17. Its bitmap has no free bit left after
    // the loop above.
    bam->entries()[16].free_count = 5; // a count the bitmap does not back
    for (std::uint8_t t = 1; t <= 35; ++t)
        if (t != 17)
            bam->entries()[t - 1] = {0, 0};
    // With the other tracks emptied, a search with no previous block ends as a full disk, while
    // one that begins on track 17 meets the false count and reports a damaged BAM.
    EXPECT_EQ(bam->next_free_block(std::nullopt).error().disk, DiskError::DiskFull);
    EXPECT_EQ(bam->next_free_block(block::Location{17, 3}).error().disk, DiskError::InvalidBAM);
}

TEST(Engine, DirectoryEntriesRoundTrip) {
    // Filling the slot with 0xA0 leaves the name field padded after the bytes set below.
    std::vector<std::uint8_t> slot(32, 0xA0);
    slot[0] = 0x12;
    slot[1] = 0x04;
    // 0xC2 combines the closed bit 0x80, the locked bit 0x40 and type 2, a program.
    slot[2] = 0xC2;
    slot[3] = 17;
    slot[4] = 3;
    slot[5] = 0x41;
    // A padding byte inside the name has to survive: just the run of 0xA0 at the end is cut, which
    // leaves 41 A0 42.
    slot[6] = 0xA0;
    slot[7] = 0x42;
    // These bytes hold their own offsets, so one that is lost or moved between parse and to_bytes
    // shows in the comparison.
    for (int i = 0x15; i < 0x1E; ++i)
        slot[i] = static_cast<std::uint8_t>(i);
    // A non-zero structure or type byte would make this a GEOS entry, so both are cleared to get
    // the linear scheme.
    slot[0x17] = 0;
    slot[0x18] = 0;
    // The block count is stored low byte first: 34 12 reads as 0x1234.
    slot[0x1E] = 0x34;
    slot[0x1F] = 0x12;
    auto entry = DirectoryEntry::parse(slot, std::nullopt);
    EXPECT_EQ(entry.file_type.kind, DirectoryFileType::Program);
    EXPECT_TRUE(entry.locked && entry.closed);
    EXPECT_EQ(entry.name, (std::vector<std::uint8_t>{0x41, 0xA0, 0x42}));
    EXPECT_EQ(entry.block_count, 0x1234);
    EXPECT_EQ(entry.scheme, Scheme::Linear);
    // The 0x55 filler shows which bytes to_bytes writes. The first two belong to the directory
    // block's own link, so writing them from an entry could break the directory chain.
    std::vector<std::uint8_t> written(32, 0x55);
    entry.to_bytes(written);
    EXPECT_EQ(written[0], 0x55); // the block link is never touched
    EXPECT_TRUE(std::equal(written.begin() + 2, written.end(), slot.begin() + 2));
    slot[2] = 0x87;
    // Type 7 has no meaning here, but its code is kept so that it can be written back.
    EXPECT_EQ(DirectoryEntry::parse(slot, std::nullopt).file_type.code, 7);
    slot[2] = 0x81;
    slot[0x17] = 1;
    EXPECT_EQ(DirectoryEntry::parse(slot, std::nullopt).scheme, Scheme::GEOSVLIR);
    // The entry was parsed without a location, so asking for its position is an error and not a
    // made-up place.
    EXPECT_EQ(entry.position().error().disk, DiskError::Unpositioned);
}

// Follows one file from creation through two flushes to removal. Its chain then serves to build a
// loop.
TEST(Engine, ChainsGrowBlockByBlock) {
    TempFolder folder;
    auto disk = formatted(folder / "a.d64", Geometry::d64_35, DiskFormat::d64);
    auto file =
        disk.create_file(name("DATA"), DirectoryFileType::of(DirectoryFileType::Sequential), Scheme::Linear).value();
    EXPECT_EQ(file->record(0).value().size(), 0u);
    auto first = file->entry().first_block;
    {
        auto writer = file->writer().value();
        // 254 bytes fill one block exactly. Byte 1 of a last block is the index of its last used
        // byte, 254 + 1 = 0xFF, and no second block is taken until more data comes.
        ASSERT_TRUE(writer->write(testing::pattern_bytes(254, 1)));
        ASSERT_TRUE(writer->flush());
        EXPECT_EQ(disk.read_sector(first.track, first.sector).value()[1], 0xFF);
        EXPECT_EQ(disk.find_directory_entry(name("DATA")).value().block_count, 1);
        // The writer goes on after a flush. The total of 1000 bytes is three full blocks and 238
        // bytes, so the fourth block ends at index 239, which is 0xEF.
        ASSERT_TRUE(writer->write(testing::pattern_bytes(746, 2)));
        ASSERT_TRUE(writer->flush());
    }
    auto reopened = disk.open_file(name("DATA")).value();
    EXPECT_EQ(reopened->entry().block_count, 4);
    EXPECT_EQ(reopened->record(0).value().size(), 1000u);
    auto chain = chain_locations(disk.blocks(), first).value();
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(disk.read_sector(chain[3].track, chain[3].sector).value()[1], 0xEF);
    // The name alone decides: the existing file is sequential and the new one would be a program,
    // yet it is refused.
    EXPECT_EQ(
        disk.create_file(name("DATA"), DirectoryFileType::of(DirectoryFileType::Program), Scheme::Linear).error().disk,
        DiskError::FileExists);
    EXPECT_EQ(
        disk.create_file(name("SEVENTEEN LETTERS"), DirectoryFileType::of(DirectoryFileType::Program), Scheme::Linear)
            .error()
            .disk,
        DiskError::FilenameTooLong);
    ASSERT_TRUE(reopened->remove());
    EXPECT_EQ(disk.blocks_free().value(), 664u);
    EXPECT_TRUE(disk.directory().value().empty());
    // A block that links to itself is read once, then the loop is reported.
    auto block = disk.read_sector(chain[0].track, chain[0].sector).value();
    block[0] = chain[0].track;
    block[1] = chain[0].sector;
    ASSERT_TRUE(disk.write_sector(chain[0].track, chain[0].sector, block));
    ChainIterator it(disk.blocks(), chain[0]);
    EXPECT_TRUE(it.next().value());
    // The iterator returns the loop as one last item holding an error and then ends, so a caller
    // that reads until the end does not run forever.
    EXPECT_EQ(it.next().value().error().disk, DiskError::ChainLoop);
    EXPECT_FALSE(it.next());
}

TEST(Engine, DirectoryGrowsOnItsOwnTrack) {
    TempFolder folder;
    auto disk = formatted(folder / "a.d64", Geometry::d64_35, DiskFormat::d64);
    // Eight entries fill the block at (18,1), so the ninth file, F8, needs another. The directory
    // step of 3 puts it at (18,4), and F8 takes the slot at offset 0 there.
    for (int i = 0; i < 9; ++i) {
        auto created = disk.create_file(name("F" + std::to_string(i)),
                                        DirectoryFileType::of(DirectoryFileType::Program), Scheme::Linear);
        ASSERT_TRUE(created);
        ASSERT_TRUE(created->ops().writer().value()->flush());
    }
    EXPECT_EQ(disk.read_sector(18, 1).value()[0], 18);
    EXPECT_EQ(disk.read_sector(18, 1).value()[1], 4);
    auto ninth = disk.find_directory_entry(name("F8")).value();
    EXPECT_EQ(ninth.slot->to_string(), "(18,4@0x00)");
    EXPECT_TRUE(disk.validate().value().empty());
    ASSERT_TRUE(disk.rename(name("F8"), name("LAST")));
    // The check for an existing name does not leave out the file being renamed, so renaming a file
    // to its own name is refused.
    EXPECT_EQ(disk.rename(name("LAST"), name("LAST")).error().disk, DiskError::FileExists);
}

TEST(Engine, ValidationNamesEachDisagreement) {
    TempFolder folder;
    auto disk = formatted(folder / "a.d64", Geometry::d64_35, DiskFormat::d64);
    auto file =
        disk.create_file(name("PROG"), DirectoryFileType::of(DirectoryFileType::Program), Scheme::Linear).value();
    ASSERT_TRUE(file->writer().value()->flush());
    auto bam = disk.bam().value();
    // Makes three separate errors: (17,5) is marked used but belongs to nothing, (17,0) is the
    // first block of PROG but marked free, and the header block (18,0) is marked free. No flush
    // follows, so validation must see the changes made through this BAM object.
    ASSERT_TRUE(bam->allocate(17, 5));
    ASSERT_TRUE(bam->free(17, 0));
    ASSERT_TRUE(bam->free(18, 0));
    std::vector<std::string> texts;
    auto findings = disk.validate().value();
    for (const auto& finding : findings)
        texts.push_back(finding.to_string());
    // Findings are grouped by kind, not listed in the order the damage was done, and file names
    // are shown in small letters.
    EXPECT_EQ(texts, (std::vector<std::string>{"System sector not allocated: (18,0)", "Sector misallocated: (17,5)",
                                               "Sector (17,0) misoccupied by file: \"prog\""}));
}

TEST(Engine, OpeningChoosesTheFormatByNameThenByLength) {
    TempFolder folder;
    // 174848 is 683 blocks of 256 bytes, a 35-track D64, and 349696 is twice that, a D71. 175531
    // adds 683 bytes, one error code per block. The suffix "D64" is matched whatever its case, and
    // "img" says nothing, so the length decides.
    testing::write_bytes(folder / "game.D64", std::vector<std::uint8_t>(174848, 0));
    testing::write_bytes(folder / "disk.img", std::vector<std::uint8_t>(349696, 0));
    testing::write_bytes(folder / "odd", std::vector<std::uint8_t>(12345, 0));
    testing::write_bytes(folder / "errors.d64", std::vector<std::uint8_t>(175531, 1));
    auto game = open(folder / "game.D64", false);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->blocks()->geometry().track_count, 35);
    EXPECT_EQ(game->blocks_free().value(), 0u); // all zero: formatted-looking, nothing free
    EXPECT_EQ(game->header_mut().error().disk, DiskError::ReadOnly);
    EXPECT_EQ(open(folder / "disk.img", false).value().native_disk_format().last_track, 70);
    EXPECT_EQ(open(folder / "odd", false).error().disk, DiskError::InvalidLayout);
    // A missing file is an error of the file system, so it has a kind but no disk error code.
    EXPECT_EQ(open(folder / "missing.d64", false).error().kind, ErrorKind::NotFound);
    EXPECT_FALSE(open(folder / "missing.d64", false).error().disk);
    auto errors = open(folder / "errors.d64", false).value();
    EXPECT_EQ(errors.blocks()->error_table()->size(), 683u);
    EXPECT_FALSE(game->blocks()->error_table());
    // An all-zero D71 lacks the header's 0x80 marker and counts as unformatted.
    EXPECT_EQ(open(folder / "disk.img", false).value().bam().error().disk, DiskError::Unformatted);
}

TEST(Engine, DumpShowsEveryBlockAndTheErrorTable) {
    TempFolder folder;
    // Each byte is 1, in the blocks as well as in the error table, so the expected dump is known
    // without reading the image.
    testing::write_bytes(folder / "e.d64", std::vector<std::uint8_t>(175531, 1));
    auto dump = open(folder / "e.d64", false).value().dump().value();
    EXPECT_TRUE(dump.starts_with("\ntrack 01 sector 00\n0000: 01 01 ")) << dump.substr(0, 40);
    EXPECT_NE(dump.find("\ntrack 35 sector 16\n"), std::string::npos);
    EXPECT_NE(dump.find("\nError table:\ntrack 01: 01 01 "), std::string::npos);
    std::string last_track = "track 35: ";
    // Track 35 has 17 sectors and so 17 codes. Its row must end the dump, which shows that nothing
    // follows the table.
    for (int i = 0; i < 17; ++i)
        last_track += "01 ";
    EXPECT_TRUE(dump.ends_with(last_track + "\n"));
}

TEST(Engine, PetsciiText) {
    // Small letters become the unshifted codes from 0x41 and capitals the shifted ones from 0x61,
    // so "H" is 0x68 and "e" is 0x45. Reading also accepts the second range of capitals, where
    // 0xC1 is "A".
    EXPECT_EQ(Petscii::from_str("Hello").bytes(), (std::vector<std::uint8_t>{0x68, 0x45, 0x4C, 0x4C, 0x4F}));
    EXPECT_EQ(Petscii::from_bytes(std::vector<std::uint8_t>{0xC1, 0x41}).to_string(), "Aa");
    EXPECT_EQ(Petscii::from_str("a_b").bytes(), (std::vector<std::uint8_t>{0x41, 0x7F, 0x42}));
    EXPECT_EQ(Petscii::from_bytes(std::vector<std::uint8_t>{0x41, 0x22, 0x42}).quoted(), "\"a\\\"b\"");
    EXPECT_EQ(Petscii::from_bytes(std::vector<std::uint8_t>{0x5C, 0x5E, 0x5F}).to_string(), "£↑←");
    // A sprite is 21 rows of 3 bytes, 24 pixels wide. One character shows two by two pixels, so a
    // line has 12. Bit 0x80 of byte 0 is the top left pixel and bit 0x01 of byte 2 the top right
    // one, with ten blanks between.
    std::vector<std::uint8_t> sprite(63, 0);
    sprite[0] = 0x80;
    sprite[2] = 0x01;
    EXPECT_TRUE(Sprite{sprite}.to_unicode().starts_with("▘          ▝\n"));
    std::vector<std::uint8_t> letters;
    // Twenty bytes make one full row of 16 and a row of four, whose missing columns are padded so
    // that the text column stays aligned.
    for (std::uint8_t c = 0x41; c <= 0x54; ++c)
        letters.push_back(c);
    EXPECT_EQ(hex(letters), "0000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                            "0010: 51 52 53 54                                     QRST");
    // A slash would split the host path, so it is escaped. ".." names the parent folder, and there
    // the raw name bytes are used instead, all of them escaped.
    EXPECT_EQ(host_name("A/B", name("A/B")), "A%2FB");
    EXPECT_EQ(host_name("..", name("AB")), "%41%42");
    EXPECT_EQ(escaped_bytes(std::vector<std::uint8_t>{'A', ' ', '\\', 0xA0}), "A\\x20\\x5C\\xA0");
    EXPECT_FALSE(portable_petscii("na~me"));
}

} // namespace
} // namespace disk::cbm
