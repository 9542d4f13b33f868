/*
 * Checks how Amiga disk images are read by building them with a Python script, opening them
 * through a ProviderRouter and comparing the outcome with what the unadf tool extracts or reports.
 * The fixture's helpers form the usual path: make writes an image into a temporary folder, open
 * turns it into a Location, list gives its entries and find picks one by name. Damage is tested by
 * patching bytes at fixed offsets, mending the block checksum in the floppy images, and expecting
 * an exact error sentence. The patched bytes must be written back before the call that is meant to
 * meet the damage.
 */
#include <file_manager/amiga_image/amiga_disk.hpp>
#include <file_manager/amiga_image/amiga_image_provider.hpp>
#include <file_manager/sources/router.hpp>

#include "test_support.hpp"

#include "reading.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <regex>

namespace file_manager {
namespace {

using test_support::read_all;
using test_support::slurp;

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

class AmigaImageTest : public ::testing::Test {
  protected:
    // The image path goes in at index 3, right after the first element of `args`, so `args` must
    // not be empty: {"adf", "ffs"} runs make_adf.py with adf, the path, then ffs. With a single
    // argument, index 3 is the end and the path comes last.
    fs::path make(const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> argv{"/usr/bin/python3", std::string(TAMLORE_TEST_DATA_DIR) + "/make_adf.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.begin() + 3, (folder / name).string());
        auto made = testing::run_tool(argv, folder.path());
        EXPECT_EQ(made.exit_code, 0) << made.output;
        return folder / name;
    }
    // A failure is recorded without stopping the test, and an empty Location is returned, so later
    // checks may fail as a consequence of the first one.
    Location open(const fs::path& image) {
        auto location = router.open_location(EntryId{local_location_id(folder.path()), image.native()});
        EXPECT_TRUE(location) << (location ? "" : location.error().message);
        return location ? *location : Location{};
    }
    std::vector<Entry> list(const LocationId& id) {
        auto listing = router.list(id);
        EXPECT_TRUE(listing) << (listing ? "" : listing.error().message);
        return listing ? *listing : std::vector<Entry>{};
    }
    // The result points into `entries`, so the vector must outlive it and a temporary must not be
    // passed if the pointer is kept. A missing name records a failure and gives null, which
    // callers check before they dereference it unless the name is sure to be there.
    const Entry* find(const std::vector<Entry>& entries, std::string_view name) {
        for (const auto& e : entries) {
            if (e.name == name) {
                return &e;
            }
        }
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }

    testing::TempFolder folder;
    ProviderRouter router;
};

TEST_F(AmigaImageTest, FilesReadEqualToUnadfExtraction) {
    for (const std::string fs_kind : {"ofs", "ffs"}) {
        const fs::path image = make({"adf", fs_kind}, fs_kind + ".adf");
        const fs::path out = folder / ("out-" + fs_kind);
        fs::create_directory(out);
        auto extracted = testing::run_tool({"unadf", image.string(), "-d", out.string()}, folder.path());
        ASSERT_EQ(extracted.exit_code, 0) << extracted.output;

        const Location root = open(image);
        EXPECT_EQ(root.name, "Games");
        EXPECT_EQ(root.kind, LocationKind::DiskImage);
        EXPECT_EQ(root.display_path, image.string() + " \u2014 Games: (" + (fs_kind == "ffs" ? "FFS" : "OFS") + ")");
        // The literal is split because a hex escape takes in every hex digit after it: written as
        // one piece, the D would be read as part of the escape.
        EXPECT_TRUE(root.id.opaque.ends_with("\x1f"
                                             "D"));
        const auto entries = list(root.id);
        for (const char* name : {"small.txt", "big.bin", "chain1", "chain2", "chain3", "empty"}) {
            const Entry* entry = find(entries, name);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->type_label, "Amiga file");
            auto reader = router.open_read(entry->id);
            ASSERT_TRUE(reader) << reader.error().message;
            EXPECT_EQ(read_all(**reader), slurp(out / name)) << fs_kind << " " << name;
            EXPECT_EQ(entry->size, fs::file_size(out / name));
        }
        // A hard link shows as a plain file with the size and bytes of the file it leads to, while
        // the soft link below is a Symlink without a size and cannot be read.
        const Entry* link = find(entries, "biglink");
        ASSERT_TRUE(link);
        EXPECT_EQ(link->kind, EntryKind::File);
        EXPECT_EQ(link->size, 60000u);
        auto linked = router.open_read(link->id);
        ASSERT_TRUE(linked);
        EXPECT_EQ(read_all(**linked), slurp(out / "big.bin"));
        const Entry* soft = find(entries, "soft");
        ASSERT_TRUE(soft);
        EXPECT_EQ(soft->kind, EntryKind::Symlink);
        EXPECT_FALSE(soft->size);
        EXPECT_EQ(router.open_read(soft->id).error().message, "'soft' is not a file.");

        const Entry* devs = find(entries, "Devs");
        ASSERT_TRUE(devs);
        auto devs_location = router.open_location(devs->id);
        ASSERT_TRUE(devs_location) << devs_location.error().message;
        EXPECT_EQ(devs_location->name, "Devs");
        const auto inner = list(devs_location->id);
        // One name in three forms: it is looked up as UTF-8, its identity keeps the single byte E9
        // from the disk, and `host_name` holds the UTF-8 pair C3 A9. Building the identity from
        // the shown name would give different bytes.
        const Entry* accented = find(inner, "b\u00e9");
        ASSERT_TRUE(accented);
        EXPECT_EQ(accented->id.opaque, "b\xe9");
        EXPECT_EQ(accented->host_name, "b\xc3\xa9");
        auto accented_read = router.open_read(accented->id);
        ASSERT_TRUE(accented_read);
        EXPECT_EQ(read_all(**accented_read).size(), 20u);
        auto s = router.open_location(find(inner, "S")->id);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->display_path,
                  image.string() + " \u2014 Games:Devs/S (" + (fs_kind == "ffs" ? "FFS" : "OFS") + ")");
        const auto startup = list(s->id);
        ASSERT_EQ(startup.size(), 1u);
        auto startup_read = router.open_read(startup[0].id);
        ASSERT_TRUE(startup_read);
        EXPECT_EQ(read_all(**startup_read), slurp(out / "Devs" / "S" / "Startup-Sequence"));

