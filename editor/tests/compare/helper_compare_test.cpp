// The real program in helper mode answers the four comparison requests.

#include <editor/comparison/execute.hpp>
#include <editor/comparison/messages.hpp>
#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include "comparison/repository/baseline.hpp"
#include "compare/git_fixture.hpp"
#include "fs_agent/helper_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace editor::comparison;
namespace fa = editor::fs_agent;

// Encodes the comparison request first, then wraps those bytes in a Compare operation and frames
// the whole. The id is what the test later uses to match a reply to its request.
std::string frame_of(std::uint64_t id, const Request& request) {
    fa::Request wire{id, 0, {7, 7}, fa::read_op::Compare{fa::ComparePayload{encode(request)}}};
    auto bytes = fa::encode_frame(wire);
    EXPECT_TRUE(bytes);
    return std::string(bytes->begin(), bytes->end());
}

// A pipe may deliver fewer bytes than asked for, so this reads on until `size` is used up. End of
// input and a read error both give false, and the buffer may then be partly filled.
bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::read(fd, into, size);
        if (got <= 0) {
            return false;
        }
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Sends the frames to a running helper, reads one reply per frame, then closes its input.
std::string exchange(const std::string& input, std::size_t count, int& status) {
    auto helper = fa::start_helper_process(TAMLORE_CORVANA_EXE, "");
    EXPECT_TRUE(helper);
    EXPECT_EQ(::write(helper->stdin_fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    std::string out;
    // `count` must equal the number of frames sent. The helper's input is still open here, so
    // waiting for one reply too many could block instead of seeing the end of output.
    for (std::size_t i = 0; i < count; ++i) {
        std::string head(4, '\0');
        if (!read_exactly(helper->stdout_fd, head.data(), 4)) {
            break;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(head.data());
        // The length prefix is four bytes, lowest first: 0x10 0x01 0x00 0x00 gives 16 + 256 = 272.
        // It counts the body only, not the prefix itself.
        std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        std::string body(length, '\0');
        if (!read_exactly(helper->stdout_fd, body.data(), length)) {
            break;
        }
        // A frame is appended only once its body is complete, so leaving the loop early never
        // passes a cut-off frame to replies_of.
        out += head + body;
    }
    ::close(helper->stdin_fd);
    ::close(helper->stdout_fd);
    // The helper's input is closed before the wait, so a helper that runs until end of input can
    // exit and be collected.
    int raw = 0;
    ::waitpid(helper->pid, &raw, 0);
    // Death by a signal is reported as -1, which the caller's check for 0 turns into a failure.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Walks the frames that exchange collected, stepping over prefix and body each time. A 10-byte
// body moves `at` from 0 to 14.
std::vector<fa::Reply> replies_of(const std::string& out) {
    std::vector<fa::Reply> replies;
    std::size_t at = 0;
    while (at + 4 <= out.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(out.data() + at);
        std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::size_t>(p[3]) << 24;
        fa::BodyReader reader(std::span(p + 4, length));
        fa::Reply reply;
        decode(reader, reply);
        EXPECT_TRUE(reader.ok()) << reader.error();
        replies.push_back(std::move(reply));
        at += 4 + length;
    }
    return replies;
}

TEST(HelperComparison, AnswersAllFourRequests) {
    editor::testing::GitRepo repo;
    repo.write("a.asm", "lda #0\n");
    repo.commit_all("one");
    repo.write("a.asm", "lda #1\n");
    // `main` holds "lda #0" while the file on disk now says "lda #1". The scan against this
    // baseline should therefore find exactly one modified file.
    auto baseline = baseline::resolve(repo.root(), "main", ComparisonMode::Direct);
    ASSERT_TRUE(baseline);

    std::string input = frame_of(1, request::Survey{{RepoCandidate{WirePath{repo.root()}, "repo"}}}) +
                        frame_of(2, request::References{WirePath{repo.root()}}) +
                        frame_of(3, request::Resolve{WirePath{repo.root()}, "nope", ComparisonMode::Direct}) +
                        frame_of(4, request::Scan{*baseline, {}});
    int status = -1;
    auto replies = replies_of(exchange(input, 4, status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(replies.size(), 4u);
    // Two requests of one scope may run at once, so replies can pass each other.
    std::sort(replies.begin(), replies.end(), [](const fa::Reply& x, const fa::Reply& y) { return x.id < y.id; });
    // Unpacks a successful reply. It dereferences `result`, so it must not be used on the third
    // reply, which carries an error.
    auto value = [](const fa::Reply& reply) -> Response {
        auto decoded = decode_response(std::get<fa::read_value::Compare>(*reply.result).response.bytes);
        EXPECT_TRUE(decoded) << decoded.error();
        return *decoded;
    };
    auto survey = std::get<response::Survey>(value(replies[0]));
    ASSERT_EQ(survey.repositories.size(), 1u);
    EXPECT_EQ(survey.repositories[0].root.path, repo.root());
    auto refs = std::get<response::References>(value(replies[1]));
    EXPECT_EQ(refs.listing.suggested, "main");
    ASSERT_EQ(replies[2].id, 3u);
    // Request 3 asks for a revision that doesn't exist; the failure travels as an encoded
    // comparison error inside the reply.
    ASSERT_FALSE(replies[2].result);
    auto error = decode_error(std::get<fa::read_error::Compare>(replies[2].result.error()).error.bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(display(*error), "no revision named `nope` in this repository");
    auto scan = std::get<response::Scan>(value(replies[3]));
    ASSERT_EQ(scan.changed.size(), 1u);
    EXPECT_EQ(scan.changed[0].path.path, "a.asm");
    EXPECT_EQ(scan.changed[0].kind, scan::ChangeKind::Modified);
}

TEST(HelperComparison, AnAnswerPastTheFrameLimitBecomesOneError) {
    fa::Bytes answer(5000, 1);
    // The limit covers more than the answer's own bytes: 5000 is refused under 8192, with 3192 to
    // spare, but accepted when 4096 bytes are left beside it.
    auto too_big = editor::comparison::fitted_reply(answer, 8192);
    ASSERT_FALSE(too_big);
    auto error = decode_error(std::get<fa::read_error::Compare>(too_big.error()).error.bytes);
    ASSERT_TRUE(error);
    EXPECT_EQ(display(*error), "comparison: the answer of 5000 bytes is past the 8192-byte message limit");
    auto fits = editor::comparison::fitted_reply(answer, 5000 + 4096);
    ASSERT_TRUE(fits);
    EXPECT_EQ(std::get<fa::read_value::Compare>(*fits).response.bytes.size(), 5000u);
}

} // namespace
