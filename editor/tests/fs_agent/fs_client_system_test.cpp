// The reader client with real helper processes, checked against the system's own tools.

#include <editor/fs_agent/byte_allocator.hpp>
#include <editor/fs_agent/fs_client.hpp>
#include <editor/fs_agent/held_file.hpp>
#include <editor/fs_agent/ops.hpp>

#include "client_completions.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using testing::eventually;
using testing::run_program;
using testing::TempFolder;

using testing::collect;

ReadResult ask(FsClient& client, ReadOp op, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto id = client.submit({7, 0}, std::move(op));
    EXPECT_TRUE(id) << (id ? "" : id.error().text());
    auto done = collect(client, 1, limit);
    if (done.size() != 1) {
        ADD_FAILURE() << "no answer";
        return std::unexpected(FsError{});
    }
    EXPECT_EQ(done[0].id, *id);
    return std::move(done[0].result);
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string git(const std::string& folder, std::vector<std::string> arguments) {
    std::vector<std::string> command = {"git",
                                        "-C",
                                        folder,
                                        "-c",
                                        "user.name=Test",
                                        "-c",
                                        "user.email=test@example.org",
                                        "-c",
                                        "init.defaultBranch=main"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = run_program(command);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return trimmed(result.out);
}

class ClientWithSystem : public ::testing::Test {
  protected:
    TempFolder folder;
    FsClient client{TAMLORE_CORVANA_EXE};
};

TEST_F(ClientWithSystem, CanonicalizeMatchesRealpath) {
    ::mkdir((folder / "real").c_str(), 0700);
    folder.write("real/file", "x");
    ::symlink("real", (folder / "alias").c_str());
    ::symlink("alias/file", (folder / "chain").c_str());
    for (const std::string& path :
         {folder / "chain", folder / "alias/../alias/./file", folder / "real", folder / "missing"}) {
        const auto system = run_program({"realpath", "-e", path});
        const auto answer = ask(client, read_op::Canonicalize{{path}});
        if (system.exit_status == 0) {
            ASSERT_TRUE(answer) << path;
            EXPECT_EQ(std::get<read_value::Canonical>(*answer).path.path, trimmed(system.out)) << path;
        } else {
            ASSERT_FALSE(answer) << path;
            EXPECT_EQ(std::get<FsError>(answer.error()).kind, IoKind::NotFound);
            EXPECT_EQ(std::get<FsError>(answer.error()).path, WirePath{path});
        }
    }
}

std::string stat_line(const FileFacts& facts) {
    std::string kind;
    switch (facts.kind.tag) {
    case EntryKind::Tag::File:
        kind = "regular file";
        break;
    case EntryKind::Tag::Folder:
        kind = "directory";
        break;
    case EntryKind::Tag::Link:
        kind = "symbolic link";
        break;
    case EntryKind::Tag::Other:
        kind = "other";
        break;
    }
    return fmt::format("{}|{}|{}.{:09}|{}", kind, facts.size, facts.modified->secs, facts.modified->nanos,
                       facts.readonly ? "ro" : "rw");
}

std::string system_stat_line(const std::string& path, bool follow) {
    std::vector<std::string> command = {"stat"};
    if (follow) {
        command.push_back("-L");
    }
    command.insert(command.end(), {"-c", "%F|%s|%.9Y|%a", path});
    // Its file-type names and decimal point as the C locale writes them.
    const auto result = run_program(command, {}, {"LC_ALL=C"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    std::string line = trimmed(result.out);
    // The permission bits become the read-only flag.
    const auto bar = line.rfind('|');
    const int mode = std::stoi(line.substr(bar + 1), nullptr, 8);
    line = line.substr(0, bar + 1) + ((mode & 0222) == 0 ? "ro" : "rw");
    if (line.starts_with("fifo") || line.starts_with("character special") || line.starts_with("socket")) {
        line = "other" + line.substr(line.find('|'));
    }
    return line;
}

TEST_F(ClientWithSystem, MetadataMatchesStat) {
    folder.write("file", "some bytes");
    ::chmod((folder / "file").c_str(), 0444);
    ::mkdir((folder / "sub").c_str(), 0755);
    ::mkfifo((folder / "fifo").c_str(), 0600);
    ::symlink("sub", (folder / "to-sub").c_str());
    ::symlink("file", (folder / "to-file").c_str());
    for (const std::string name : {"file", "sub", "fifo", "to-sub", "to-file"}) {
        const std::string path = folder / name;
        const auto answer = ask(client, read_op::Metadata{{path}});
        ASSERT_TRUE(answer) << name;
        const auto& metadata = std::get<read_value::Metadata>(*answer);
        EXPECT_EQ(stat_line(metadata.facts), system_stat_line(path, false)) << name;
        if (metadata.facts.kind.tag == EntryKind::Tag::Link) {
            ASSERT_TRUE(metadata.target);
            EXPECT_EQ(stat_line(*metadata.target), system_stat_line(path, true)) << name;
        } else {
            EXPECT_FALSE(metadata.target);
        }
    }
}

// Answers to many reads in flight at once, while this thread waits and reads some of them itself
// and the reader thread reads the others: each arrives once, with its own path.
TEST_F(ClientWithSystem, AnswersReadWhileWaitingArriveOnceEach) {
    ASSERT_TRUE(ask(client, read_op::Metadata{{folder.path()}}));
    struct Asked {
        std::string path;
        std::size_t size = 0;
    };
    std::map<std::uint64_t, Asked> asked;
    auto check = [&](const protocol::Completion& completion) {
        ASSERT_TRUE(completion.result);
        const auto found = asked.find(completion.id);
        ASSERT_NE(found, asked.end()) << "an unknown or repeated answer " << completion.id;
        ASSERT_TRUE(completion.path);
        EXPECT_EQ(completion.path->path, found->second.path);
        EXPECT_EQ(std::get<read_value::Metadata>(*completion.result).facts.size, found->second.size);
        asked.erase(found);
    };
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < 40; ++i) {
            const std::string path = folder.write(fmt::format("file-{}-{}", round, i), std::string(i, 'x'));
            auto id = client.submit({i % 4, 0}, read_op::Metadata{{path}});
            ASSERT_TRUE(id) << id.error().text();
            asked[*id] = {path, i};
        }
        // Polling between waits leaves some answers to the reader thread.
        for (const auto& completion : client.poll()) {
            check(completion);
        }
        for (const auto& completion : testing::collect_waiting(client, asked.size())) {
            check(completion);
        }
        EXPECT_TRUE(asked.empty()) << asked.size() << " reads never answered";
    }
}

char find_type(const EntryKind& kind) {
    switch (kind.tag) {
    case EntryKind::Tag::File:
        return 'f';
    case EntryKind::Tag::Folder:
        return 'd';
    case EntryKind::Tag::Link:
        return 'l';
    case EntryKind::Tag::Other:
        return 'p';
    }
    return '?';
}

char find_target_type(const EntryKind& kind) {
    if (kind.tag != EntryKind::Tag::Link) {
        return find_type(kind);
    }
    switch (kind.target) {
    case LinkTarget::File:
        return 'f';
    case LinkTarget::Folder:
        return 'd';
    case LinkTarget::Other:
        return 'p';
    case LinkTarget::Missing:
        return 'N';
    }
    return '?';
}

TEST_F(ClientWithSystem, ListingMatchesFind) {
    const std::string raw_name("raw-\xff\xfe", 6);
    folder.write("list/plain", "");
    folder.write("list/" + raw_name, "");
    ::mkdir((folder / "list/sub").c_str(), 0700);
    ::mkfifo((folder / "list/fifo").c_str(), 0600);
    ::symlink("sub", (folder / "list/to-sub").c_str());
    ::symlink("plain", (folder / "list/to-plain").c_str());
    ::symlink("gone", (folder / "list/dangling").c_str());
    for (int i = 0; i < 200; ++i) {
        folder.write(fmt::format("list/many-{}", i), "");
    }
    const std::string listed = folder / "list";

    const auto answer = ask(client, read_op::List{{listed}});
    ASSERT_TRUE(answer);
    const auto& listing = std::get<Listing>(*answer);
    EXPECT_TRUE(listing.failures.empty());
    std::multiset<std::string> ours;
    for (const auto& entry : listing.entries) {
        EXPECT_EQ(entry.path.path, listed + "/" + entry.name.name);
        ours.insert(fmt::format("{}\t{}\t{}", entry.name.name, find_type(entry.kind), find_target_type(entry.kind)));
    }
    const auto system = run_program({"find", listed, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f\\t%y\\t%Y\\n"});
    ASSERT_EQ(system.exit_status, 0) << system.err;
    std::multiset<std::string> theirs;
    std::istringstream lines(system.out);
    for (std::string line; std::getline(lines, line);) {
        theirs.insert(line);
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.size(), 207U);
}

TEST_F(ClientWithSystem, ReadMatchesTheFileAndStat) {
    std::string content;
    for (int i = 0; i < 100'000; ++i) {
        content += static_cast<char>(i * 7);
    }
    const std::string file = folder.write("data.bin", content);
    ::symlink("data.bin", (folder / "link").c_str());
    const auto answer = ask(client, read_op::Read{{folder / "link"}});
    ASSERT_TRUE(answer);
    const auto& read = std::get<FileRead>(*answer);
    EXPECT_EQ(read.path.path, trimmed(run_program({"realpath", folder / "link"}).out));
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), content);
    EXPECT_EQ(stat_line(read.facts), system_stat_line(file, true));
}

TEST_F(ClientWithSystem, LargeFilesArriveWholeReadAfterRead) {
    std::string content(5 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i % 251);
    }
    const std::string file = folder.write("large.bin", content);
    for (int round = 0; round < 3; ++round) {
        const auto answer = ask(client, read_op::Read{{file}});
        ASSERT_TRUE(answer);
        const auto& bytes = std::get<FileRead>(*answer).bytes;
        ASSERT_EQ(bytes.size(), content.size());
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content) << round;
        // A small read between the large ones reuses nothing it should not.
        const auto small = ask(client, read_op::Read{{folder.write("small", "abc")}});
        ASSERT_TRUE(small);
        EXPECT_EQ(std::get<FileRead>(*small).bytes, (Bytes{'a', 'b', 'c'}));
    }
}