        auto up = router.parent_location(s->id);
        ASSERT_TRUE(up && *up);
        EXPECT_EQ((*up)->id, devs_location->id);
        // The parent of a volume's root is the local folder that holds the image, so going up
        // leads out of the image.
        auto top = router.parent_location(root.id);
        ASSERT_TRUE(top && *top);
        EXPECT_EQ((*top)->id, local_location_id(folder.path()));
        EXPECT_EQ(router.child_location(find(entries, "small.txt")->id).error().message,
                  "'small.txt' is not a folder.");
        EXPECT_EQ(router.rename(find(entries, "small.txt")->id, "x").error().message,
                  "An Amiga image is read-only here, so it cannot rename anything.");
    }
}

TEST_F(AmigaImageTest, PartitionedImagesListTheirPartitions) {
    const fs::path image = make({"rdb"}, "disk.hdf");
    auto table = amiga_disk::inspect(image);
    ASSERT_TRUE(table && *table);
    ASSERT_EQ((*table)->size(), 2u);
    // The first partition starts at block 128 and holds 1216 blocks, which is the 622592 bytes
    // expected as its listed size further down.
    EXPECT_EQ((**table)[0].first_block, 2u * 64);
    EXPECT_EQ((**table)[0].block_count, 19u * 64);
    EXPECT_EQ((**table)[1].dos_type_label(), "DOS0");

    const Location partitions = open(image);
    EXPECT_EQ(partitions.display_path, image.string() + " \u2014 2 partitions");
    const auto entries = list(partitions.id);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "DH0");
    EXPECT_EQ(entries[0].type_label, "DOS1 partition");
    EXPECT_EQ(entries[0].size, 19u * 64 * 512);
    EXPECT_EQ(entries[0].kind, EntryKind::Directory);
    // A partition is addressed by a plus sign and its zero-based index, so "+1" is the second one,
    // whose volume is called dh1vol although its neighbour is listed by its partition name, DH0.
    auto second = router.open_location(EntryId{partitions.id, "+1"});
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->name, "dh1vol");
    const auto files = list(second->id);
    const Entry* big = find(files, "big.bin");
    ASSERT_TRUE(big);
    auto reader = router.open_read(*&big->id);
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_all(**reader).size(), 60000u);
    auto back = router.parent_location(second->id);
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->id, partitions.id);
    // A minus sign, trailing letters after a number and an empty text are refused as identities;
    // none of them may fall back to some partition.
    for (const std::string bad : {"-1", "1a", ""}) {
        auto refused = router.open_location(EntryId{partitions.id, bad});
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message, "Invalid Amiga-image location identity");
    }
    EXPECT_EQ(router.open_read(EntryId{partitions.id, "0"}).error().message, "A partition is not a file.");
}

