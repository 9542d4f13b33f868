// Interchange with independent tools: images made by cc1541 and cbmconvert read here, and images
// built or changed here are listed by cc1541 and extracted by cbmconvert.
#include "test_support.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/disk.hpp>
#include <disk/cbm/file.hpp>
#include <disk/cbm/image_service.hpp>
#include <disk/cbm/mutate.hpp>
#include <gtest/gtest.h>

namespace disk::cbm {
namespace {

using testing::bytes_of;
using testing::TempFolder;

// cbmconvert picks the letter case of extracted names by format; compare without it.
std::vector<std::uint8_t> extracted_file(const std::filesystem::path& folder, const std::string& name) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // may hold. Just the file's name is lowered, so callers must pass theirs in small letters.
    auto lower = [](std::string text) {
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (lower(item.path().filename().string()) == name)
            return testing::read_bytes(item.path());
    // The failure is recorded here and the empty result lets the caller go on to its own
    // comparison.
    ADD_FAILURE() << "cbmconvert did not extract " << name;
    return {};
}

// Gives each test a fresh folder with source files of known contents, and a way to run cc1541 on
// them. The sizes are used as block counts throughout: 1000 bytes are 4 blocks and 9000 bytes are
// 36.
class Cc1541Images : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both are Debian packages (disk/packages.txt); a machine without them fails here rather than
        // skipping.
        ASSERT_TRUE(testing::tool_available("cc1541") && testing::tool_available("cbmconvert"))
            << "cc1541 and cbmconvert are missing: run scripts/setup.sh";
        small = testing::pattern_bytes(1000, 1);
        large = testing::pattern_bytes(9000, 2);
        empty = {};
        testing::write_bytes(folder / "small.bin", small);
        testing::write_bytes(folder / "large.bin", large);
        testing::write_bytes(folder / "empty.bin", empty);
        testing::write_bytes(folder / "one.bin", {0x42});
    }

    // Runs cc1541 inside the folder, so options can name the source files without a path. The
    // image name has to come last, after the options. A tool failure is recorded with its output,
    // and the path is returned all the same.
    std::filesystem::path make(const std::string& image, std::vector<std::string> extra) {
        std::vector<std::string> argv{"cc1541", "-q", "-n", "FIXTURE", "-i", "FX"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(image);
        auto result = testing::run_tool(argv, folder.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return folder / image;
    }

    TempFolder folder;
    std::vector<std::uint8_t> small, large, empty;
};

// The options before a "-w" describe the file which that "-w" adds. The five files cover a plain
// program, a locked file, one left open, one of a single byte and a DEL entry that still has data.
std::vector<std::string> mixed_files() {
    // cc1541 stores lower-case ASCII as unshifted PETSCII, which the service shows in capitals.
    return {"-f",        "hello",   "-w",   "small.bin", "-f", "locked", "-P", "-T",        "SEQ", "-w",
            "large.bin", "-f",      "open", "-O",        "-T", "USR",    "-w", "small.bin", "-f",  "tiny",
            "-w",        "one.bin", "-f",   "gone",      "-T", "DEL",    "-w", "small.bin"};
}

TEST_F(Cc1541Images, OpenListReadAndValidateEveryFormat) {
    struct Case {
        std::string image;
        std::vector<std::string> options;
        unsigned tracks;
    };
    // The "-4" option makes the 40-track form of a D64, so the same files are read from both D64
    // lengths and from a D81.
    for (const auto& c : std::vector<Case>{{"a.d64", {}, 35}, {"b.d64", {"-4"}, 40}, {"c.d81", {}, 80}}) {
        SCOPED_TRACE(c.image);
        auto options = c.options;
        auto files = mixed_files();
        options.insert(options.end(), files.begin(), files.end());
        auto path = make(c.image, options);
        auto image = open_image(path);
        ASSERT_TRUE(image) << image.error().to_string();
        EXPECT_EQ(image->name, "FIXTURE");
        // A D81 is compared as 80 with 80, so the track count really checked is that of the two
        // D64 images.
        EXPECT_EQ(image->geometry.format == Format::D81 ? 80u : image->geometry.tracks, c.tracks);
        ASSERT_EQ(image->entries.size(), 5u);
        std::vector<std::string> labels;
        for (const auto& entry : image->entries)
            labels.push_back(entry.name + " " + entry.type_label());
        // A trailing "<" marks a locked file and "*" before the type one that was never closed.
        // Both are listed like the others, and so is the DEL entry.
        EXPECT_EQ(labels, (std::vector<std::string>{"HELLO PRG", "LOCKED SEQ <", "OPEN *USR", "TINY PRG", "GONE DEL"}));
        auto read = [&](std::string_view name) { return image->reader(bytes_of(name)).value().read_all().value(); };
        EXPECT_EQ(read("HELLO"), small);
        EXPECT_EQ(read("LOCKED"), large);
        EXPECT_EQ(read("TINY"), std::vector<std::uint8_t>{0x42});
        EXPECT_EQ(image->entries[1].size, large.size());
        EXPECT_EQ(image->entries[1].block_count, 36u);

        // The image is opened a second time through the library itself, whose validation and free
        // count are then compared with what cc1541 reports.
        auto disk = open(path, false);
        ASSERT_TRUE(disk);
        auto findings = disk->validate();
        ASSERT_TRUE(findings);
        EXPECT_TRUE(findings->empty()) << (*findings)[0].to_string();
        EXPECT_EQ(disk->blocks_free().value(), testing::cc1541_listing(path).blocks_free.value());
    }
}

TEST_F(Cc1541Images, D71IsReadByTheLibrary) {
    auto files = mixed_files();
    auto path = make("d.d71", files);
    auto disk = open(path, false);
    ASSERT_TRUE(disk);
    auto entries = disk->directory();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_TRUE((*entries)[1].locked);
    EXPECT_FALSE((*entries)[2].closed);
    auto file = disk->open_file(bytes_of("LOCKED"));
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)->record(0).value(), large);
    // cc1541 reserves only 53/0 of the second side's directory track, where a 1571 reserves the
    // whole track, and leaves the second side's free counts at zero: validation names exactly the
    // sectors of track 53 and nothing else, and the free bits agree with cc1541's count.
    auto findings = disk->validate();
    ASSERT_TRUE(findings);
    // Track 53 has 19 sectors, as track 18 does, and one of them is reserved, which leaves 18
    // findings.
    EXPECT_EQ(findings->size(), 18u);
    for (const auto& finding : *findings) {
        EXPECT_EQ(finding.kind, ValidationError::SystemSectorNotAllocated) << finding.to_string();
        EXPECT_EQ(finding.location.track, 53);
    }
    // The bits are counted one by one because the stored counts of the second side are zero. Track
    // 18 is left out, as a directory track does not belong to the free blocks.
    unsigned free_bits = 0;
    for (const auto& location : disk->bam().value()->free_sectors())
        free_bits += location.track != 18;
    EXPECT_EQ(free_bits, testing::cc1541_listing(path).blocks_free.value());
    // The service offers D64 and D81 only.
    EXPECT_EQ(open_image(path).error().kind, Error::UnsupportedFormat);
}

