#include <term/chunk_queue.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

// The hand-over between a pseudo-terminal's reading thread and the window: nothing lost or reordered when the
// producer is held back by a full queue, and a watcher of drains woken by whatever ends its wait.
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

TEST(ChunkQueue, AWatcherOfDrainsWakesOnAFinishedDrainOrTheQueuesEnd) {
    struct Case {
        const char* name;
        bool taken_first; // the one chunk already taken before the wait begins
        std::function<void(ChunkQueue&)> act;
    };
    const Case cases[] = {
        {"a drain finished", false,
         [](ChunkQueue& queue) {
             (void)queue.try_pop();
             queue.note_drained();
         }},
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
        const std::size_t drains = queue.drains();
        std::thread actor([&] { c.act(queue); });
        // Bounded only so that a lost wake-up fails here rather than hanging the suite.
        EXPECT_TRUE(queue.wait_drained_past(drains, 60s));
        actor.join();
    }
}

// A chunk taken is not the end of a drain: the watcher waits on until the consumer says the drain is over.
TEST(ChunkQueue, AWatcherOfDrainsSleepsThroughTheTakesOfADrain) {
    ChunkQueue queue(4);
    ASSERT_TRUE(queue.push("a"));
    ASSERT_TRUE(queue.push("b"));
    const std::size_t drains = queue.drains();
    ASSERT_TRUE(queue.try_pop());
    EXPECT_FALSE(queue.wait_drained_past(drains, 0ms));
    queue.note_drained();
    EXPECT_TRUE(queue.wait_drained_past(drains, 0ms));
    EXPECT_EQ(queue.drains(), drains + 1);
}

} // namespace
} // namespace term
