/*
 * Checks the two buffers that output and input pass through on their way. SynchronizedOutput lets
 * text through to the terminal until a begin marker, then holds it until the end marker, a size
 * limit or a flush. ChunkQueue takes chunks up to a byte limit and refuses the rest.
 */
#include "term/synchronized_output.hpp"
#include "term/terminal.hpp"

#include "screen_text.hpp"

#include <gtest/gtest.h>

namespace term {
namespace {

// Held as strings so that the tests can join and cut the markers.
const std::string BEGIN(SynchronizedOutput::BEGIN);
const std::string END(SynchronizedOutput::END);

TEST(SynchronizedOutput, BlockReachesTheScreenWhole) {
    Terminal t(20, 3);
    SynchronizedOutput sync;
    EXPECT_TRUE(sync.feed("abc" + BEGIN + "d", t));
    // "d" comes after the begin marker and is held back until the second call brings the end
    // marker.
    EXPECT_EQ(testing::grid_row(t, 0), "abc");
    EXPECT_TRUE(sync.active());
    EXPECT_TRUE(sync.feed("e" + END + "f", t));
    EXPECT_EQ(testing::grid_row(t, 0), "abcdef");
    EXPECT_FALSE(sync.active());
    EXPECT_TRUE(sync.pending().empty());
}

TEST(SynchronizedOutput, SplitMarkersAreRecognised) {
    Terminal t(20, 3);
    SynchronizedOutput sync;
    sync.feed("x" + BEGIN.substr(0, 5), t);
    // An unfinished marker is kept as pending and does not yet open a block.
    EXPECT_EQ(sync.pending(), BEGIN.substr(0, 5));
    EXPECT_FALSE(sync.active());
    sync.feed(BEGIN.substr(5) + "y", t);
    EXPECT_TRUE(sync.active());
    EXPECT_EQ(testing::grid_row(t, 0), "x");
    sync.feed(END.substr(0, 3), t);
    EXPECT_EQ(testing::grid_row(t, 0), "x");
    sync.feed(END.substr(3), t);
    EXPECT_EQ(testing::grid_row(t, 0), "xy");
}

TEST(SynchronizedOutput, LoneEscapeWaitsForTheNextChunk) {
    Terminal t(20, 3);
    SynchronizedOutput sync;
    // A lone escape may be the start of a marker. Once "[1m" rules that out, both parts reach the
    // terminal together and still make the text bold.
    sync.feed("ab\x1b", t);
    EXPECT_EQ(sync.pending(), "\x1b");
    sync.feed("[1mc", t);
    EXPECT_EQ(testing::grid_row(t, 0), "abc");
    EXPECT_TRUE(t.grid[0][2].bold);
}

TEST(SynchronizedOutput, EndlessBlockIsGivenUp) {
    Terminal t(20, 3);
    SynchronizedOutput sync;
    sync.feed(BEGIN, t);
    const std::string filler(64 * 1024, 'z');
    std::size_t fed = 0;
    while (sync.active()) {
        sync.feed(filler, t);
        fed += filler.size();
        // Also stops the loop should the block never be given up.
        ASSERT_LE(fed, SynchronizedOutput::MAX_BLOCK + filler.size());
    }
    EXPECT_TRUE(sync.pending().empty());
    // Giving up hands the held text to the terminal instead of losing it.
    EXPECT_EQ(testing::grid_row(t, 2).substr(0, 3), "zzz");
}

TEST(SynchronizedOutput, FlushHandsOverAnUnfinishedBlock) {
    Terminal t(20, 3);
    SynchronizedOutput sync;
    sync.feed(BEGIN + "held", t);
    EXPECT_EQ(testing::grid_row(t, 0), "");
    EXPECT_TRUE(sync.flush(t));
    EXPECT_EQ(testing::grid_row(t, 0), "held");
    EXPECT_FALSE(sync.active());
}

} // namespace
} // namespace term

#include "term/chunk_queue.hpp"

namespace term {
namespace {

TEST(ChunkQueue, OfferStopsAtTheByteLimit) {
    ChunkQueue queue(0, 10);
    EXPECT_TRUE(queue.offer("12345"));
    EXPECT_TRUE(queue.offer("67890"));
    EXPECT_FALSE(queue.offer("x")); // a program that never reads gets no more than the limit queued
    EXPECT_EQ(queue.try_pop(), "12345");
    // The pop freed 5 bytes, so 5 + 3 = 8 fits within 10. The last offer would fit too and is
    // refused because the queue is closed.
    EXPECT_TRUE(queue.offer("abc"));
    queue.close();
    EXPECT_FALSE(queue.offer("y"));
}

} // namespace
} // namespace term
