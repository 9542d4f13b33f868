// Large reply bodies: a file's bytes go straight into the buffer the caller keeps, other large
// records still decode whole, and the frame buffer does not keep what one large frame needed.

#include <editor/fs_agent/frame.hpp>
#include <editor/fs_agent/protocol.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace editor::fs_agent {
namespace {

// Serves bytes from memory and remembers where each read put them.
class RecordingSource : public ByteSource {
  public:
    explicit RecordingSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Hands out at most 1 MiB a call, so a larger body takes several reads. At the end of the
    // bytes it returns 0, which stands for the end of input, and records nothing.
    std::expected<std::size_t, IoError> read_some(std::uint8_t* into, std::size_t size) override {
        const std::size_t n = std::min({size, bytes_.size() - at_, std::size_t{1} << 20});
        std::memcpy(into, bytes_.data() + at_, n);
        at_ += n;
        if (n > 0) {
            writes.emplace_back(into, n);
        }
        return n;
    }
    // The addresses are only compared, never read through, since a buffer may be gone by the time
    // a test looks at them.
    std::vector<std::pair<const std::uint8_t*, std::size_t>> writes;

  private:
    Bytes bytes_;
    // Never passes the size of bytes_, so the subtraction in read_some can't wrap around.
    std::size_t at_ = 0;
};

Bytes frames_of(const std::vector<Reply>& replies) {
    Bytes all;
    for (const auto& reply : replies) {
        auto frame = encode_frame(reply);
        EXPECT_TRUE(frame);
        all.insert(all.end(), frame->begin(), frame->end());
    }
    return all;
}

// The id shifts the pattern so that two files differ, and the step of 131 makes neighbouring bytes
// differ, so misplaced data shows up. With id 7 the bytes start 7, 138, 13, the last being 269
// modulo 256.
Reply file_reply(std::uint64_t id, std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 131 + id);
    }
    FileRead file{WirePath{"/big"}, FileFacts{EntryKind::file(), size, std::nullopt, false}, std::move(bytes)};
    return Reply{id, 0, {1, 0}, OpKind::Read, WirePath{"/big"}, ReadValue(std::move(file))};
}

TEST(FramePayload, FileBytesAreReadIntoTheBufferTheCallerGets) {
    const Reply sent = file_reply(7, 3 << 20);
    // The small second reply shows that reading the large one stopped exactly at the end of its
    // frame.
    RecordingSource source(frames_of({sent, file_reply(8, 10)}));
    BodyBuffer body;
    auto got = read_frame<Reply>(source, body);
    ASSERT_TRUE(got && *got) << (got ? "" : got.error().text());
    ASSERT_EQ(**got, sent);
    const Bytes& bytes = std::get<FileRead>(*(*got)->result).bytes;
    // Every byte past the first part came from a read aimed inside the caller's own buffer.
    std::size_t landed = 0;
    for (const auto& [into, size] : source.writes) {
        if (into >= bytes.data() && into + size <= bytes.data() + bytes.size()) {
            landed += size;
        }
    }
    // Only what arrived with the first part of the frame, at most frame_head_bytes, may have been
    // copied over from elsewhere.
    EXPECT_GT(landed, bytes.size() - frame_head_bytes);
    // The body buffer never had to grow to the 3 MiB of the file.
    EXPECT_LE(body.capacity(), frame_head_bytes);

    auto next = read_frame<Reply>(source, body);
    ASSERT_TRUE(next && *next);
    EXPECT_EQ((*next)->id, 8u);
}

TEST(FramePayload, LargeRecordsOfOtherKindsDecodeWholeAndTheBufferIsReleased) {
    Listing listing;
    for (int i = 0; i < 40'000; ++i) {
        const std::string name = "entry-" + std::to_string(i);
        listing.entries.push_back({WireName{name}, WirePath{"/folder/" + name}, EntryKind::file()});
    }
    const Reply big{1, 0, {1, 0}, OpKind::List, WirePath{"/folder"}, ReadValue(listing)};
    // A request with bytes after it that run past the first part: they are skipped.
    Bytes padded = *encode_frame(Request{2, 0, {0, 0}, read_op::Metadata{{"/a"}}});
    // Twice the first part, so the extra bytes can't all arrive with it and the rest must be
    // skipped separately.
    const std::size_t padding = frame_head_bytes * 2;
    padded.insert(padded.end(), padding, 0xEE);
    // The length in front of a frame doesn't count its own 4 bytes. It is rewritten to cover the
    // padding, or the reader would take the padding for the next frame.
    const std::uint32_t length = static_cast<std::uint32_t>(padded.size() - 4);
    std::memcpy(padded.data(), &length, 4);
    Bytes stream = frames_of({big});
    stream.insert(stream.end(), padded.begin(), padded.end());
    const Bytes last = *encode_frame(Request{3, 0, {0, 0}, read_op::Metadata{{"/b"}}});
    stream.insert(stream.end(), last.begin(), last.end());

    RecordingSource source(std::move(stream));
    BodyBuffer body;
    auto listed = read_frame<Reply>(source, body);
    ASSERT_TRUE(listed && *listed) << (listed ? "" : listed.error().text());
    EXPECT_EQ(**listed, big);
    // Decoding the whole listing needed a large buffer, which has to be given up again afterwards.
    EXPECT_LE(body.capacity(), kept_body_bytes);

    auto first = read_frame<Request>(source, body);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->id, 2u);
    auto second = read_frame<Request>(source, body);
    ASSERT_TRUE(second && *second);
    // Reaching id 3 proves that the padding was skipped to its last byte.
    EXPECT_EQ((*second)->id, 3u);
}

TEST(FramePayload, AFileReplyCutShortIsTruncated) {
    Bytes stream = frames_of({file_reply(1, 1 << 20)});
    // The header still announces the full length, so the source runs dry one byte early.
    stream.resize(stream.size() - 1);
    RecordingSource source(std::move(stream));
    BodyBuffer body;
    auto got = read_frame<Reply>(source, body);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, FrameError::Kind::Truncated);
}

} // namespace
} // namespace editor::fs_agent