TEST_F(Cc1541Images, D71WrittenByTheLibraryIsReadByBothTools) {
    auto path = folder / "lib.d71";
    testing::write_bytes(path, std::vector<std::uint8_t>(Geometry::d71.size(), 0));
    {
        auto disk = D71::from_image(image::Image::open_read_write(path).value()).value();
        ASSERT_TRUE(disk.write_format(Petscii::from_str("double"), Id::from_bytes(bytes_of("DS"))));
        auto file =
            disk.create_file(bytes_of("BIG"), DirectoryFileType::of(DirectoryFileType::Program), Scheme::Linear);
        ASSERT_TRUE(file);
        auto writer = (*file)->writer().value();
        auto data = testing::pattern_bytes(20000, 5);
        ASSERT_TRUE(writer->write(data));
        ASSERT_TRUE(writer->flush());
        // 20000 bytes need 79 blocks: 78 would hold 19812.
        EXPECT_EQ(disk.blocks_free().value(), 1328u - 79);
    }
    auto listing = testing::cc1541_listing(path);
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(listing.files[0].blocks, 79u);
    EXPECT_EQ(listing.blocks_free, 1328u - 79);
    // Extraction gets a folder of its own, so a file found there can only have come from
    // cbmconvert.
    auto out = folder / "out71";
    std::filesystem::create_directory(out);
    ASSERT_EQ(testing::run_tool({"cbmconvert", "-N", "-d", path.string()}, out).exit_code, 0);
    EXPECT_EQ(extracted_file(out, "big.prg"), testing::pattern_bytes(20000, 5));
}

TEST_F(Cc1541Images, DuplicateEntriesAreListedButRefusedByTheService) {
    auto path = make("dup.d64", {"-m", "-f", "twin", "-w", "small.bin", "-f", "twin", "-N", "-w", "large.bin"});
    auto disk = open(path, false);
    ASSERT_TRUE(disk);
    // The library lists both entries and opens the first one with the name, here the small file.
    // The service refuses the whole image, since a name has to pick out one entry.
    EXPECT_EQ(disk->directory().value().size(), 2u);
    EXPECT_EQ(disk->open_file(bytes_of("TWIN")).value()->record(0).value(), small);
    auto image = open_image(path);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().to_string(), "invalid disk image " + path.string() + ": duplicate directory name TWIN");
}

