#include "fs_agent/dispatch.hpp"

#include <gtest/gtest.h>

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

    EXPECT_EQ(dispatch.take().id, 1U);
    EXPECT_EQ(dispatch.take().id, 4U); // scopes take turns
    EXPECT_EQ(dispatch.take().id, 2U);
    // Scope a has two running; its third waits until one of them finishes.
    EXPECT_EQ(dispatch.waiting(), 1U);
    dispatch.finish(a);
    EXPECT_EQ(dispatch.take().id, 3U);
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
    dispatch.take();
    EXPECT_TRUE(dispatch.push(extra));
}

TEST(HelperDispatch, AWorkerThatReadsARequestRunsItItself) {
    Dispatch dispatch;
    dispatch.finish_reading(nullptr); // the input opens
    auto turn = dispatch.next_turn();
    ASSERT_TRUE(turn.read);
    auto read = request(5, {1, 0});
    std::optional<Request> run_next;
    EXPECT_TRUE(dispatch.finish_reading(&read, &run_next));
    ASSERT_TRUE(run_next);
    EXPECT_EQ(run_next->id, 5U);
    EXPECT_EQ(dispatch.waiting(), 0U);
    // The reading is free again, and with no worker idle it falls to the main thread.
    EXPECT_TRUE(dispatch.main_turn());
    auto queued = request(6, {1, 0});
    EXPECT_TRUE(dispatch.finish_reading(&queued));
    EXPECT_EQ(dispatch.waiting(), 1U);
}

TEST(HelperDispatch, TheEndOfInputReachesTheMainThreadWithItsStatus) {
    Dispatch dispatch;
    dispatch.finish_reading(nullptr);
    ASSERT_TRUE(dispatch.main_turn());
    dispatch.input_ended(65);
    EXPECT_FALSE(dispatch.main_turn());
    EXPECT_EQ(dispatch.end_status(), 65);
}

} // namespace
} // namespace editor::fs_agent
