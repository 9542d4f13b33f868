// GEOS disks: the border block's entries, VLIR and sequential files, info blocks and their text.
#include "test_support.hpp"

#include <cstring>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/geos.hpp>
#include <gtest/gtest.h>

namespace disk::cbm {
namespace {

using testing::TempFolder;

// Builds a small GEOS disk by hand before each test: a VLIR file and a sequential file whose
// entries sit in the border block alone. The blocks are written directly, so SetUp has to keep the
// header, links, entries and BAM consistent itself.
class GeosDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        auto path = folder / "geos.d64";
        testing::write_bytes(path, std::vector<std::uint8_t>(Geometry::d64_35.size(), 0));
        disk.emplace(D64::from_image(image::Image::open_read_write(path).value()).value());
        ASSERT_TRUE(disk->write_format(Petscii::from_str("GEOS"), Id::from_bytes(std::vector<std::uint8_t>{'G', 'S'})));
        auto header = disk->read_sector(18, 0).value();
        // The header gives the border block's location, (19,0), in bytes 0xAB and 0xAC, followed
        // by the 16-character signature that marks a GEOS disk.
        header[0xAB] = 19;
        header[0xAC] = 0;
        std::memcpy(header.data() + 0xAD, "GEOS format V1.0", 16);
        put(18, 0, header);
        // The header was changed by a plain sector write after formatting, so the disk is
        // initialized again to take up the GEOS fields.
        disk->initialize();

        Block index{};
        // Each pair stands for one record. 00 FF is an empty record, a track and sector start a
        // record's chain, and 00 00 ends the list. The tests count from the pair at offset 0, so
        // records 0 and 2 are empty, 1 is at (17,1) and 3 at (17,2).
        std::uint8_t pairs[] = {0x00, 0xFF, 17, 1, 0x00, 0xFF, 17, 2, 0x00, 0x00};
        std::memcpy(index.data(), pairs, sizeof pairs);
        put(17, 0, index);
        put(17, 1, chain_end({'a', 'b', 'c', 'd'}));
        put(17, 2, chain_end({'x', 'y'}));
        Block info{};
        info[0] = 0x00;
        info[1] = 0xFF;
        // The icon is 63 bytes with all pixels set, so the details print it as solid blocks.
        std::fill_n(info.begin() + 0x05, 63, 0xFF);
        info[0x44] = 0x83;
        info[0x45] = 6;
        info[0x46] = 1;
        // Structure 1 is VLIR and type 6 above it an application, matching the directory entry.
        // The load address follows low byte first, 01 04 for 0x0401; the end and start addresses
        // stay zero.
        info[0x47] = 0x01;
        info[0x48] = 0x04;
        std::memcpy(info.data() + 0x4D, "Tamlore App V1.0\0\0\0\0", 20);
        // The carriage return and the byte 0xC1 are there to show that the author's text is
        // escaped when printed. The zeros already in the block end it.
        std::memcpy(info.data() + 0x61, "Ann\rX\xC1", 6);
        put(17, 3, info);
        put(17, 4, chain_end({'s', 'e', 'q'}));

        Block border{};
        // Track 0 with 0xFF ends the border block's chain. The slots are written afterwards and
        // leave these two bytes alone.
        border[1] = 0xFF;
        write_slot(border, 0, 0x83, {17, 0}, "VLIR APP", {17, 3}, 1, 6);
        // This entry has no info block and structure 0. Its non-zero GEOS type is what sets it
        // apart from an ordinary file.
        write_slot(border, 32, 0x82, {17, 4}, "SEQ DOC", {0, 0}, 0, 7);
        put(19, 0, border);
        auto bam = disk->bam().value();
        // Sector writes do not mark blocks as used, so the six blocks are allocated here.
        // Otherwise validation would report them as occupied but free.
        for (std::uint8_t s = 0; s <= 4; ++s)
            ASSERT_TRUE(bam->allocate(17, s));
        ASSERT_TRUE(bam->allocate(19, 0));
        ASSERT_TRUE(bam->flush());
    }

    void put(std::uint8_t track, std::uint8_t sector, const Block& block) {
        ASSERT_TRUE(disk->write_sector(track, sector, block));
    }

    // Makes the last block of a chain: link track 0, then the index of the last used byte, then
    // the data from offset 2. Four bytes give 4 + 1 = 5. The data must not exceed 254 bytes.
    static Block chain_end(std::vector<std::uint8_t> data) {
        Block block{};
        block[1] = static_cast<std::uint8_t>(data.size() + 1);
        std::copy(data.begin(), data.end(), block.begin() + 2);
        return block;
    }

