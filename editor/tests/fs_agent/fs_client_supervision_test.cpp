// How the reader client starts, replaces and bounds its helper processes.

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/fs_client.hpp>

#include "client_completions.hpp"
#include "fs_agent/reply_stream.hpp"
#include "support/processes.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using testing::child_processes;
using testing::eventually;
using testing::process_exists;
using testing::TempFolder;

using testing::collect;

const FsError& error_of(const protocol::Completion& completion) {
    EXPECT_FALSE(completion.result.has_value());
    return std::get<FsError>(completion.result.error());
}

// A stand-in helper written for the shell, for helpers that misbehave.
std::string fake_helper(const TempFolder& folder, const std::string& body) {
    const std::string path = folder.write("fake-helper", "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Frames are a four-byte little-endian body length, then the body.
std::size_t complete_frames_in(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= 4) {
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            length |= std::uint64_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
        }
        if (bytes.size() - at - 4 < length) {
            break;
        }
        at += 4 + length;
        ++count;
    }
    return count;
}

ReadOp metadata_of(const std::string& path) {
    return read_op::Metadata{{path}};
}

TEST(ClientSupervision, AKilledHelperIsReplaced) {
    FsClient client(TAMLORE_CORVANA_EXE);
    ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
    ASSERT_EQ(collect(client, 1).size(), 1U);
    const auto first = child_processes();
    ASSERT_EQ(first.size(), 1U);
    const pid_t old_helper = *first.begin();
    ASSERT_EQ(::kill(old_helper, SIGKILL), 0);
    // The reader sees the end of its answers, the supervisor retires it and the reaper collects it.
    ASSERT_TRUE(eventually([&] {
        client.poll();
        return !process_exists(old_helper);
    }));

    auto id = client.submit({1, 0}, metadata_of("/"));
    ASSERT_TRUE(id);
    const auto done = collect(client, 1);
    ASSERT_EQ(done.size(), 1U);
    EXPECT_TRUE(done[0].result.has_value());
    const auto second = child_processes();
    ASSERT_EQ(second.size(), 1U);
    EXPECT_NE(*second.begin(), old_helper);
}

TEST(ClientSupervision, ReadsWrittenToAHelperThatDiesFailInOrder) {
    TempFolder folder;
    // Takes requests and never answers; keeps what it received so the test knows the writes landed.
    const std::string received = folder / "received";
    FsClient client(fake_helper(folder, "exec 3<&0\ncat <&3 3<&- > '" + received + "' &\nexec sleep 60 3<&-"));
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(*client.submit({1, 0}, metadata_of("/")));
    }
    std::set<pid_t> helpers;
    ASSERT_TRUE(eventually([&] {
        client.poll();
        helpers = child_processes();
        return helpers.size() == 1;
    }));
    // All three writes reach the helper before it dies.
    ASSERT_TRUE(eventually([&] { return complete_frames_in(received) == 3; }));
    // The helper runs in a process group of its own: the group is the whole fake helper.
    ::kill(-*helpers.begin(), SIGKILL);
    const auto failed = collect(client, 3);
    ASSERT_EQ(failed.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(failed[i].id, ids[i]);
        EXPECT_EQ(error_of(failed[i]).kind, IoKind::HelperStopped);
        EXPECT_EQ(error_of(failed[i]).message, "the read helper stopped");
        EXPECT_EQ(error_of(failed[i]).path, WirePath{"/"});
    }
    // The next read starts a new helper, even when the old one's end is still being handled.
    ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
    EXPECT_TRUE(eventually([&] {
        client.poll();
        const auto now = child_processes();
        return now.size() == 1 && *now.begin() != *helpers.begin();
    }));
}

// A helper killed while a large file's answer is on its way: the read fails as the helper's end, the
// bytes that arrived are dropped, and the helper is collected; whether the reader thread or the
// waiting client's own thread was reading the answer.
TEST(ClientSupervision, AHelperKilledPartWayThroughALargeAnswerFailsTheRead) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting" : "polling");
        TempFolder folder;
        const Reply reply{1, 0, {1, 0}, OpKind::Read, WirePath{"/big"}, FileRead{WirePath{"/big"}, {}, Bytes(8 << 20)}};
        const auto frame = encode_frame(reply);
        ASSERT_TRUE(frame);
        const std::string half = folder.write("half", std::string(frame->begin(), frame->begin() + frame->size() / 2));
        // Half of the answer goes out (more than the pipe holds, so the client is reading it when the
        // helper says so), then the helper waits to be killed.
        const std::string sent = folder / "sent";
        FsClient client(
            fake_helper(folder, "head -c 1 >/dev/null\ncat '" + half + "'\ntouch '" + sent + "'\nexec sleep 60"));
        ASSERT_TRUE(client.submit({1, 0}, read_op::Read{{"/big"}}));
        std::set<pid_t> helpers;
        ASSERT_TRUE(eventually([&] {
            client.poll();
            helpers = child_processes();
            return helpers.size() == 1 && std::filesystem::exists(sent);
        }));
        ::kill(-*helpers.begin(), SIGKILL);
        const auto failed = waiting ? testing::collect_waiting(client, 1) : collect(client, 1);
        ASSERT_EQ(failed.size(), 1U);
        EXPECT_EQ(error_of(failed[0]).kind, IoKind::HelperStopped);
        EXPECT_EQ(error_of(failed[0]).message, "the read helper stopped in the middle of an answer");
        EXPECT_TRUE(eventually([&] {
            client.poll();
            return child_processes().empty();
        }));
    }
}