TEST_F(Cc1541Images, BuiltImagesAreListedByCc1541AndExtractedByCbmconvert) {
    for (auto format : {Format::D64, Format::D81}) {
        SCOPED_TRACE(label(format));
        // The extension comes without its dot, so the prefix supplies it.
        auto path = folder / (std::string("built.") + std::string(extension(format)));
        BuildSpec spec{"my disk",
                       "42",
                       {{folder / "small.bin", "first", FileType::Prg},
                        {folder / "large.bin", "second file", FileType::Seq},
                        {folder / "empty.bin", "nothing", FileType::Usr}},
                       format};
        auto summary = build_atomic(spec, path);
        ASSERT_TRUE(summary) << summary.error().to_string();
        auto listing = testing::cc1541_listing(path);
        // The listing shows the name padded to its full 16 characters, and unshifted letters in
        // small type.
        EXPECT_EQ(listing.disk_name, "my disk         ");
        ASSERT_EQ(listing.files.size(), 3u);
        EXPECT_EQ(listing.files[0].name, "first");
        EXPECT_EQ(listing.files[0].type, "prg");
        EXPECT_EQ(listing.files[0].blocks, 4u);
        EXPECT_EQ(listing.files[1].name, "second file");
        EXPECT_EQ(listing.files[1].type, "seq");
        EXPECT_EQ(listing.files[1].blocks, 36u);
        EXPECT_EQ(listing.files[2].type, "usr");
        // The empty file still takes a block.
        EXPECT_EQ(listing.files[2].blocks, 1u);
        unsigned total = format == Format::D64 ? 664 : 3160;
        // The three files take 4 + 36 + 1 = 41 blocks.
        EXPECT_EQ(listing.blocks_free, total - 41);

        auto out = folder / ("out-" + std::string(extension(format)));
        std::filesystem::create_directory(out);
        auto extracted = testing::run_tool({"cbmconvert", "-N", "-d", path.string()}, out);
        ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
        EXPECT_EQ(extracted_file(out, "first.prg"), small);
        EXPECT_EQ(extracted_file(out, "second file.seq"), large);
    }
}

TEST_F(Cc1541Images, ChangedImagesStayReadableByCc1541AndCbmconvert) {
    for (std::string image : {"change.d64", "change.d81"}) {
        SCOPED_TRACE(image);
        auto path = make(image, {"-f", "keep", "-w", "small.bin", "-f", "drop", "-w", "large.bin"});
        unsigned total = image.ends_with("d64") ? 664 : 3160;
        // The import runs while DROP still has its blocks and its slot, so the new file goes after
        // it and the listing reads "kept", then "added". The existing names are given as stored
        // bytes in capitals, the new ones as text.
        ASSERT_TRUE(mutate::apply(path, mutate::Import{folder / "large.bin", "added", FileType::Prg}));
        ASSERT_TRUE(mutate::apply(path, mutate::Delete{bytes_of("DROP")}));
        ASSERT_TRUE(mutate::apply(path, mutate::Rename{bytes_of("KEEP"), "kept"}));
        auto listing = testing::cc1541_listing(path);
        std::vector<std::string> names;
        for (const auto& file : listing.files)
            names.push_back(file.name + " " + file.type + " " + std::to_string(file.blocks));
        EXPECT_EQ(names, (std::vector<std::string>{"kept prg 4", "added prg 36"}));
        // 4 blocks of the kept file and 36 of the added one remain; the 36 of the deleted file
        // must have been freed again.
        EXPECT_EQ(listing.blocks_free, total - 40);
        auto out = folder / ("out-" + image);
        std::filesystem::create_directory(out);
        auto extracted = testing::run_tool({"cbmconvert", "-N", "-d", path.string()}, out);
        ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
        EXPECT_EQ(extracted_file(out, "kept.prg"), small);
        EXPECT_EQ(extracted_file(out, "added.prg"), large);
    }
}

