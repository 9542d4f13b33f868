// Images reach the disk written once: an image file writes back each changed byte once and every changed
// range; a built or changed image is written whole, once, and only published complete. The bytes written
// are read from the kernel's count for this thread.
#include "test_support.hpp"

#include <disk/cbm/build.hpp>
#include <disk/cbm/image.hpp>
#include <disk/cbm/image_service.hpp>
#include <disk/cbm/mutate.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace disk::cbm {
namespace {

using testing::bytes_of;
using testing::TempFolder;

// Bytes this thread has handed to write calls so far (any file).
std::uint64_t thread_bytes_written() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    ADD_FAILURE() << "no write count in /proc/thread-self/io";
    return 0;
}

// The thread's count also takes in the sanitizers' own probes (16-byte writes to a pipe when they check an
// address, a few hundred bytes in a build), so a count may run over by those, never by a track: a span
// rewritten around the changes, or the image written again per file, still fails.
void expect_written(std::uint64_t written, std::uint64_t wanted) {
    EXPECT_GE(written, wanted);
    EXPECT_LT(written - wanted, 4096u) << written << " bytes written for " << wanted;
}

void expect_no_staging_file_left(const std::filesystem::path& folder) {
    for (const auto& item : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(item.path().filename().string().starts_with(".tamlore-")) << item.path();
}

TEST(DirtyRanges, KeepsChangedRangesApartAndMergesThoseThatTouch) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> added;
        std::vector<std::pair<std::size_t, std::size_t>> kept;
    };
    std::vector<Case> cases{
        {"apart", {{512, 768}, {0, 256}}, {{0, 256}, {512, 768}}},
        {"the same twice", {{256, 512}, {256, 512}}, {{256, 512}}},
        {"touching", {{0, 256}, {256, 512}}, {{0, 512}}},
        {"touching from above", {{256, 512}, {0, 256}}, {{0, 512}}},
        {"inside", {{0, 1024}, {256, 512}}, {{0, 1024}}},
        {"bridging", {{0, 100}, {200, 300}, {400, 500}, {50, 450}}, {{0, 500}}},
        {"overlapping the end", {{100, 200}, {150, 250}}, {{100, 250}}},
        {"empty", {{100, 100}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image::DirtyRanges ranges;
        for (auto [begin, end] : c.added)
            ranges.add(begin, end);
        std::vector<std::pair<std::size_t, std::size_t>> kept(ranges.ranges().begin(), ranges.ranges().end());
        EXPECT_EQ(kept, c.kept);
    }
}

// Sectors changed in any order, some twice, land with their last bytes; only the changed bytes are written.
TEST(ImageFile, WritesBackEveryChangedRangeOnceWithItsLastBytes) {
    TempFolder folder;
    auto path = folder / "plain.d64";
    auto original = testing::pattern_bytes(174848, 11);
    testing::write_bytes(path, original);
    auto expected = original;
    auto image = image::Image::open_read_write(path).value();
    struct Write {
        std::size_t offset;
        std::size_t length;
        std::uint8_t value;
    };
    // Far apart (first and last sector), the same sector twice, neighbours, and one inside another.
    std::vector<Write> writes{{0, 256, 1},     {174592, 256, 2}, {90000, 256, 3}, {90000, 256, 4},
                              {90256, 256, 5}, {4096, 1024, 6},  {4352, 10, 7},   {170000, 1, 8}};
    std::size_t changed = 0;
    {
        image::DirtyRanges union_of;
        for (const auto& w : writes) {
            auto bytes = image.bytes_mut(w.offset, w.length);
            std::fill(bytes.begin(), bytes.end(), w.value);
            std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(w.offset), w.length, w.value);
            union_of.add(w.offset, w.offset + w.length);
        }
        for (auto [begin, end] : union_of.ranges())
            changed += end - begin;
    }
    auto before = thread_bytes_written();
    ASSERT_TRUE(image.flush());
    expect_written(thread_bytes_written() - before, changed);
    EXPECT_EQ(testing::read_bytes(path), expected);
    // Nothing is left to write, and later changes are written on their own.
    before = thread_bytes_written();
    ASSERT_TRUE(image.flush());
    expect_written(thread_bytes_written() - before, 0);
    image.bytes_mut(90000, 256)[0] = 9;
    expected[90000] = 9;
    ASSERT_TRUE(image.sync());
    expect_written(thread_bytes_written() - before, 256);
    EXPECT_EQ(testing::read_bytes(path), expected);
}

