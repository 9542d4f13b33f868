/*
 * Checks the disk-image provider against D64 and D81 images built by cc1541, with cc1541 and
 * cbmconvert as independent judges of the result. The fixture makes an image holding one known
 * program; tests change it through a router or the provider itself and read it back. A new file
 * goes through a sink, which is written and then either finished, which puts the file in the
 * image, or abandoned, which must leave the image untouched. Name splitting is tested without an
 * image.
 */
#include <file_manager/disk_image/disk_image_provider.hpp>
#include <file_manager/sources/router.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;
using disk::cbm::FileType;

// Compares lower-cased file names, so `name` must be lower case and the case cbmconvert chose does
// not matter. No match records a failure and returns no bytes.
std::vector<std::uint8_t> extracted(const fs::path& folder, const std::string& name) {
    for (const auto& item : fs::directory_iterator(folder)) {
        std::string lower = item.path().filename().string();
        for (auto& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower == name) {
            return testing::read_bytes(item.path());
        }
    }
    ADD_FAILURE() << "cbmconvert did not extract " << name;
    return {};
}

std::vector<std::string> listed_names(const fs::path& image) {
    std::vector<std::string> names;
    for (const auto& file : testing::cc1541_listing(image).files) {
        names.push_back(file.name + " " + file.type);
    }
    return names;
}

class DiskImageProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so without the tools the test fails here
        // instead of running on.
        ASSERT_TRUE(testing::tool_available("cc1541") && testing::tool_available("cbmconvert"));
        small = testing::pattern_bytes(1000, 1);
        testing::write_bytes(folder / "small.bin", small);
    }
    fs::path make(const std::string& image) {
        auto result = testing::run_tool(
            {"cc1541", "-q", "-n", "FIXTURE", "-i", "FX", "-f", "first", "-w", "small.bin", image}, folder.path());
        EXPECT_EQ(result.exit_code, 0) << result.output;
        return folder / image;
    }
    LocationId at(const fs::path& image) const { return LocationId{provider.id(), image.native()}; }
    std::vector<std::string> files_in(const fs::path& image) const { return listed_names(image); }

    DiskImageProvider provider;
    testing::TempFolder folder;
    std::vector<std::uint8_t> small;
};

TEST_F(DiskImageProviderTest, CopyInRenameAndDeleteAgreeWithCc1541AndCbmconvert) {
    for (const std::string image_name : {"work.d64", "work.d81"}) {
        const fs::path image = make(image_name);
        ProviderRouter router;
        auto opened = router.open_location(EntryId{local_location_id(folder.path()), image.native()});
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(opened->kind, LocationKind::DiskImage);
        EXPECT_EQ(opened->id, at(image));
        EXPECT_FALSE(opened->capabilities.supports(Capability::Trash));

        // At 254 data bytes per sector, 9000 bytes need 36 sectors, more than the 21 of the
        // longest D64 track, so the chain has to cross tracks there.
        const auto large = testing::pattern_bytes(9000, 2);
        auto made = router.create_file_exclusive(opened->id, "Second.seq");
        ASSERT_TRUE(made) << made.error().message;
        ASSERT_TRUE(made->sink->write_all(std::string_view(reinterpret_cast<const char*>(large.data()), large.size())));
        ASSERT_TRUE(made->sink->finish());
        // cc1541 prints in lower case what the provider lists in upper case, so this is the entry
        // checked as "SECOND" below. The .seq extension became the type and is not part of the
        // name.
        EXPECT_EQ(files_in(image), (std::vector<std::string>{"first prg", "second seq"}));

        auto listing = router.list(opened->id);
        ASSERT_TRUE(listing);
        ASSERT_EQ(listing->size(), 2u);
        EXPECT_EQ((*listing)[1].name, "SECOND");
        EXPECT_EQ((*listing)[1].type_label, "SEQ");
        EXPECT_EQ((*listing)[1].id, made->id);

        auto renamed = router.rename((*listing)[0].id, "renamed.prg");
        ASSERT_TRUE(renamed) << renamed.error().message;
        EXPECT_EQ(renamed->name, "RENAMED");
        auto out = folder / ("out-" + image_name);
        fs::create_directory(out);
        ASSERT_EQ(testing::run_tool({"cbmconvert", "-N", "-d", image.string()}, out).exit_code, 0);
        EXPECT_EQ(extracted(out, "renamed.prg"), small);
        EXPECT_EQ(extracted(out, "second.seq"), large);

        // The second argument chooses permanent deletion: false asks for the trash, which an image
        // refuses in line with its missing Trash capability; true deletes the entry.
        auto trash = router.remove(renamed->id, false, false);
        ASSERT_FALSE(trash);
        EXPECT_EQ(trash.error().message,
                  "A disk image cannot move a file to the trash; delete it permanently instead.");
        auto gone = router.remove(renamed->id, true, false);
        ASSERT_TRUE(gone) << gone.error().message;
        EXPECT_EQ(files_in(image), (std::vector<std::string>{"second seq"}));
    }
}