// A 1581 keeps a small header in front of each BAM block; with it, both tools add files to a D81
// built here (without it cbmconvert reports the disk full).
TEST_F(Cc1541Images, ToolsAddFilesToBuiltD81) {
    auto path = folder / "grow.d81";
    BuildSpec spec{"GROW", "GR", {{folder / "small.bin", "first", FileType::Prg}}, Format::D81};
    ASSERT_TRUE(build_atomic(spec, path));
    // Both tools run in the folder and change the same image in turn, so cbmconvert also has to
    // accept what cc1541 left.
    auto by_cc1541 = testing::run_tool({"cc1541", "-q", "-f", "third", "-w", "small.bin", "grow.d81"}, folder.path());
    EXPECT_EQ(by_cc1541.exit_code, 0) << by_cc1541.output;
    auto by_cbmconvert = testing::run_tool({"cbmconvert", "-D8", "grow.d81", "-n", "large.bin"}, folder.path());
    EXPECT_EQ(by_cbmconvert.exit_code, 0) << by_cbmconvert.output;
    auto image = open_image(path);
    ASSERT_TRUE(image) << image.error().to_string();
    ASSERT_EQ(image->entries.size(), 3u);
    EXPECT_EQ(image->reader(bytes_of("THIRD")).value().read_all().value(), small);
    // The last entry is read by its stored name, so the test does not depend on how cbmconvert
    // turns "large.bin" into a disk name.
    EXPECT_EQ(image->reader(image->entries[2].raw_name).value().read_all().value(), large);
}

// A PC64 ".R00" container: signature, name, record length, then the records.
void write_r00(const std::filesystem::path& path, std::string_view name, std::uint8_t record_length,
               const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{'C', '6', '4', 'F', 'i', 'l', 'e', 0};
    // The name field is exactly 16 bytes: a longer name is cut and a shorter one is padded with
    // 0xA0. With the signature before it and two bytes after it, the records start at offset 26.
    for (std::size_t i = 0; i < 16; ++i)
        bytes.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0xA0);
    bytes.push_back(0);
    bytes.push_back(record_length);
    bytes.insert(bytes.end(), data.begin(), data.end());
    testing::write_bytes(path, bytes);
}

TEST_F(Cc1541Images, RelativeFilesFromCbmconvertReadRecordByRecord) {
    struct Case {
        std::string image;
        std::string writer;
        std::uint8_t record_length;
        std::size_t records;
    };
    // The lengths meet the 254-byte blocks in different ways: two records of 127 fill a block
    // exactly, while records of 10 or 64 run across block ends. 127 times 300 is 38100 bytes in
    // 150 blocks, more than the 120 that one side sector can list.
    for (const auto& c :
         std::vector<Case>{{"rel.d64", "-D4", 10, 50}, {"long.d64", "-D4", 127, 300}, {"rel.d71", "-D7", 64, 40}}) {
        SCOPED_TRACE(c.image);
        // The record length also seeds the pattern, so the data differ from case to case.
        auto data = testing::pattern_bytes(c.record_length * c.records, c.record_length);
        write_r00(folder / "records.r00", "RECORDS", c.record_length, data);
        auto made = testing::run_tool({"cbmconvert", c.writer, c.image, "-p", "records.r00"}, folder.path());
        ASSERT_EQ(made.exit_code, 0) << made.output;
        auto disk = open(folder / c.image, false);
        ASSERT_TRUE(disk);
        auto file = disk->open_file(bytes_of("RECORDS"));
        ASSERT_TRUE(file) << file.error().text;
        ASSERT_EQ(file->scheme(), Scheme::Relative);
        ASSERT_EQ((*file)->record_count(), c.records);
        for (std::size_t k = 0; k < c.records; ++k) {
            auto record = (*file)->record(k);
            ASSERT_TRUE(record) << k;
            // Record k starts at k times the record length in the source data; record 3 of the
            // first case is bytes 30 to 39.
            ASSERT_TRUE(std::equal(record->begin(), record->end(),
                                   data.begin() + static_cast<std::ptrdiff_t>(k * c.record_length)))
                << "record " << k;
        }
        // Records count from 0, so the count itself is the first index out of range.
        EXPECT_EQ((*file)->record(c.records).error().disk, DiskError::InvalidRecordIndex);
        EXPECT_EQ((*file)->reader().error().disk, DiskError::NonLinearFile);
        auto findings = disk->validate();
        ASSERT_TRUE(findings);
        for (const auto& finding : *findings) // see D71IsReadByTheLibrary for cbmconvert's track 53 too
            EXPECT_EQ(finding.kind, ValidationError::SystemSectorNotAllocated) << finding.to_string();
        // The service takes no D71, so its part is checked on the D64 cases.
        if (c.image.ends_with(".d64")) {
            auto image = open_image(folder / c.image);
            ASSERT_TRUE(image) << image.error().to_string();
            // The service gives no size for a relative file and refuses to stream it, though the
            // library reads its records.
            EXPECT_FALSE(image->entries[0].size);
            EXPECT_EQ(image->reader(bytes_of("RECORDS")).error().to_string(),
                      "cannot stream REL disk file \"RECORDS\"");
        }
        std::filesystem::remove(folder / c.image);
    }
}

} // namespace
} // namespace disk::cbm