// A large read after a larger one was dropped lands in the released buffer: it holds the new file's
// bytes and nothing of the old one's.
TEST_F(ClientWithSystem, ALargeReadAfterALargerOneHoldsOnlyItsOwnFile) {
    const std::string old_file = folder.write("old.bin", std::string(std::size_t{40} << 20, 'o'));
    std::string content(std::size_t{30} << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i % 241);
    }
    const std::string new_file = folder.write("new.bin", content);
    {
        const auto old_answer = ask(client, read_op::Read{{old_file}});
        ASSERT_TRUE(old_answer);
        ASSERT_EQ(std::get<FileRead>(*old_answer).bytes.size(), std::size_t{40} << 20);
    }
    const auto answer = ask(client, read_op::Read{{new_file}});
    ASSERT_TRUE(answer);
    const auto& bytes = std::get<FileRead>(*answer).bytes;
    ASSERT_EQ(bytes.size(), content.size());
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content);
}

// A large file truncated while it is read, held open for writing elsewhere (so it is read to its
// end) or not (so it is sent from its descriptor under a lease, and the truncation waits for the
// answer): the answer is the file as it was at some moment of the read, the start of the old
// contents at least as long as the new size, and the next read sees the truncated file.
TEST_F(ClientWithSystem, AFileTruncatedDuringItsReadArrivesAsAStartOfItsContents) {
    constexpr std::size_t size = std::size_t{32} << 20;
    constexpr std::size_t truncated = std::size_t{1} << 20;
    std::string content(size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i % 239);
    }
    for (const bool open_elsewhere : {true, false}) {
        SCOPED_TRACE(open_elsewhere ? "open for writing elsewhere" : "not open elsewhere");
        const std::string file = folder.write(open_elsewhere ? "open.bin" : "closed.bin", content);
        const int writer = open_elsewhere ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC) : -1;
        auto id = client.submit({7, 0}, read_op::Read{{file}});
        ASSERT_TRUE(id);
        ASSERT_EQ(open_elsewhere ? ::ftruncate(writer, truncated) : ::truncate(file.c_str(), truncated), 0);
        const auto done = collect(client, 1);
        ASSERT_EQ(done.size(), 1U);
        ASSERT_TRUE(done[0].result);
        const auto& bytes = std::get<FileRead>(*done[0].result).bytes;
        EXPECT_GE(bytes.size(), truncated);
        EXPECT_LE(bytes.size(), size);
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content.substr(0, bytes.size()));
        const auto again = ask(client, read_op::Read{{file}});
        ASSERT_TRUE(again);
        EXPECT_EQ(std::get<FileRead>(*again).bytes.size(), truncated);
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

