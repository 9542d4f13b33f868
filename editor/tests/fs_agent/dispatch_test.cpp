#include "fs_agent/dispatch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

Request request(std::uint64_t id, FsScope scope) {
    return {id, 0, scope, read_op::Metadata{{"/"}}};
}

TEST(HelperDispatch, AtMostTwoOfAScopeRunAndOtherScopesGoOn) {
    Dispatch dispatch;
    const FsScope a{1, 0}, b{2, 0};
    for (std::uint64_t id : {1, 2, 3}) {
        auto r = request(id, a);
        ASSERT_TRUE(dispatch.push(r));
    }
    auto rb = request(4, b);
    ASSERT_TRUE(dispatch.push(rb));

    auto id_of = [](std::optional<Request> taken) { return taken ? taken->id : 0U; };
    EXPECT_EQ(id_of(dispatch.take()), 1U);
    EXPECT_EQ(id_of(dispatch.take()), 4U); // scopes take turns
    EXPECT_EQ(id_of(dispatch.take()), 2U);
    // Scope a has two running; its third waits until one of them finishes.
    EXPECT_FALSE(dispatch.take());
    EXPECT_EQ(dispatch.waiting(), 1U);
    dispatch.finish(a);
    EXPECT_EQ(id_of(dispatch.take()), 3U);
    EXPECT_EQ(dispatch.waiting(), 0U);
}

TEST(HelperDispatch, RefusesThe257thWaitingRequest) {
    Dispatch dispatch;
    for (std::uint64_t id = 0; id < Dispatch::max_waiting; ++id) {
        auto r = request(id, {id % 3, 0});
        ASSERT_TRUE(dispatch.push(r));
    }
    auto extra = request(999, {0, 0});
    EXPECT_FALSE(dispatch.push(extra));
    EXPECT_EQ(extra.id, 999U);
    ASSERT_TRUE(dispatch.take());
    EXPECT_TRUE(dispatch.push(extra));
}

TEST(HelperDispatch, AWorkerThatReadsARequestRunsItItself) {
    Dispatch dispatch(-1, 1);
    auto read = request(5, {1, 0});
    std::optional<Request> run_next;
    EXPECT_TRUE(dispatch.finish_reading(read, &run_next, false));
    ASSERT_TRUE(run_next);
    EXPECT_EQ(run_next->id, 5U);
    EXPECT_EQ(dispatch.waiting(), 0U);
    // Its one worker is busy: the reading falls to the main thread, whose requests wait in the queue.
    EXPECT_TRUE(dispatch.main_turn());
    auto queued = request(6, {1, 0});
    EXPECT_TRUE(dispatch.finish_reading(queued, nullptr, false));
    EXPECT_EQ(dispatch.waiting(), 1U);
    dispatch.finish({1, 0});
    auto next = dispatch.take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, 6U);
}

// Idle workers wait together on the input, armed for one event: the first wait sees it, the input
// stays quiet until it is armed again, and queued work wakes a waiter through the counter.
TEST(HelperDispatch, TheInputWakesOneWaiterUntilItIsArmedAgain) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    {
        Dispatch dispatch(pipe_fds[0], 2);
        ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
        EXPECT_EQ(dispatch.wait(), Dispatch::Woken::Input);
        // Still readable, but disarmed: only the queued request's signal is seen.
        auto queued = request(7, {2, 0});
        ASSERT_TRUE(dispatch.push(queued));
        EXPECT_EQ(dispatch.wait(), Dispatch::Woken::Work);
        dispatch.rearm();
        EXPECT_EQ(dispatch.wait(), Dispatch::Woken::Input);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST(HelperDispatch, TheEndOfInputReachesTheMainThreadWithItsStatus) {
    Dispatch dispatch;
    ASSERT_TRUE(dispatch.main_turn());
    dispatch.input_ended(65);
    EXPECT_FALSE(dispatch.main_turn());
    EXPECT_EQ(dispatch.end_status(), 65);
}

} // namespace
} // namespace editor::fs_agent
