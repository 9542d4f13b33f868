/*
 * Runs ops::execute against real files, folders, links, pipes and devices, and checks the value or
 * the error that comes back. Each request is one read_op alternative; a success is unpacked with
 * std::get into the matching value type, while a refusal goes through error_of so that its kind,
 * message, path and OS code can be checked one by one. Tests that need entries on disk build them
 * in a TempFolder of their own, so no test depends on another or on the order they run in.
 */
#include <editor/fs_agent/ops.hpp>

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using testing::TempFolder;

// The error side is itself a variant, so a failure that is not an FsError makes std::get throw and
// fails the test too.
FsError error_of(const ReadResult& result) {
    EXPECT_FALSE(result.has_value());
    return std::get<FsError>(result.error());
}

TEST(ReadOperation, ReadsFilesThroughLinksAndRefusesFolders) {
    TempFolder folder;
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "hello".
    const std::string file = folder.write("text.txt", std::string("hello\0world", 11));
    ASSERT_EQ(::symlink(file.c_str(), (folder / "link").c_str()), 0);

    auto read = ops::execute(read_op::Read{{folder / "link"}});
    ASSERT_TRUE(read);
    const auto& value = std::get<FileRead>(*read);
    // The request names the link, but the answer names the file it leads to, and the facts below
    // describe that file as well.
    EXPECT_EQ(value.path.path, file);
    EXPECT_EQ(value.bytes, (Bytes{'h', 'e', 'l', 'l', 'o', 0, 'w', 'o', 'r', 'l', 'd'}));
    EXPECT_EQ(value.facts.kind, EntryKind::file());
    EXPECT_EQ(value.facts.size, 11U);

    // The added "/." must be gone from the reported path, which shows that the error carries the
    // resolved path and not the text that was asked for.
    const auto folder_error = error_of(ops::execute(read_op::Read{{folder.path() + "/."}}));
    EXPECT_EQ(folder_error.kind, IoKind::IsADirectory);
    EXPECT_EQ(folder_error.message, "this is a folder, not a file");
    EXPECT_EQ(folder_error.path, WirePath{folder.path()});
    EXPECT_FALSE(folder_error.os_code);

    // The folder "nope" does not exist, so there is nothing to resolve and the error repeats the
    // path exactly as asked, ".." included.
    const auto missing = error_of(ops::execute(read_op::Read{{folder / "nope/../x"}}));
    EXPECT_EQ(missing.kind, IoKind::NotFound);
    EXPECT_EQ(missing.path, WirePath{folder / "nope/../x"});
    EXPECT_EQ(missing.os_code, ENOENT);
    EXPECT_EQ(missing.message, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.op, OpKind::Read);
}

TEST(ReadOperation, FilesAboveTheLimitAreRefusedWithoutReading) {
    TempFolder folder;
    const std::string big = folder / "big";
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte over the limit of 256 * 1024 * 1024 = 268435456. Extending with ftruncate sets the
    // size without writing that much data.
    ASSERT_EQ(::ftruncate(fd, 268'435'457), 0);
    ::close(fd);
    const auto error = error_of(ops::execute(read_op::Read{{big}}));
    EXPECT_EQ(error.kind, IoKind::FileTooLarge);
    EXPECT_EQ(error.message, "the file is 268435457 bytes; this editor opens files up to 268435456 bytes");
    EXPECT_FALSE(error.os_code);
}

TEST(ReadOperation, DevicesAndPipesNeverBlockAWorker) {
    TempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A read that opened the pipe as a file would wait for a writer that never comes, and one of the device would
    // go on for its whole limit: each answers at once instead (a wait shows as this test running out of time).
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        const auto error = error_of(ops::execute(read_op::Read{{path}}));
        EXPECT_EQ(error.kind, IoKind::Other) << path;
        EXPECT_EQ(error.message, "this is not a regular file");
    }
}