// Sizes around where large files start to be sent from their descriptor, and at the limit (a
// sparse file, so that no disk is spent on it): every byte arrives, and one byte over the limit
// is refused.
TEST_F(ClientWithSystem, FilesOfEveryEdgeSizeArriveExactly) {
    const std::uint64_t held = held_file_threshold;
    for (const std::uint64_t size : {std::uint64_t{0}, held - 1, held, held + 1, ops::max_read_size}) {
        const std::string file = folder / fmt::format("sized-{}", size);
        {
            std::ofstream out(file, std::ios::binary);
            const std::uint64_t written = std::min<std::uint64_t>(size, held + 1);
            for (std::uint64_t i = 0; i < written; ++i) {
                out.put(static_cast<char>(i % 253));
            }
        }
        ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
        // The largest file is 256 MiB through the helper's pipe: under the sanitizers on a loaded machine that
        // alone takes about as long as the usual limit, which is only there to end a hung read.
        const auto answer = ask(client, read_op::Read{{file}}, std::chrono::minutes(3));
        ASSERT_TRUE(answer) << size;
        const auto& read = std::get<FileRead>(*answer);
        ASSERT_EQ(read.bytes.size(), size);
        EXPECT_EQ(read.facts.size, size);
        for (const std::uint64_t i : {std::uint64_t{0}, held / 2, held, size / 2, size - 1}) {
            if (i < size) {
                EXPECT_EQ(read.bytes[i], i <= held ? static_cast<std::uint8_t>(i % 253) : 0) << size << " at " << i;
            }
        }
    }
    const std::string over = folder / "over";
    std::ofstream(over).close();
    ASSERT_EQ(::truncate(over.c_str(), static_cast<off_t>(ops::max_read_size + 1)), 0);
    const auto refused = ask(client, read_op::Read{{over}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(std::get<FsError>(refused.error()).kind, IoKind::FileTooLarge);
}

// A file someone holds open for writing cannot be held while it is sent; it is read into memory
// to its end instead, and a later read sees what the writer changed.
TEST_F(ClientWithSystem, AFileOpenForWritingElsewhereIsReadToItsEnd) {
    const std::string file = folder / "written.bin";
    const int writer = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    std::string content(std::size_t{3} << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 13);
    }
    ASSERT_EQ(::write(writer, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    for (int round = 0; round < 2; ++round) {
        const auto answer = ask(client, read_op::Read{{file}});
        ASSERT_TRUE(answer);
        const auto& bytes = std::get<FileRead>(*answer).bytes;
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content) << round;
        content.resize(content.size() / 2);
        ASSERT_EQ(::ftruncate(writer, static_cast<off_t>(content.size())), 0);
    }
    ::close(writer);
}

// Resident memory of a process that the system cannot take back at will: pages released with
// MADV_FREE are left out, and so is the address sanitizer's shadow, which mirrors every mapping the
// process has touched and keeps what it mirrored.
std::size_t resident_bytes(pid_t pid) {
    constexpr std::uintptr_t shadow_begin = 0x00007fff8000;
    constexpr std::uintptr_t shadow_end = 0x10007fff8000;
    std::ifstream maps(fmt::format("/proc/{}/smaps", pid));
    std::string line;
    bool shadow = false;
    std::size_t total = 0;
    while (std::getline(maps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
            const std::uintptr_t begin = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            shadow = begin >= shadow_begin && begin < shadow_end;
        } else if (line.starts_with("Rss:") && !shadow) {
            total += std::stoull(line.substr(4)) * 1024;
        } else if (line.starts_with("LazyFree:") && !shadow) {
            total -= std::stoull(line.substr(9)) * 1024;
        }
    }
    EXPECT_GT(total, 0u) << "no resident size for process " << pid;
    return total;
}

// The read helper this process started: a child whose first argument is the helper flag.
pid_t helper_child() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid) {
            std::ifstream command(fmt::format("/proc/{}/cmdline", pid));
            const std::string line((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
            if (line.find("--qvl-fs-helper") != std::string::npos) {
                return pid;
            }
        }
    }
    return -1;
}

TEST_F(ClientWithSystem, MemoryGoesBackAfterALargeReadIsDropped) {
    constexpr std::size_t size = std::size_t{40} << 20;
    constexpr std::size_t slack = std::size_t{16} << 20;
    const std::string file = folder / "large.bin";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string block(std::size_t{1} << 20, 'm');
        for (std::size_t written = 0; written < size; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    ASSERT_TRUE(ask(client, read_op::Metadata{{"/"}}));
    const pid_t helper = helper_child();
    ASSERT_GT(helper, 0);
    const std::size_t client_start = resident_bytes(::getpid());
    const std::size_t helper_start = resident_bytes(helper);
    {
        ASSERT_TRUE(client.submit({7, 0}, read_op::Read{{file}}));
        std::vector<protocol::Completion> done;
        while (done.empty()) {
            ASSERT_TRUE(client.wait(std::chrono::seconds(20)));
            done = client.poll();
        }
        ASSERT_TRUE(done[0].result);
        ASSERT_EQ(std::get<FileRead>(*done[0].result).bytes.size(), size);
        // The answer itself is held while it is looked at.
        EXPECT_GT(resident_bytes(::getpid()), client_start + size - slack);
    }
    // An answer after the large one: the helper has let go of the large frame by then.
    ASSERT_TRUE(ask(client, read_op::Metadata{{"/"}}));
    EXPECT_LT(resident_bytes(::getpid()), client_start + slack);
    EXPECT_LT(resident_bytes(helper), helper_start + slack);
}

constexpr std::size_t one_mb = std::size_t{1} << 20;

// The buffers that carry file contents: a released large buffer's memory goes back to the system,
// and its mapping serves the next buffer that fits.

// Whether any page of the range is still mapped in this process.
bool still_mapped(const std::uint8_t* data, std::size_t size) {
    const long page = ::sysconf(_SC_PAGESIZE);
    unsigned char resident = 0;
    for (std::size_t offset = 0; offset < size; offset += static_cast<std::size_t>(page)) {
        if (::mincore(const_cast<std::uint8_t*>(data) + offset, 1, &resident) == 0 || errno != ENOMEM) {
            return true;
        }
    }
    return false;
}

// The lazily freed bytes of the mapping that holds `data`, or nothing when no mapping does.
std::optional<std::size_t> lazily_freed_in_mapping_of(const std::uint8_t* data) {
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const std::uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = address >= begin && address < end;
        } else if (inside && line.starts_with("LazyFree:")) {
            return std::stoull(line.substr(9)) * 1024;
        }
    }
    return std::nullopt;
}

