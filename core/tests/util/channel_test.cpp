/*
 * Checks how the two ends of a channel learn about each other, and the one-shot reply that follows
 * the same rules. Values sent before the last sender leaves are still delivered, and only then
 * does the receiver see Disconnected. In the other direction, a send fails once the receiver has
 * been destroyed.
 */
#include <core/channel.hpp>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Channel, ManySendersOneReceiverThenDisconnected) {
    auto [tx, rx] = core::channel<int>();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // Each worker owns a copy of the sender. The original is dropped after the loop, since the
        // receiver would otherwise wait forever once the workers had finished.
        workers.emplace_back([tx = tx, w] {
            for (int i = 0; i < 1000; ++i) {
                // The ranges do not overlap: worker 2 sends 2000 to 2999, so four workers give
                // 4000 distinct values.
                tx.send(w * 1000 + i);
            }
        });
    }
    { auto dropped = std::move(tx); }
    std::set<int> seen;
    while (true) {
        auto v = rx.recv();
        if (!v) {
            EXPECT_EQ(v.error(), core::RecvError::Disconnected);
            break;
        }
        seen.insert(*v);
    }
    for (auto& t : workers) {
        t.join();
    }
    EXPECT_EQ(seen.size(), 4000u);
    EXPECT_EQ(rx.try_recv().error(), core::RecvError::Disconnected);
}

TEST(Channel, EmptyTimeoutAndQueuedValuesAfterSendersLeave) {
    auto [tx, rx] = core::channel<std::string>();
    EXPECT_EQ(rx.try_recv().error(), core::RecvError::Empty);
    EXPECT_EQ(rx.recv_for(10ms).error(), core::RecvError::Timeout);
    tx.send("a");
    { auto gone = std::move(tx); }
    // True although "a" is still queued, so this alone does not mean that there is nothing left to
    // receive.
    EXPECT_TRUE(rx.senders_gone());
    EXPECT_EQ(rx.try_recv().value(), "a");
    EXPECT_EQ(rx.try_recv().error(), core::RecvError::Disconnected);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = core::channel<int>();
    EXPECT_TRUE(tx.send(1));
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.receiver_alive());
    EXPECT_FALSE(tx.send(2));
}

TEST(Reply, DeliversOnceOrReportsAWorkerThatEndedWithoutAnswer) {
    auto [reply, answer] = core::reply<int>();
    // Sending consumes the reply, so the lambda must be mutable for its captured end to be moved
    // from.
    std::thread([r = std::move(reply)]() mutable { std::move(r).send(42); }).join();
    EXPECT_EQ(answer.recv().value(), 42);
    EXPECT_EQ(answer.try_recv().error(), core::RecvError::Disconnected);

    auto [silent, waiting] = core::reply<int>();
    std::thread([s = std::move(silent)] {}).join();
    EXPECT_EQ(waiting.recv().error(), core::RecvError::Disconnected);
}

} // namespace