// What unadf reports of one volume of a hard-disk image: the device's geometry and volume count, and the
// volume's partition name, first and last sector and file system.
struct UnadfVolume {
    std::uint64_t cylinders = 0, heads = 0, sectors = 0, volumes = 0;
    std::string name;
    // Both sectors belong to the volume, so `last` is the first sector plus the block count minus
    // one.
    std::uint64_t first = 0, last = 0;
    std::string filesystem;
};

// Both the device line and the volume line must match, or nothing is returned. The matches refer
// to `listing` by iterator, and the result copies their text out, so it stays valid after the
// listing is gone.
std::optional<UnadfVolume> unadf_volume(const std::string& listing) {
    static const std::regex device(
        R"(Device : Harddisk\. Cylinders = (\d+), Heads = (\d+), Sectors = (\d+)\. Volumes = (\d+))");
    // The raw string needs its own delimiter because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    static const std::regex volume(
        R"re(Volume : HD partition #\d+ .*"([^"]*)" between sectors \[(\d+)-(\d+)\]\. (FFS|OFS))re");
    std::smatch d;
    std::smatch v;
    if (!std::regex_search(listing, d, device) || !std::regex_search(listing, v, volume))
        return std::nullopt;
    return UnadfVolume{std::stoull(d[1]),
                       std::stoull(d[2]),
                       std::stoull(d[3]),
                       std::stoull(d[4]),
                       v[1],
                       std::stoull(v[2]),
                       std::stoull(v[3]),
                       v[4]};
}

// Partitioned images written here (with a file system header, as real disks carry, since unadf follows
// its segment list) against unadf: the same partitions at the same sectors, and the same file bytes.
TEST_F(AmigaImageTest, PartitionsAgreeWithUnadf) {
    for (const int cylinders : {60, 80}) {
        const fs::path image = make({"rdb", std::to_string(cylinders)}, fmt::format("disk{}.hdf", cylinders));
        auto table = amiga_disk::inspect(image);
        ASSERT_TRUE(table && *table);
        const Location partitions = open(image);
        const auto listed = list(partitions.id);
        ASSERT_EQ(listed.size(), (*table)->size());
        // The same zero-based `n` picks the partition in the inspected table, the volume for
        // unadf's -v option, the listed entry and the "+n" identity, so all four must keep the
        // same order.
        for (std::size_t n = 0; n < (*table)->size(); ++n) {
            const auto& partition = (**table)[n];
            const std::string volume_number = std::to_string(n);
            auto listing = testing::run_tool({"unadf", "-v", volume_number, "-l", image.string()}, folder.path(), 20);
            ASSERT_EQ(listing.exit_code, 0) << listing.output;
            const auto reported = unadf_volume(listing.output);
            ASSERT_TRUE(reported) << listing.output;
            EXPECT_EQ(reported->cylinders, static_cast<std::uint64_t>(cylinders));
            EXPECT_EQ(reported->volumes, (*table)->size());
            EXPECT_EQ(reported->name, partition.name);
            EXPECT_EQ(reported->first, partition.first_block) << partition.name;
            // With a partition at block 128 of 1216 blocks, the last sector would be 128 + 1216 -
            // 1 = 1343.
            EXPECT_EQ(reported->last, partition.first_block + partition.block_count - 1) << partition.name;
            EXPECT_EQ(reported->filesystem, partition.dos_type_label() == "DOS1" ? "FFS" : "OFS") << partition.name;
            EXPECT_EQ(listed[n].size, partition.block_count * 512);

            // Cylinder count and volume number are both in the folder name, so files extracted
            // from one volume cannot stand in for a file missing from another, as the volumes
            // share file names.
            const fs::path out = folder / fmt::format("out{}-{}", cylinders, n);
            fs::create_directory(out);
            auto extracted = testing::run_tool({"unadf", "-v", volume_number, image.string(), "-d", out.string()},
                                               folder.path(), 20);
            ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
            auto volume = router.open_location(EntryId{partitions.id, "+" + volume_number});
            ASSERT_TRUE(volume) << volume.error().message;
            const auto files = list(volume->id);
            for (const char* name : {"small.txt", "big.bin", "chain1", "chain3", "empty"}) {
                const Entry* entry = find(files, name);
                ASSERT_TRUE(entry);
                auto reader = router.open_read(entry->id);
                ASSERT_TRUE(reader) << reader.error().message;
                EXPECT_EQ(read_all(**reader), slurp(out / name)) << cylinders << " " << n << " " << name;
            }
        }
    }
}

TEST_F(AmigaImageTest, CraftedImagesFailWithTheirSentence) {
    // 1023 bytes is one short of two 512-byte blocks and fails on size alone; 1024 bytes gets past
    // that check and fails later, when a filesystem is looked for.
    testing::write_bytes(folder / "tiny.adf", std::vector<std::uint8_t>(1023, 0));
    EXPECT_EQ(AmigaImageProvider::location(folder / "tiny.adf").error().message,
              (folder / "tiny.adf").string() + " is too small to be an Amiga disk image.");
    testing::write_bytes(folder / "two.adf", std::vector<std::uint8_t>(1024, 0));
    EXPECT_EQ(AmigaImageProvider::location(folder / "two.adf").error().message,
              "The volume is too small to hold a filesystem.");

    // A partition chain that comes back to itself, one that leads outside the image, and one with impossible
    // geometry.
    auto looping = std::vector<std::uint8_t>(64 * 512, 0);
    // Stores the value with its most significant byte first, the order used on Amiga disks,
    // whatever the byte order of the host.
    const auto put = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
        bytes[at] = static_cast<std::uint8_t>(value >> 24);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
        bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 3] = static_cast<std::uint8_t>(value);
    };
    // The table header sits in block 15 and its field at offset 28 names block 20 as the first
    // partition. The same buffer is then changed step by step for the next images, so the order of
    // these edits matters.
    std::copy_n("RDSK", 4, looping.begin() + 15 * 512);
    put(looping, 15 * 512 + 28, 20);
    std::copy_n("PART", 4, looping.begin() + 20 * 512);
    // The field at offset 16 names the next partition block; block 20 naming itself closes the
    // loop.
    put(looping, 20 * 512 + 16, 20);
    put(looping, 20 * 512 + 140, 1);
    put(looping, 20 * 512 + 148, 1);
    testing::write_bytes(folder / "loop.hdf", looping);
    EXPECT_EQ(AmigaImageProvider::location(folder / "loop.hdf").error().message,
              "The partition table refers back to itself.");
    put(looping, 20 * 512 + 16, 1000); // the image holds 64 blocks
    testing::write_bytes(folder / "outside.hdf", looping);
    EXPECT_EQ(AmigaImageProvider::location(folder / "outside.hdf").error().message,
              "The partition table points outside the image.");
    // All bits set ends the chain, so the walk gets past the links and the zero now stored at
    // offset 140 is what makes the geometry impossible.
    put(looping, 20 * 512 + 16, 0xFFFFFFFFu);
    put(looping, 20 * 512 + 140, 0);
    // The name is stored as a length byte followed by its characters, and the error sentence
    // quotes it.
    looping[20 * 512 + 36] = 3;
    std::copy_n("DH0", 3, looping.begin() + 20 * 512 + 37);
    testing::write_bytes(folder / "geometry.hdf", looping);
    EXPECT_EQ(AmigaImageProvider::location(folder / "geometry.hdf").error().message,
              "Partition 'DH0' describes an impossible geometry.");
    // The header now ends the list at once. Block 20 still holds its PART data, but nothing leads
    // to it.
    put(looping, 15 * 512 + 28, 0xFFFFFFFFu);
    testing::write_bytes(folder / "empty.hdf", looping);
    EXPECT_EQ(AmigaImageProvider::location(folder / "empty.hdf").error().message,
              (folder / "empty.hdf").string() + " has a partition table with no partitions.");

    // A hash chain that names itself lists nothing.
    const fs::path image = make({"adf", "ffs"}, "chain.adf");
    auto bytes = testing::read_bytes(image);
    const Location root = open(image);
    auto volume = amiga_disk::mount(image, 0, 1760);
    ASSERT_TRUE(volume);
    auto items = amiga_disk::list(image, 0, 1760, volume->root_block);
    ASSERT_TRUE(items);
    std::uint32_t header = 0;
    for (const auto& item : *items) {
        if (item.name == "chain1") {
            header = item.header_block;
        }
    }
    const std::size_t at = header * 512;
    // Takes a byte offset, not a block number. The checksum field at offset 20 is cleared first so
    // that its old value is not counted, then set so that the 128 words add up to zero modulo
    // 2^32: if the others add up to 5, it becomes 0xFFFFFFFB.
    const auto sum_fix = [&](std::size_t block) {
        put(bytes, block + 20, 0);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 128; ++i) {
            sum += std::uint32_t{bytes[block + i * 4]} << 24 | std::uint32_t{bytes[block + i * 4 + 1]} << 16 |
                   std::uint32_t{bytes[block + i * 4 + 2]} << 8 | bytes[block + i * 4 + 3];
        }
        put(bytes, block + 20, 0u - sum);
    };
    // The field at offset 496 links to the next header in the same hash chain, and here it names
    // its own block. The checksum is mended afterwards because it covers this field too.
    put(bytes, at + 496, header);
    sum_fix(at);
    testing::write_bytes(image, bytes);
    // Calls the router itself, since the fixture's `list` would record the expected error as a
    // test failure.
    auto looped = router.list(root.id);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message, "This folder lists the same block twice; the image is damaged.");

    // The byte 1f also stands inside the location identity checked in the first test, just before
    // its final D; a path that contains it is expected to be refused.
    auto slash = folder / "odd\x1fname.adf";
    fs::copy_file(image, slash);
    EXPECT_FALSE(AmigaImageProvider::location(slash));
}

