#include <term/chunk_queue.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

// The hand-over between a pseudo-terminal's reading thread and the window: nothing lost or reordered when the
// producer is held back by a full queue, and a watcher of takes woken by whatever ends its wait.
namespace term {
namespace {

using namespace std::chrono_literals;

TEST(ChunkQueue, AProducerHeldByAFullQueueHandsOverEveryChunkInOrder) {
    ChunkQueue queue(4);
    constexpr int chunks = 1000;
    std::thread producer([&] {
        for (int i = 0; i < chunks; ++i)
            ASSERT_TRUE(queue.push(std::to_string(i)));
        queue.finish();
    });
    int expected = 0;
    while (auto chunk = queue.pop_wait()) {
        EXPECT_EQ(*chunk, std::to_string(expected));
        EXPECT_LE(queue.size(), 4u);
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, chunks);
    EXPECT_EQ(queue.taken(), static_cast<std::size_t>(chunks));
    EXPECT_TRUE(queue.ended());
}

TEST(ChunkQueue, AWatcherOfTakesWakesOnATakeOrTheQueuesEnd) {
    struct Case {
        const char* name;
        bool taken_first; // the one chunk already taken before the wait begins
        std::function<void(ChunkQueue&)> act;
    };
    const Case cases[] = {
        {"a chunk taken", false, [](ChunkQueue& queue) { (void)queue.try_pop(); }},
        {"the consumer gone", false, [](ChunkQueue& queue) { queue.close(); }},
        {"the producer finished with nothing left", true, [](ChunkQueue& queue) { queue.finish(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkQueue queue(4);
        ASSERT_TRUE(queue.push("a"));
        if (c.taken_first) {
            ASSERT_TRUE(queue.try_pop());
        }
        const std::size_t taken = queue.taken();
        std::thread actor([&] { c.act(queue); });
        // Bounded only so that a lost wake-up fails here rather than hanging the suite.
        EXPECT_TRUE(queue.wait_taken_past(taken, 60s));
        actor.join();
    }
}

} // namespace
} // namespace term
