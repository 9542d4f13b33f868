// The helper's reply outlet against a client that reads slowly: the queued replies stay within
// the budget, and every frame still arrives whole and in one piece.

#include "fs_agent/reply_outlet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

TEST(ReplyOutlet, ASlowReaderHoldsTheQueueWithinItsBudgetAndLosesNothing) {
    constexpr std::size_t budget = std::size_t{1} << 20;
    constexpr std::size_t tail_size = std::size_t{256} << 10;
    constexpr int senders = 4;
    constexpr int frames_each = 16;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ReplyOutlet outlet(fds[1], budget);
    std::thread writer([&] { outlet.run_writer(); });
    std::vector<std::thread> workers;
    for (int s = 0; s < senders; ++s) {
        workers.emplace_back([&, s] {
            for (int f = 0; f < frames_each; ++f) {
                OutgoingFrame frame;
                frame.head = {0, 0, 0, 0, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(f)};
                const std::uint32_t length = static_cast<std::uint32_t>(2 + tail_size);
                std::memcpy(frame.head.data(), &length, 4);
                frame.tail.assign(tail_size, static_cast<std::uint8_t>(s * 16 + f));
                outlet.send(std::move(frame));
            }
        });
    }
    // Reads a little at a time, far slower than the senders make frames.
    std::vector<int> seen(senders * frames_each, 0);
    std::vector<std::uint8_t> frame;
    std::uint8_t chunk[4096];
    std::size_t frames = 0;
    for (;;) {
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        ASSERT_GE(got, 0);
        if (got == 0) {
            break;
        }
        frame.insert(frame.end(), chunk, chunk + got);
        while (frame.size() >= 4) {
            std::uint32_t length = 0;
            std::memcpy(&length, frame.data(), 4);
            if (frame.size() < 4 + length) {
                break;
            }
            ASSERT_EQ(length, 2 + tail_size);
            const int s = frame[4];
            const int f = frame[5];
            ASSERT_LT(s * frames_each + f, senders * frames_each);
            ++seen[s * frames_each + f];
            for (std::size_t i = 6; i < 4 + length; ++i) {
                ASSERT_EQ(frame[i], s * 16 + f);
            }
            frame.erase(frame.begin(), frame.begin() + 4 + length);
            if (++frames == senders * frames_each) {
                for (auto& worker : workers) {
                    worker.join();
                }
                outlet.finish();
            }
        }
    }
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(frames, static_cast<std::size_t>(senders * frames_each));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), senders * frames_each);
    EXPECT_GT(outlet.peak_held(), 0u);
    // Each sender may add one frame to a queue that is at its budget.
    EXPECT_LE(outlet.peak_held(), budget + senders * (tail_size + 6));
}

TEST(ReplyOutlet, AfterAFailedWriteFramesAreDroppedAndNobodyWaits) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    {
        ReplyOutlet outlet(fds[1], 16);
        std::thread writer([&] { outlet.run_writer(); });
        for (int i = 0; i < 8; ++i) {
            OutgoingFrame frame;
            frame.head.assign(4, 0);
            frame.tail.assign(std::size_t{128} << 10, 1);
            outlet.send(std::move(frame));
        }
        outlet.finish();
        writer.join();
    }
    // Takes the SIGPIPE the failed writes left pending on this thread, if any, before unblocking.
    timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace
} // namespace editor::fs_agent