TEST(ByteAllocator, AReleasedLargeBufferServesTheNextThatFitsAndGivesItsMemoryBack) {
    const std::uint8_t* first = nullptr;
    {
        Bytes large(40 * one_mb);
        std::memset(large.data(), 'a', large.size());
        first = large.data();
    }
    // Its pages are the system's to take (or the whole range is gone when memory is short).
    const auto freed = lazily_freed_in_mapping_of(first);
    if (freed) {
        EXPECT_GE(*freed, 40 * one_mb - 2 * one_mb);
    } else {
        EXPECT_FALSE(still_mapped(first, 40 * one_mb));
    }
    Bytes smaller(30 * one_mb);
    if (freed) {
        // The kept range is cut to the new buffer's size; the rest is unmapped.
        EXPECT_EQ(smaller.data(), first);
        EXPECT_FALSE(still_mapped(first + 30 * one_mb, 10 * one_mb));
    }
    std::memset(smaller.data(), 'b', smaller.size());
    EXPECT_EQ(smaller[0], 'b');
    EXPECT_EQ(smaller[smaller.size() - 1], 'b');
}

TEST(ByteAllocator, WithoutKeepingAReleasedLargeBufferIsUnmappedAtOnce) {
    byte_allocator::keep_released_ranges(false);
    const std::uint8_t* data = nullptr;
    {
        Bytes large(8 * one_mb);
        std::memset(large.data(), 'c', large.size());
        data = large.data();
    }
    byte_allocator::keep_released_ranges(true);
    EXPECT_FALSE(still_mapped(data, 8 * one_mb));
}

