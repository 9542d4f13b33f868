/*
 * Feeds hand-written bytes and encoded requests through real pipes into read_frame and checks how
 * it tells a request, the end of input and the kinds of failure apart. A frame is a 4-byte length,
 * lowest byte first, followed by a body of that many bytes. The outer result holds an error, the
 * inner one is empty when the input ends between frames.
 */
#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

// A pipe whose reading end sees exactly the bytes written before the writing end closes.
struct Stream {
    int fds[2] = {-1, -1};
    // Everything is written before anyone reads, so the bytes must fit into the pipe's buffer or
    // the write would block for good. Closing the writing end lets the reader see the end of
    // input.
    explicit Stream(const Bytes& bytes) {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_TRUE(write_all(fds[1], bytes));
        ::close(fds[1]);
    }
    ~Stream() { ::close(fds[0]); }
};

std::expected<std::optional<Request>, FrameError> read_one(const Bytes& bytes) {
    Stream stream(bytes);
    FdSource source(stream.fds[0]);
    BodyBuffer body;
    return read_frame<Request>(source, body);
}

TEST(FrameReading, EndsAndFailuresAreTold) {
    // No bytes at all is a normal end: a success that holds no request.
    auto clean = read_one({});
    ASSERT_TRUE(clean);
    EXPECT_FALSE(*clean);

    auto short_header = read_one({0x08, 0x00});
    ASSERT_FALSE(short_header);
    EXPECT_EQ(short_header.error().kind, FrameError::Kind::Truncated);
    EXPECT_EQ(short_header.error().text(), "the message ended part-way");

    // The header announces 8 bytes, but only 2 follow.
    auto short_body = read_one({0x08, 0x00, 0x00, 0x00, 0x05, 0x00});
    ASSERT_FALSE(short_body);
    EXPECT_EQ(short_body.error().kind, FrameError::Kind::Truncated);

    // Lowest byte first this is 0x20000001, or 536870913, one more than the limit.
    auto too_large = read_one({0x01, 0x00, 0x00, 0x20, 0x00});
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, FrameError::Kind::TooLarge);
    EXPECT_EQ(too_large.error().text(), "the message claims to be 536870913 bytes");

    // Both announced bytes are there, so the failure comes from decoding them.
    auto undecodable = read_one({0x02, 0x00, 0x00, 0x00, 0x01, 0x00});
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error().kind, FrameError::Kind::Undecodable);
}

TEST(FrameReading, ConsecutiveFramesReuseOneBuffer) {
    Bytes bytes;
    for (std::uint64_t id : {1, 2, 300}) {
        auto frame = encode_frame(Request{id, 0, {id, 0}, read_op::List{{std::string(id, 'p')}}});
        ASSERT_TRUE(frame);
        bytes.insert(bytes.end(), frame->begin(), frame->end());
    }
    Stream stream(bytes);
    // The source may read ahead into later frames, so one source has to serve the whole loop.
    BufferedFdSource source(stream.fds[0], 8192);
    BodyBuffer body;
    for (std::uint64_t id : {1, 2, 300}) {
        auto request = read_frame<Request>(source, body);
        ASSERT_TRUE(request && *request);
        EXPECT_EQ((*request)->id, id);
        EXPECT_EQ(std::get<read_op::List>((*request)->op).path.path.size(), id);
    }
    auto end = read_frame<Request>(source, body);
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end);
}

TEST(FrameReading, HeaderAtTheLimitIsAcceptedAndReadsTheBody) {
    // A header announcing exactly the limit is not refused as too large: the stream then ends.
    auto at_limit = read_one({0x00, 0x00, 0x00, 0x20, 0x05});
    ASSERT_FALSE(at_limit);
    // 0x20000000 is the limit itself, so the reader goes on to the body and finds 1 byte.
    EXPECT_EQ(at_limit.error().kind, FrameError::Kind::Truncated);
}

} // namespace
} // namespace editor::fs_agent
