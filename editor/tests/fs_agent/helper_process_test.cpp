// Drives the real program in helper mode over its standard streams, byte for byte.

#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>
#include <editor/fs_agent/server.hpp>

#include "fs_agent/helper_process.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_folder.hpp"

#include <core/unique_fd.hpp>
#include <test_support/running_program.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using testing::run_program;

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<Reply> replies_in(const std::string& out) {
    std::vector<Reply> replies;
    std::size_t at = 0;
    while (at + 4 <= out.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(out.data() + at);
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        BodyReader reader(std::span(p + 4, length));
        Reply reply;
        decode(reader, reply);
        EXPECT_TRUE(reader.ok()) << reader.error();
        replies.push_back(std::move(reply));
        at += 4 + length;
    }
    EXPECT_EQ(at, out.size());
    return replies;
}

// Whether the descriptor has something to read (or has ended) within the time.
bool readable_within(int fd, std::chrono::milliseconds time) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(time.count())) > 0;
}

// A helper kept running while the test writes requests and reads each reply.
class LiveHelper {
  public:
    LiveHelper() : process_(*start_helper_process(TAMLORE_CORVANA_EXE, "")) {}
    // A helper that finds its programs (git) in `programs` first.
    explicit LiveHelper(const std::string& programs) : process_(started_with_path(programs)) {}
    ~LiveHelper() {
        if (process_.stdin_fd >= 0) {
            finish();
        }
    }
    void send(const std::string& bytes) {
        ASSERT_TRUE(
            write_all(process_.stdin_fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    }
    // The next reply frame's raw bytes.
    std::string next_frame() {
        std::string frame(4, '\0');
        if (!read_exactly(frame.data(), 4)) {
            return {};
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
        const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        frame.resize(4 + length);
        return read_exactly(frame.data() + 4, length) ? frame : std::string();
    }
    // Exactly `size` bytes of the reply stream, or fewer when it ends first.
    std::string read_part(std::size_t size) {
        std::string part(size, '\0');
        std::size_t have = 0;
        while (have < size) {
            const ssize_t got = ::read(process_.stdout_fd, part.data() + have, size - have);
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        part.resize(have);
        return part;
    }
    pid_t pid() const { return process_.pid; }
    // Whether a reply starts arriving within the time.
    bool answers_within(std::chrono::milliseconds time) const { return readable_within(process_.stdout_fd, time); }
    // Closes the helper's input and gives its exit status.
    int finish() {
        ::close(process_.stdin_fd);
        process_.stdin_fd = -1;
        ::close(process_.stdout_fd);
        int status = 0;
        ::waitpid(process_.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    static StartedHelper started_with_path(const std::string& programs) {
        const char* was = std::getenv("PATH");
        const std::string old_path = was ? was : "";
        ::setenv("PATH", (programs + ":" + old_path).c_str(), 1);
        auto started = start_helper_process(TAMLORE_CORVANA_EXE, "");
        ::setenv("PATH", old_path.c_str(), 1);
        return *started;
    }
    bool read_exactly(char* into, std::size_t size) {
        while (size > 0) {
            const ssize_t got = ::read(process_.stdout_fd, into, size);
            if (got <= 0) {
                return false;
            }
            into += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    StartedHelper process_;
};

TEST(HelperProgram, AnswersTheDocumentedRequestBytes) {
    LiveHelper helper;
    // Read of /a with id 5, epoch 0 and scope (0, 3), exactly as written on the pipe.
    helper.send(std::string("\x08\x00\x00\x00\x05\x00\x00\x03\x01\x02\x2F\x61", 12));
    const std::string frame = helper.next_frame();
    EXPECT_EQ(helper.finish(), 0);
    const auto replies = replies_in(frame);
    ASSERT_EQ(replies.size(), 1U);
    const Reply& reply = replies[0];
    EXPECT_EQ(reply.id, 5U);
    EXPECT_EQ(reply.epoch, 0U);
    EXPECT_EQ(reply.scope, (FsScope{0, 3}));
    EXPECT_EQ(reply.op, OpKind::Read);
    EXPECT_EQ(reply.path, WirePath{"/a"});
    ASSERT_FALSE(reply.result);
    const auto& error = std::get<FsError>(reply.result.error());
    EXPECT_EQ(error.kind, IoKind::NotFound);
    EXPECT_EQ(error.message, "No such file or directory (os error 2)");
    // The reply's first bytes: id, epoch, scope, kind, path alternative 0, the path, Err, Fs.
    const std::string body = frame.substr(4);
    EXPECT_EQ(body.substr(0, 11), std::string("\x05\x00\x00\x03\x01\x00\x02/a\x01\x00", 11));
}

// A stream that was read to its end.
class StringSource : public ByteSource {
  public:
    explicit StringSource(const std::string& bytes) : bytes_(bytes) {}
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, n, into);
        at_ += n;
        return n;
    }

  private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

std::string read_request(std::uint64_t id, const std::string& path) {
    return text_of(*encode_frame(Request{id, 0, {0, 0}, read_op::Read{{path}}}));
}

// A file of `size` bytes of a pattern, its contents given back.
std::string patterned_file(const std::string& path, std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 7) ^ (i >> 12));
    }
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
    return content;
}

// Whether the system holds a lease on the file that a writer is waiting to break.
bool lease_breaking(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    const std::string inode = fmt::format(":{}", status.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find("BREAK") != std::string::npos &&
            line.find(inode + " ") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A large file is sent from its descriptor under a read lease: a program that truncates it while
// it is being sent waits until the whole file, as it was, has been sent.
std::string request_frame(const Request& request) {
    auto frame = encode_frame(request);
    EXPECT_TRUE(frame);
    return frame ? text_of(*frame) : std::string();
}

// A request stuck in the system (here a comparison whose git never answers, as on a hung mount)
// holds one worker only: requests sent after it are read and answered meanwhile.
TEST(HelperProgram, ARequestThatHangsLeavesTheOthersAnswered) {
    testing::TempFolder folder;
    const std::string started = folder / "started";
    const std::string release = folder / "release";
    ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    ::mkdir((folder / "bin").c_str(), 0700);
    // A folder that looks like a repository, so that the comparison asks git about it.
    ::mkdir((folder / "repo").c_str(), 0700);
    ::mkdir((folder / "repo/.git").c_str(), 0700);
    const std::string git = folder.write(
        "bin/git", fmt::format("#!/bin/sh\necho running > '{}'\nread answer < '{}'\nexit 1\n", started, release));
    ASSERT_EQ(::chmod(git.c_str(), 0700), 0);

    LiveHelper helper(folder / "bin");
    namespace cmp = comparison;
    helper.send(request_frame({1,
                               0,
                               {7, 7},
                               read_op::Compare{ComparePayload{
                                   cmp::encode(cmp::Request{cmp::request::References{WirePath{folder / "repo"}}})}}}));
    // The stand-in git says it runs: the comparison is under way, and stays so until released.
    {
        core::UniqueFd running(::open(started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(running);
        ASSERT_TRUE(readable_within(running.get(), std::chrono::seconds(30))) << "git never ran";
    }
    const std::string file = folder.write("file", "12345");
    constexpr std::uint64_t later = 6;
    for (std::uint64_t id = 2; id < 2 + later; ++id) {
        helper.send(request_frame({id, 0, {id, 0}, read_op::Metadata{{file}}}));
    }
    std::vector<std::uint64_t> answered;
    for (std::uint64_t n = 0; n < later; ++n) {
        ASSERT_TRUE(helper.answers_within(std::chrono::seconds(30))) << "the later requests wait for the stuck one";
        const auto replies = replies_in(helper.next_frame());
        ASSERT_EQ(replies.size(), 1U);
        ASSERT_TRUE(replies[0].result);
        EXPECT_EQ(std::get<read_value::Metadata>(*replies[0].result).facts.size, 5U);
        answered.push_back(replies[0].id);
    }
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7}));
    {
        std::ofstream go(release);
        go << "go\n";
    }
    const auto last = replies_in(helper.next_frame());
    ASSERT_EQ(last.size(), 1U);
    EXPECT_EQ(last[0].id, 1U);
    EXPECT_EQ(helper.finish(), 0);
}

TEST(HelperProgram, AWriterWaitsUntilALargeFileIsSentWhole) {
    testing::TempFolder folder;
    const std::string file = folder / "large.bin";
    const std::string content = patterned_file(file, std::size_t{6} << 20);
    LiveHelper helper;
    helper.send(read_request(1, file));
    // The pipe holds far less than the file, so the helper is still sending when this stops reading.
    std::string frame = helper.read_part(4096);
    ASSERT_EQ(frame.size(), 4096U);
    std::atomic<int> truncated{1};
    std::thread writer([&] { truncated = ::truncate(file.c_str(), 0); });
    ASSERT_TRUE(testing::eventually([&] { return lease_breaking(file); })) << "the truncate never waited";
    EXPECT_EQ(truncated.load(), 1);
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame.data());
    const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
    frame += helper.read_part(4 + length - frame.size());
    writer.join();
    EXPECT_EQ(truncated.load(), 0);
    EXPECT_EQ(helper.finish(), 0);
    const auto replies = replies_in(frame);
    ASSERT_EQ(replies.size(), 1U);
    ASSERT_TRUE(replies[0].result);
    const auto& read = std::get<FileRead>(*replies[0].result);
    EXPECT_EQ(read.facts.size, content.size());
    EXPECT_TRUE(text_of(read.bytes) == content);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_size, 0);
}

// A helper killed while it sends a large file leaves a frame that ends part-way, which the
// reading side reports as such rather than waiting or taking what came as the file.
TEST(HelperProgram, AHelperKilledWhileSendingAFileLeavesATruncatedFrame) {
    testing::TempFolder folder;
    const std::string file = folder / "large.bin";
    patterned_file(file, std::size_t{6} << 20);
    LiveHelper helper;
    helper.send(read_request(2, file));
    const std::string head = helper.read_part(4096);
    ASSERT_EQ(head.size(), 4096U);
    ASSERT_EQ(::kill(helper.pid(), SIGKILL), 0);
    const auto* p = reinterpret_cast<const std::uint8_t*>(head.data());
    const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
    EXPECT_GT(length, std::size_t{6} << 20);
    const std::string stream = head + helper.read_part(4 + length - head.size());
    EXPECT_LT(stream.size(), 4 + length);
    EXPECT_EQ(helper.finish(), -SIGKILL);

    StringSource source(stream);
    BodyBuffer body;
    const auto frame = read_frame<Reply>(source, body);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().kind, FrameError::Kind::Truncated);
}

TEST(HelperProgram, BadInputEndsTheHelperWithItsStatus) {
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string line;
    };
    const Bytes compare_request = *encode_frame(Request{1, 0, {0, 0}, read_op::Compare{{{0, 0}}}});
    const std::vector<Case> cases = {
        {"end of input", "", 0, ""},
        {"oversized length", std::string("\x01\x00\x00\x20", 4), 65,
         "tamlore-editor: read helper stopped: the message claims to be 536870913 bytes\n"},
        {"truncated header", std::string("\x08\x00", 2), 65,
         "tamlore-editor: read helper stopped: the message ended part-way\n"},
        {"truncated body", std::string("\x08\x00\x00\x00\x05\x00", 6), 65,
         "tamlore-editor: read helper stopped: the message ended part-way\n"},
        {"unknown operation", std::string("\x05\x00\x00\x00\x01\x00\x00\x00\x06", 9), 65,
         "tamlore-editor: read helper stopped: the message could not be decoded: "},
        {"overflowing varint", std::string("\x06\x00\x00\x00\xff\xff\xff\xff\xff\xff", 10), 65,
         "tamlore-editor: read helper stopped: the message could not be decoded: "},
        {"compare, then a bad frame", text_of(compare_request) + std::string("\x01\x00\x00\x20", 4), 65,
         "tamlore-editor: read helper stopped: the message claims to be 536870913 bytes\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_program({TAMLORE_CORVANA_EXE, "--qvl-fs-helper"}, c.input);
        EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.err;
        if (c.line.empty()) {
            EXPECT_EQ(result.err, "") << c.name;
        } else if (c.line.back() == '\n') {
            EXPECT_EQ(result.err, c.line) << c.name;
        } else {
            EXPECT_TRUE(result.err.starts_with(c.line)) << c.name << ": " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name;
        }
    }
}

// Nobody reads the helper's standard error: the line about the bad frame cannot be written, and
// the helper still ends with its own status instead of being killed by the broken pipe.
TEST(HelperProgram, ABadFrameWithNobodyReadingStandardErrorStillEndsWith65) {
    int errors[2];
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    ::close(errors[0]);
    const core::UniqueFd unread(errors[1]);
    using core::process::Stdio;
    using core::process::Stream;
    test_support::RunningProgram helper(
        {TAMLORE_CORVANA_EXE, "--qvl-fs-helper"},
        {.stdio = {.in = Stdio::Pipe, .out = Stdio::Null, .err = Stream::descriptor(unread.get())}});
    ASSERT_TRUE(helper.started()) << helper.start_error();
    const std::string oversized("\x01\x00\x00\x20", 4);
    EXPECT_TRUE(write_all(helper.child().stdin_pipe().get(),
                          std::span(reinterpret_cast<const std::uint8_t*>(oversized.data()), oversized.size())));
    helper.child().stdin_pipe().reset();
    EXPECT_EQ(helper.wait(), 65) << "a negative status is the signal that ended it";
}

// A comparison request is decoded with the frame that carries it: a body that is no request ends the helper
// like any undecodable frame (status 65, one line on standard error), and nothing is answered after it, not
// even the request that follows it. Bytes after a complete request are ignored.
TEST(HelperProgram, AnUndecodableComparisonRequestEndsTheHelper) {
    struct Case {
        const char* name;
        Bytes compare;
        int status;
    };
    const auto utf8 = [](std::string_view text) {
        Bytes bytes{static_cast<std::uint8_t>(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Bytes path = utf8("/nowhere-a-repository");
    const std::vector<Case> cases = {
        {"no request at all", {}, 65},
        {"request index out of range", {4}, 65},
        {"comparison mode out of range", join({{2}, path, utf8("main"), {2}}), 65},
        {"revision that is not UTF-8", join({{2}, path, {1, 0xff}, {0}}), 65},
        {"survey cut short", join({{0, 2}, path, {0}}), 65},
        {"label option byte of 2", join({{0, 1}, path, {2}}), 65},
        {"candidate count past 64 bits", {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}, 65},
    };
    for (const auto& c : cases) {
        const Bytes before = *encode_frame(Request{1, 0, {0, 0}, read_op::Metadata{WirePath{"/"}}});
        const Bytes bad = *encode_frame(Request{2, 0, {0, 1}, read_op::Compare{{c.compare}}});
        const Bytes after = *encode_frame(Request{3, 0, {0, 2}, read_op::Metadata{WirePath{"/"}}});
        const auto result =
            run_program({TAMLORE_CORVANA_EXE, "--qvl-fs-helper"}, text_of(before) + text_of(bad) + text_of(after));
        EXPECT_EQ(result.exit_status, c.status) << c.name << ": " << result.err;
        std::vector<std::uint64_t> answered;
        for (const auto& reply : replies_in(result.out)) {
            answered.push_back(reply.id);
        }
        EXPECT_TRUE(result.err.starts_with("tamlore-editor: read helper stopped: the message could not be "
                                           "decoded: "))
            << c.name << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.name;
        // The request before the bad frame may or may not have been answered; none after it is.
        EXPECT_TRUE(answered.empty() || answered == std::vector<std::uint64_t>{1}) << c.name;
    }

    // Bytes after a complete request are ignored: it is answered, and so is the request after it. The helper
    // stays open until all three answers are read, since one that sees the end of its input stops its work.
    testing::TempFolder base;
    auto helper = start_helper_process(TAMLORE_CORVANA_EXE, base / "tamlore-editor-fs-1-1");
    ASSERT_TRUE(helper) << helper.error();
    const Bytes trailing = join({{2}, path, utf8("main"), {1}, {0xde, 0xad}});
    ASSERT_TRUE(write_frame(helper->stdin_fd, Request{1, 0, {0, 0}, read_op::Metadata{WirePath{"/"}}}));
    ASSERT_TRUE(write_frame(helper->stdin_fd, Request{2, 0, {0, 1}, read_op::Compare{{trailing}}}));
    ASSERT_TRUE(write_frame(helper->stdin_fd, Request{3, 0, {0, 2}, read_op::Metadata{WirePath{"/"}}}));
    FdSource replies(helper->stdout_fd);
    BodyBuffer body;
    std::vector<std::uint64_t> answered;
    while (answered.size() < 3) {
        const auto reply = read_frame<Reply>(replies, body);
        ASSERT_TRUE(reply && *reply) << "answered so far: " << answered.size();
        answered.push_back((*reply)->id);
    }
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::uint64_t>{1, 2, 3}));
    ::close(helper->stdin_fd);
    int status = 0;
    ASSERT_EQ(::waitpid(helper->pid, &status, 0), helper->pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(HelperReplies, AnAnswerThatCannotBeEncodedBecomesUnsendable) {
    const Reply reply{21,
                      3,
                      {1, 1},
                      OpKind::List,
                      WirePath{"/d"},
                      Listing{{}, {{std::nullopt, WirePath{"/d"}, IoKind::Other, std::nullopt, "not \xff text"}}}};
    const auto frame = server::frame_reply(reply);
    ASSERT_TRUE(frame);
    BodyReader reader(std::span(frame->data() + 4, frame->size() - 4));
    Reply sent;
    decode(reader, sent);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(sent.id, 21U);
    EXPECT_EQ(sent.path, WirePath{"/d"});
    ASSERT_FALSE(sent.result);
    const auto& error = std::get<FsError>(sent.result.error());
    EXPECT_EQ(error.kind, IoKind::Unsendable);
    EXPECT_TRUE(error.message.starts_with("the answer could not be sent: the message could not be decoded: "))
        << error.message;
}

TEST(HelperInvocation, OnlyTheFirstArgumentCounts) {
    const char* helper[] = {"prog", "--qvl-fs-helper", nullptr};
    const char* second[] = {"prog", "x", "--qvl-fs-helper", nullptr};
    const char* longer[] = {"prog", "--qvl-fs-helper=1", nullptr};
    const char* none[] = {"prog", nullptr};
    EXPECT_TRUE(is_helper_invocation(2, helper));
    EXPECT_FALSE(is_helper_invocation(3, second));
    EXPECT_FALSE(is_helper_invocation(2, longer));
    EXPECT_FALSE(is_helper_invocation(1, none));
}

TEST(HelperInvocation, OwnExecutableIsThisProgram) {
    const std::string self = own_executable();
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(self.ends_with("editor_tests")) << self;
}

} // namespace
} // namespace editor::fs_agent