TEST_F(DiskImageProviderTest, NamesWithoutTypeOrAlreadyTakenAreRefusedBeforeStaging) {
    const fs::path image = make("names.d64");
    const auto before = testing::read_bytes(image);
    auto untyped = provider.create_file_exclusive(at(image), "notes.txt");
    ASSERT_FALSE(untyped);
    EXPECT_EQ(untyped.error().message, "'notes.txt' does not name a CBM file type. Choose PRG, SEQ or USR, or give "
                                       "the name a .prg, .seq or .usr extension.");
    // cc1541 stored "first", which the provider reads as "FIRST"; the .prg is stripped before the
    // comparison, so this name is taken.
    auto taken = provider.create_file_exclusive(at(image), "FIRST.prg");
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, ProviderErrorKind::Conflict);
    EXPECT_EQ(taken.error().message, "'FIRST' already exists in the image.");

    auto abandoned = provider.create_file_exclusive(at(image), "gone,p");
    ASSERT_TRUE(abandoned);
    ASSERT_TRUE(abandoned->sink->write_all("bytes"));
    auto left = abandoned->sink->abandon();
    ASSERT_TRUE(left);
    EXPECT_FALSE(*left);
    EXPECT_EQ(testing::read_bytes(image), before);
    for (const auto& item : fs::directory_iterator(folder.path())) {
        EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-import-")) << item.path();
    }
}

TEST_F(DiskImageProviderTest, ASinkStopsAtTheImagesFreeBlocks) {
    const fs::path image = make("full.d64");
    const auto before = testing::read_bytes(image);
    auto made = provider.create_file_exclusive(at(image), "huge.prg");
    ASSERT_TRUE(made);
    const std::string chunk(64 * 1024, 'x');
    // A default Status counts as success, which lets the loop start; the first refusal ends it.
    Status written;
    std::size_t total = 0;
    for (int i = 0; i < 16 && written; ++i) { // 1 MiB is far beyond the 663 free blocks of a D64
        written = made->sink->write_all(chunk);
        total += chunk.size();
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "the disk image has no room left for \"huge\"");
    // The refused chunk is counted too, hence the extra chunk in the bound. 664 blocks of 254
    // bytes are 168656; with 65536 more the limit is 234192, so three chunks (196608) pass and a
    // fourth (262144) would mean the sink took more than the disk can hold.
    EXPECT_LE(total, 664u * 254 + chunk.size());
    ASSERT_TRUE(made->sink->abandon());
    EXPECT_EQ(testing::read_bytes(image), before);
}

TEST_F(DiskImageProviderTest, RefusalsAndIdentities) {
    EXPECT_EQ(disk_image::encode_hex(std::vector<std::uint8_t>{0x41, 0x0A}), "410A");
    EXPECT_EQ(disk_image::decode_hex("410a"), (std::vector<std::uint8_t>{0x41, 0x0A}));
    const fs::path image = make("ids.d64");
    // One identity has a character that is not a hex digit, one an odd number of digits, and one
    // two non-ASCII bytes.
    for (const std::string bad : {"41G0", "410", "\xc3\xa9"}) {
        auto refused = provider.open_read(EntryId{at(image), bad});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, "Invalid disk-image entry identity");
    }
    auto foreign = provider.list(local_location_id(folder.path()));
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message, "Disk-image location belongs to a different provider");
    auto folder_made = provider.create_directory(at(image), "x");
    ASSERT_FALSE(folder_made);
    EXPECT_EQ(folder_made.error().message, "A disk image cannot create a directory.");
    auto parent = provider.parent_location(at(image));
    ASSERT_TRUE(parent && *parent);
    EXPECT_EQ((*parent)->id, local_location_id(folder.path()));

    // 349696 bytes are 1366 sectors of 256, the regular size of a D71, so it is the format that is
    // refused and not an odd length.
    testing::write_bytes(folder / "disk.d71", std::vector<std::uint8_t>(349696, 0));
    auto d71 = DiskImageProvider::location(folder / "disk.d71");
    ASSERT_FALSE(d71);
    EXPECT_EQ(d71.error().kind, ProviderErrorKind::Unsupported);
}

// The text after the last comma counts as a type only if it is one known letter, in either case;
// otherwise the last extension is tried. So "GAME.PRG,S" is a SEQ named "GAME.PRG", while
// "GAME,PR" has no type and keeps its whole text. An empty name is accepted before a comma but not
// before an extension.
TEST(DiskImageNames, SplitImportReadsTheLastCommaThenTheExtension) {
    using disk_image::split_import;
    using disk_image::SplitName;
    EXPECT_EQ(split_import("GAME,P"), (SplitName{"GAME", FileType::Prg}));
    EXPECT_EQ(split_import("GAME,p"), (SplitName{"GAME", FileType::Prg}));
    EXPECT_EQ(split_import("GAME.prg"), (SplitName{"GAME", FileType::Prg}));
    EXPECT_EQ(split_import("TEST.SEQ"), (SplitName{"TEST", FileType::Seq}));
    EXPECT_EQ(split_import("GAME.PRG,S"), (SplitName{"GAME.PRG", FileType::Seq}));
    EXPECT_EQ(split_import("A,B,U"), (SplitName{"A,B", FileType::Usr}));
    EXPECT_EQ(split_import(",P"), (SplitName{"", FileType::Prg}));
    EXPECT_EQ(split_import("GAME,X"), (SplitName{"GAME,X", std::nullopt}));
    EXPECT_EQ(split_import("GAME,PR"), (SplitName{"GAME,PR", std::nullopt}));
    EXPECT_EQ(split_import(".prg"), (SplitName{".prg", std::nullopt}));
    EXPECT_EQ(split_import("X.tar.prg"), (SplitName{"X.tar", FileType::Prg}));
    EXPECT_EQ(disk_image::named_with_type("GAME", FileType::Usr), "GAME,U");
    EXPECT_TRUE(disk_image::same_cbm_name("GAME,P", "GAME.seq"));
    // The names differ only in an unprintable second byte, so a comparison of cleaned-up text
    // could take them for equal; the bytes themselves must decide.
    EXPECT_FALSE(disk_image::same_cbm_name("\xff\x01", "\xff\x02"));
    EXPECT_TRUE(disk_image::same_cbm_name("\xff\x01", "\xff\x01"));
}

} // namespace
} // namespace file_manager