// Whether the reader thread meets the bad answer (the client only polls) or the waiting client's own
// thread does: the helper answers only when let go through a pipe, by the test itself when it polls, and
// by the waiting thread once it holds the turn to read when it waits.
TEST(ClientSupervision, AnswersThatMakeNoSenseStopTheHelper) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting" : "polling");
        TempFolder folder;
        const std::string go = folder / "go";
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
        // Opened for both ends, so neither this opening nor the helper's waits for the other.
        const int let_go = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(let_go, 0);
        auto release = [let_go] { (void)::write(let_go, "g", 1); };
        struct Hooked {
            ~Hooked() { ReplyStream::set_caller_reading_hook({}); }
        } hooked;
        if (waiting) {
            ReplyStream::set_caller_reading_hook(release);
        }
        {
            FsClient client(fake_helper(folder, "head -c 1 >/dev/null\nhead -c 1 '" + go +
                                                    "' >/dev/null\nprintf '\\377\\377\\377\\377'\nexec sleep 60"));
            ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
            if (!waiting) {
                release();
            }
            const auto failed = waiting ? testing::collect_waiting(client, 1) : collect(client, 1);
            ASSERT_EQ(failed.size(), 1U);
            EXPECT_EQ(error_of(failed[0]).kind, IoKind::HelperStopped);
            EXPECT_EQ(error_of(failed[0]).message,
                      "the read helper's answers stopped making sense: the message claims to be 4294967295 bytes");
            // The helper is killed and collected, not left running.
            EXPECT_TRUE(eventually([&] {
                client.poll();
                return child_processes().empty();
            }));
        }
        ::close(let_go);
    }
}

TEST(ClientSupervision, RepeatedStartFailuresBecomeSticky) {
    TempFolder folder;
    const std::string missing = folder / "no-such-program";
    const std::string text =
        "the read helper could not be started (" + missing + "): No such file or directory (os error 2)";
    FsClient client(missing);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
    }
    const auto failed = collect(client, 3);
    ASSERT_EQ(failed.size(), 3U);
    for (const auto& completion : failed) {
        EXPECT_EQ(error_of(completion).kind, IoKind::HelperUnavailable);
        EXPECT_EQ(error_of(completion).message, text);
    }
    auto refused = client.submit({1, 0}, metadata_of("/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SubmitError::Kind::Failed);
    EXPECT_EQ(refused.error().text(), text);

    client.refresh();
    ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
    const auto again = collect(client, 1);
    ASSERT_EQ(again.size(), 1U);
    EXPECT_EQ(error_of(again[0]).message, text);
}

TEST(ClientSupervision, QueueLimitsRefuseThe65thWaitingRead) {
    FsClient client(TAMLORE_CORVANA_EXE);
    // Eight go to the helper; sixty-four wait in the client until the next poll.
    for (int i = 0; i < 72; ++i) {
        ASSERT_TRUE(client.submit({1, 0}, metadata_of("/"))) << i;
    }
    auto refused = client.submit({1, 0}, metadata_of("/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, SubmitError::Kind::Full);
    EXPECT_EQ(refused.error().text(), "64 reads are already waiting to be sent, which is as many as this editor holds");
    // Another scope may still send while it has room of its own.
    EXPECT_TRUE(client.submit({2, 0}, metadata_of("/")));
    const auto done = collect(client, 73);
    ASSERT_EQ(done.size(), 73U);
    for (std::size_t i = 0; i < done.size(); ++i) {
        EXPECT_TRUE(done[i].result.has_value());
    }
    EXPECT_EQ(client.outstanding(), 0U);
}

TEST(ClientSupervision, CancelWithdrawsQueuedAndSentReads) {
    FsClient client(TAMLORE_CORVANA_EXE);
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 9; ++i) {
        ids.push_back(*client.submit({1, 0}, metadata_of("/")));
    }
    auto queued = client.cancel(ids[8]);
    ASSERT_TRUE(queued);
    EXPECT_EQ(error_of(*queued).kind, IoKind::Cancelled);
    EXPECT_EQ(error_of(*queued).message, "this read is no longer wanted by the pane that asked for it");
    auto sent = client.cancel(ids[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->id, ids[0]);
    EXPECT_FALSE(client.cancel(ids[0]));
    EXPECT_FALSE(client.cancel(999));

    std::vector<protocol::Completion> done;
    ASSERT_TRUE(eventually([&] {
        auto more = client.poll();
        done.insert(done.end(), more.begin(), more.end());
        return client.outstanding() == 0;
    }));
    std::vector<std::uint64_t> answered;
    for (const auto& completion : done) {
        answered.push_back(completion.id);
        EXPECT_TRUE(completion.result.has_value());
    }
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::uint64_t>(ids.begin() + 1, ids.begin() + 8)));
}

TEST(ClientSupervision, DroppingTheClientEndsAndCollectsItsHelper) {
    pid_t helper = -1;
    {
        FsClient client(TAMLORE_CORVANA_EXE);
        ASSERT_TRUE(client.submit({1, 0}, metadata_of("/")));
        ASSERT_EQ(collect(client, 1).size(), 1U);
        helper = *child_processes().begin();
    }
    EXPECT_TRUE(eventually([&] { return !process_exists(helper); }));
}

} // namespace
} // namespace editor::fs_agent