TEST(ListOperation, ClassifiesEveryEntryAndItsLinkTarget) {
    TempFolder folder;
    folder.write("file", "x");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    // Relative targets resolve against the folder that holds the link, so these find their
    // neighbours, while "gone" is never created.
    ASSERT_EQ(::symlink("sub", (folder / "to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("file", (folder / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (folder / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("fifo", (folder / "to-fifo").c_str()), 0);

    auto listed = ops::execute(read_op::List{{folder.path()}});
    ASSERT_TRUE(listed);
    auto listing = std::get<Listing>(*listed);
    // A dangling link is an ordinary entry with a Missing target, not a failure of the listing.
    EXPECT_TRUE(listing.failures.empty());
    // The system returns folder entries in no fixed order. Sorting by name gives the order in
    // which the expected list is written, where "fifo" comes before "file".
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const auto& a, const auto& b) { return a.name.name < b.name.name; });
    const std::vector<DirEntryFact> expected = {
        {{"dangling"}, {folder / "dangling"}, EntryKind::link(LinkTarget::Missing)},
        {{"fifo"}, {folder / "fifo"}, EntryKind::other()},
        {{"file"}, {folder / "file"}, EntryKind::file()},
        {{"sub"}, {folder / "sub"}, EntryKind::folder()},
        {{"to-fifo"}, {folder / "to-fifo"}, EntryKind::link(LinkTarget::Other)},
        {{"to-file"}, {folder / "to-file"}, EntryKind::link(LinkTarget::File)},
        {{"to-sub"}, {folder / "to-sub"}, EntryKind::link(LinkTarget::Folder)},
    };
    EXPECT_EQ(listing.entries, expected);

    const auto not_folder = error_of(ops::execute(read_op::List{{folder / "file"}}));
    EXPECT_EQ(not_folder.kind, IoKind::NotADirectory);
    EXPECT_EQ(not_folder.op, OpKind::List);
}

TEST(MetadataOperation, DescribesLinksAndTheirTargets) {
    TempFolder folder;
    // Mode 0500 has no write bit, which is what the readonly check on the link's target rests on.
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0500), 0);
    ASSERT_EQ(::symlink("sub", (folder / "to-sub").c_str()), 0);
    ASSERT_EQ(::symlink("gone", (folder / "dangling").c_str()), 0);

    auto linked = ops::execute(read_op::Metadata{{folder / "to-sub"}});
    ASSERT_TRUE(linked);
    const auto& value = std::get<read_value::Metadata>(*linked);
    EXPECT_EQ(value.facts.kind, EntryKind::link(LinkTarget::Folder));
    // The link's own facts come first: its size is the length of its target text, "sub", hence 3.
    EXPECT_EQ(value.facts.size, 3U);
    ASSERT_TRUE(value.target);
    EXPECT_EQ(value.target->kind, EntryKind::folder());
    EXPECT_TRUE(value.target->readonly);

    auto dangling = ops::execute(read_op::Metadata{{folder / "dangling"}});
    ASSERT_TRUE(dangling);
    EXPECT_EQ(std::get<read_value::Metadata>(*dangling).facts.kind, EntryKind::link(LinkTarget::Missing));
    // Asking about a dangling link succeeds, since the link itself exists; only the target facts
    // are absent.
    EXPECT_FALSE(std::get<read_value::Metadata>(*dangling).target);
}

TEST(MetadataOperation, TimesBefore1970KeepTheirFraction) {
    TempFolder folder;
    const std::string file = folder.write("old", "");
    // 1969-12-31 23:59:59.250 UTC.
    const timespec times[2] = {{-1, 250'000'000}, {-1, 250'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto result = ops::execute(read_op::Metadata{{file}});
    ASSERT_TRUE(result);
    // The seconds round down and the fraction counts forward from them: -1 s + 0.25 s is 0.75 s
    // before 1970. Rounding towards zero would lose this form.
    EXPECT_EQ(std::get<read_value::Metadata>(*result).facts.modified, (TimeFact{-1, 250'000'000}));
}

TEST(RepoRootOperation, OutsideAnyRepositoryGivesNoRoot) {
    // Relies on there being no repository at or above this path. Finding none is a success with an
    // empty root, not an error.
    auto result = ops::execute(read_op::RepoRoot{{"/proc/self"}});
    ASSERT_TRUE(result);
    EXPECT_FALSE(std::get<read_value::RepoRoot>(*result).root);
}

TEST(CompareOperation, AnEmptySurveyAnswersTwoEmptyLists) {
    // Comparison requests and responses pass through as encoded bytes, so the test compares raw
    // bytes and not records.
    auto result = ops::execute(read_op::Compare{{{0, 0}}});
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<read_value::Compare>(*result).response.bytes, (Bytes{0, 0, 0}));
}

TEST(CompareOperation, AnUnreadableRequestIsAnInvalidDataError) {
    // Bytes that cannot be decoded give a plain FsError, which error_of requires, and it has no
    // path because a comparison request names none outside its bytes.
    const auto error = error_of(ops::execute(read_op::Compare{{{9}}}));
    EXPECT_EQ(error.op, OpKind::Compare);
    EXPECT_EQ(error.kind, IoKind::InvalidData);
    EXPECT_FALSE(error.path);
}

} // namespace
} // namespace editor::fs_agent