// A fresh large buffer holds the pages its bytes fill and no more: its last, part-filled huge page is not
// faulted in whole. In a process of its own, whose allocator has no released range to hand out instead.
TEST(ByteAllocatorDeathTest, AFreshLargeBufferHoldsNoPagePastItsBytes) {
    EXPECT_EXIT(
        {
            Bytes buffer(4 * one_mb + 100'000);
            std::memset(buffer.data(), 'd', buffer.size());
            const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            const std::size_t used = (buffer.size() + page - 1) / page * page;
            const std::size_t mapped = 6 * one_mb;
            std::vector<unsigned char> resident((mapped - used) / page);
            const bool none_past = ::mincore(buffer.data() + used, mapped - used, resident.data()) == 0 &&
                                   std::ranges::none_of(resident, [](unsigned char pages) { return (pages & 1) != 0; });
            std::_Exit(none_past ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ClientWithSystem, RepoRootMatchesGitIncludingLinkedWorktrees) {
    const std::string main_repo = folder / "main";
    const std::string linked = folder / "linked";
    ::mkdir(main_repo.c_str(), 0700);
    git(main_repo, {"init", "-q"});
    folder.write("main/src/deep/file.s", "nop\n");
    git(main_repo, {"add", "."});
    git(main_repo, {"commit", "-q", "-m", "first"});
    git(main_repo, {"worktree", "add", "-q", linked, "-b", "side"});
    struct stat status {};
    ASSERT_EQ(::lstat((linked + "/.git").c_str(), &status), 0);
    ASSERT_TRUE(S_ISREG(status.st_mode)); // a linked worktree's .git is a file

    for (const std::string& path : {main_repo, main_repo + "/src/deep", main_repo + "/src/deep/file.s",
                                    linked + "/src/deep", linked + "/src/deep/file.s", main_repo + "/src/not-there"}) {
        const auto answer = ask(client, read_op::RepoRoot{{path}});
        ASSERT_TRUE(answer) << path;
        const auto& root = std::get<read_value::RepoRoot>(*answer).root;
        ASSERT_TRUE(root) << path;
        const std::string start =
            path.ends_with(".s") || path.ends_with("not-there") ? path.substr(0, path.rfind('/')) : path;
        EXPECT_EQ(root->path, git(start, {"rev-parse", "--show-toplevel"})) << path;
    }
    const auto outside = ask(client, read_op::RepoRoot{{folder.path()}});
    ASSERT_TRUE(outside);
    // The test folder lies outside any repository unless the temporary folder itself is in one.
    if (run_program({"git", "-C", folder.path(), "rev-parse", "--show-toplevel"}).exit_status != 0) {
        EXPECT_FALSE(std::get<read_value::RepoRoot>(*outside).root);
    }
}

// The host's window thread waits on the doorbell instead of a polling timer: every answer rings it, and what
// rang stays rung until a poll takes it, so no answer waits for a later tick.
TEST_F(ClientWithSystem, AnAnswerRingsTheDoorbellUntilAPollTakesIt) {
    const auto bell = client.doorbell();
    EXPECT_FALSE(bell->wait_rung(std::chrono::milliseconds(0))) << "rung before anything was asked";
    auto id = client.submit({3, 0}, read_op::Read{{folder.write("rung.txt", "rung")}});
    ASSERT_TRUE(id);
    std::vector<protocol::Completion> done;
    while (done.empty()) {
        const auto rung = bell->wait_rung(std::chrono::seconds(60));
        ASSERT_TRUE(rung) << "no news of the read";
        EXPECT_FALSE(bell->wait_taken(*rung, std::chrono::milliseconds(0)));
        done = client.poll();
        EXPECT_TRUE(bell->wait_taken(*rung, std::chrono::milliseconds(0)));
    }
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done[0].id, *id);
    ASSERT_TRUE(done[0].result);
    const auto& read = std::get<FileRead>(*done[0].result);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "rung");
}

TEST_F(ClientWithSystem, ThreadsCarryTheirNames) {
    ASSERT_TRUE(ask(client, read_op::Metadata{{"/"}}));
    const auto names = testing::thread_names();
    EXPECT_TRUE(names.contains("qvl-fs-supervis")); // the first 15 characters of "qvl-fs-supervisor"
    EXPECT_TRUE(names.contains("qvl-fs-reaper"));
    EXPECT_TRUE(names.contains("qvl-fs-reader-1"));
}

} // namespace
} // namespace editor::fs_agent