TEST_F(AmigaImageTest, ABrokenDataChainStopsTheStreamWithItsCount) {
    const fs::path image = make({"adf", "ffs"}, "broken.adf");
    auto volume = amiga_disk::mount(image, 0, 1760);
    ASSERT_TRUE(volume);
    auto items = amiga_disk::list(image, 0, 1760, volume->root_block);
    ASSERT_TRUE(items);
    std::uint32_t header = 0;
    for (const auto& item : *items) {
        if (item.name == "big.bin") {
            header = item.header_block;
        }
    }
    // Had the name not been found, the offsets below would be taken from block 0 and the wrong
    // block would be patched.
    ASSERT_NE(header, 0u);
    // The 80th data block pointer (the eighth of the extension block) now points past the volume.
    auto bytes = testing::read_bytes(image);
    const auto get = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    };
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    // The field at offset 504 of the file header gives the block that holds the further data
    // pointers, those after the first 72.
    const std::size_t extension = get(header * 512 + 504) * 512;
    // Pointers are stored backwards from slot 71, so the eighth is in slot 64, at byte 24 + 64 * 4
    // = 280. The value 0x7FFF is 32767, far beyond the 1760 blocks of the volume.
    put(extension + 24 + (71 - 7) * 4, 0x7FFF);
    put(extension + 20, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 128; ++i) {
        sum += get(extension + i * 4);
    }
    put(extension + 20, 0u - sum);
    testing::write_bytes(image, bytes);

    const Location root = open(image);
    const auto entries = list(root.id);
    const Entry* big = find(entries, "big.bin");
    ASSERT_TRUE(big);
    auto reader = router.open_read(big->id);
    // Opening succeeds because the damage lies far down the chain; the error comes only while
    // reading, and `read_all` hands it over next to the bytes delivered so far.
    ASSERT_TRUE(reader) << reader.error().message;
    std::optional<ProviderError> failure;
    const std::string delivered = read_all(**reader, &failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message,
              fmt::format("'big.bin' stops after {} of 60000 bytes; the image is damaged.", delivered.size()));
    // The 79 blocks before the bad pointer hold 40448 bytes, so the count must stay below 80 * 512
    // = 40960 of the 60000.
    EXPECT_LT(delivered.size(), 80u * 512);
}

TEST(AmigaDisk, NamesThatOpenAsImages) {
    for (const char* yes : {"Game.ADF", "work.Hdf", "x.HARDFILE"}) {
        EXPECT_TRUE(amiga_disk::supports_path(yes)) << yes;
    }
    // ".adf" is a bare name starting with a dot and "adf" has no dot at all, so neither counts as
    // having the extension.
    for (const char* no : {"x.adz", "x.dms", ".adf", "adf"}) {
        EXPECT_FALSE(amiga_disk::supports_path(no)) << no;
    }
    EXPECT_EQ(amiga_disk::decode_latin1("caf\xe9"), "caf\u00e9");
}

} // namespace
} // namespace file_manager