    // Fills the 32-byte slot that starts at the given offset, leaving its first two bytes
    // untouched because in the first slot they are the block's link. The name may have at most 16
    // bytes; the rest of its field keeps the 0xA0 padding.
    static void write_slot(Block& block, std::size_t at, std::uint8_t type, block::Location first,
                           std::string_view name, block::Location info, std::uint8_t structure,
                           std::uint8_t geos_type) {
        block[at + 2] = type;
        block[at + 3] = first.track;
        block[at + 4] = first.sector;
        std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at + 5), 16, 0xA0);
        std::copy(name.begin(), name.end(), block.begin() + static_cast<std::ptrdiff_t>(at + 5));
        block[at + 0x15] = info.track;
        block[at + 0x16] = info.sector;
        block[at + 0x17] = structure;
        block[at + 0x18] = geos_type;
        block[at + 0x1E] = 1;
    }

    static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

    TempFolder folder;
    // Empty until SetUp has made the image file. It is declared after the folder, so the disk is
    // destroyed first, while its file still exists.
    std::optional<Disk> disk;
};

TEST_F(GeosDisk, BorderEntriesAreListedAndFound) {
    auto entries = disk->directory().value();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].in_border);
    EXPECT_EQ(entries[0].scheme, Scheme::GEOSVLIR);
    EXPECT_EQ(entries[1].scheme, Scheme::GEOSSequential);
    EXPECT_TRUE(disk->find_directory_entry(bytes("SEQ DOC")));
    auto findings = disk->validate().value();
    // The streamed text is evaluated on failure alone, so findings[0] is not touched when the list
    // is empty.
    EXPECT_TRUE(findings.empty()) << findings[0].to_string();
}

TEST_F(GeosDisk, VlirRecordsFollowTheIndexBlock) {
    auto file = disk->open_file(bytes("VLIR APP")).value();
    ASSERT_EQ(file.scheme(), Scheme::GEOSVLIR);
    EXPECT_EQ(file->record_count(), 4u);
    EXPECT_TRUE(file->record(0).value().empty());
    EXPECT_EQ(file->record(1).value(), bytes("abcd"));
    EXPECT_TRUE(file->record(2).value().empty());
    EXPECT_EQ(file->record(3).value(), bytes("xy"));
    EXPECT_EQ(file->record(4).error().disk, DiskError::InvalidRecordIndex);
    // A VLIR file has no single stream of bytes, so the linear reader and writer are refused and
    // its contents are reached by record.
    EXPECT_EQ(file->reader().error().disk, DiskError::NonLinearFile);
    EXPECT_EQ(file->writer().error().disk, DiskError::NonLinearFile);
    // The file's sectors are its index block, the two record chains and the info block.
    EXPECT_EQ(block::Location::format_locations(file->occupied_sectors().value()), "(17,0) (17,1) (17,2) (17,3)");
    std::string details;
    ASSERT_TRUE(file->details(details, false));
    EXPECT_TRUE(details.starts_with("VLIR records: 4\n")) << details;
    EXPECT_NE(details.find("Type: Application (VLIR)"), std::string::npos) << details;
    EXPECT_NE(details.find("Program addresses: load=0x0401 end=0x0000 start=0x0000"), std::string::npos);
    EXPECT_NE(details.find("Class: Tamlore App V1.0\n"), std::string::npos);
    EXPECT_NE(details.find("Author: Ann\\rX\\xc1\n"), std::string::npos);
    // The 24-pixel icon is 12 characters wide, and the text is printed beside it on the same
    // lines.
    EXPECT_NE(details.find("████████████ Type:"), std::string::npos);
    ASSERT_TRUE(file->remove());
    // SetUp allocated six blocks. Removal frees the four that belong to this file.
    EXPECT_EQ(disk->blocks_free().value(), 664u - 2); // the border block and the other file stay
}

TEST_F(GeosDisk, SequentialFilesReadAsOneChain) {
    auto file = disk->open_file(bytes("SEQ DOC")).value();
    EXPECT_EQ(file->record(0).value(), bytes("seq"));
    // The record number has no effect on a sequential file: 7 gives the same whole chain as 0.
    EXPECT_EQ(file->record(7).value(), bytes("seq"));
    EXPECT_EQ(file->reader().value()->read_all().value(), bytes("seq"));
    EXPECT_EQ(file->writer().error().disk, DiskError::ReadOnly);
    std::string dump;
    ASSERT_TRUE(file->dump(dump));
    // The row has 3 of 16 bytes, so 13 columns of three characters are left blank before the text.
    EXPECT_EQ(dump, "Filename: \"seq doc\"\nRecord: 0\n0000: 73 65 71 " + std::string(13 * 3, ' ') + "seq\n");
}

TEST(GeosCodes, DisplayTexts) {
    // Codes without a known name are shown in hexadecimal instead of failing.
    EXPECT_EQ(GEOSFileType{0x22}.to_string(), "Unknown(0x22)");
    EXPECT_EQ(GEOSFileStructure{0x05}.to_string(), "Unknown(0x05)");
    EXPECT_EQ(GEOSFileType{14}.to_string(), "Auto-Execute File");
}

} // namespace
} // namespace disk::cbm