TEST(ImageFile, AnImageInMemoryIsWritableAndNeverWritesAFile) {
    auto image = image::Image::in_memory(std::vector<std::uint8_t>(1024));
    EXPECT_TRUE(image.check_writability());
    image.bytes_mut(256, 256)[0] = 1;
    auto before = thread_bytes_written();
    EXPECT_TRUE(image.flush());
    EXPECT_TRUE(image.sync());
    expect_written(thread_bytes_written() - before, 0);
    EXPECT_EQ(image.bytes()[256], 1);
    EXPECT_EQ(image::Image::from_bytes({0}).check_writability().error().disk, DiskError::ReadOnly);
}

class WrittenOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 40; ++i) {
            auto source = folder / ("f" + std::to_string(i) + ".prg");
            testing::write_bytes(source, testing::pattern_bytes(700 + 97 * static_cast<std::size_t>(i), i));
            files.push_back({source, "FILE " + std::to_string(i), FileType::Prg});
        }
    }

    TempFolder folder;
    std::vector<SourceFile> files;
};

// Forty files fill more than one directory sector and allocate on both sides of the directory track.
TEST_F(WrittenOnce, BuildingWritesTheImageOnceAndItHoldsEveryFile) {
    for (auto format : {Format::D64, Format::D81}) {
        SCOPED_TRACE(label(format));
        auto path = folder / (std::string("once.") + std::string(extension(format)));
        auto before = thread_bytes_written();
        auto built = build_atomic({"ONCE", "01", files, format}, path);
        ASSERT_TRUE(built) << built.error().to_string();
        expect_written(thread_bytes_written() - before, built->image_bytes);
        EXPECT_EQ(std::filesystem::file_size(path), built->image_bytes);
        auto image = open_image(path);
        ASSERT_TRUE(image) << image.error().to_string();
        ASSERT_EQ(image->entries.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(image->reader(image->entries[i].raw_name).value().read_all().value(),
                      testing::read_bytes(files[i].source))
                << files[i].name;
        EXPECT_TRUE(open(path, false)->validate().value().empty());
        auto listing = testing::cc1541_listing(path);
        ASSERT_EQ(listing.files.size(), files.size());
        EXPECT_EQ(listing.files.back().name, "file 39");
        expect_no_staging_file_left(folder.path());
    }
}

TEST_F(WrittenOnce, AChangeWritesTheImageOnce) {
    auto path = folder / "change.d81";
    ASSERT_TRUE(build_atomic({"ONCE", "01", files, Format::D81}, path));
    auto before = thread_bytes_written();
    auto changed = mutate::apply(path, mutate::Import{files[3].source, "added", FileType::Seq});
    ASSERT_TRUE(changed) << changed.error().to_string();
    expect_written(thread_bytes_written() - before, 819200);
    EXPECT_EQ(changed->reader(bytes_of("ADDED")).value().read_all().value(), testing::read_bytes(files[3].source));
    auto listing = testing::cc1541_listing(path);
    ASSERT_EQ(listing.files.size(), files.size() + 1);
    EXPECT_EQ(listing.files.back().name, "added");
    EXPECT_EQ(listing.files.back().type, "seq");
}

// A source that fails part-way (the kernel refuses to read /proc/self/mem from its start) stops the work
// after other files went in: the image already there stays byte for byte, and no staging file is left.
TEST_F(WrittenOnce, WorkStoppedBeforePublishingLeavesTheImageAsItWas) {
    auto path = folder / "kept.d81";
    ASSERT_TRUE(build_atomic({"KEPT", "01", files, Format::D81}, path));
    auto original = testing::read_bytes(path);
    auto failing = files;
    failing.insert(failing.begin() + 20, {"/proc/self/mem", "unreadable", FileType::Prg});
    auto built = build_atomic({"NEW", "02", failing, Format::D81}, path);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().to_string().rfind("cannot write disk file \"unreadable\"", 0), 0u)
        << built.error().to_string();
    EXPECT_EQ(testing::read_bytes(path), original);
    auto changed = mutate::apply(path, mutate::Import{"/proc/self/mem", "unreadable", FileType::Prg});
    ASSERT_FALSE(changed);
    EXPECT_EQ(testing::read_bytes(path), original);
    expect_no_staging_file_left(folder.path());
}

} // namespace
} // namespace disk::cbm
