// The time limit of background work on the keychain and the shared set-up: work that has not committed
// when the limit passes (or when it is abandoned) is refused its commit; committed work is waited for.
#include <file_manager/app/bounded_job.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace file_manager::background {
namespace {

using std::chrono::milliseconds;

// A door the work waits at until the test opens it.
struct Door {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
};

TEST(BoundedJob, AnAnswerInTimeIsReturned) {
    auto gate = std::make_shared<Gate>();
    const auto ended = run_within<int>(gate, milliseconds(20'000), milliseconds(0), [](Gate&) { return 7; });
    EXPECT_EQ(ended.answer, 7);
    ASSERT_TRUE(wait_workers_idle(milliseconds(20'000)));
}

TEST(BoundedJob, WorkStillWaitingAtTheLimitMayNotCommitAfterIt) {
    auto gate = std::make_shared<Gate>();
    auto door = std::make_shared<Door>();
    auto committed = std::make_shared<std::promise<bool>>();
    const auto ended = run_within<int>(gate, milliseconds(20), milliseconds(20'000), [door, committed](Gate& g) {
        door->open.wait();
        committed->set_value(g.commit());
        return 7;
    });
    EXPECT_EQ(ended.answer, std::nullopt);
    EXPECT_FALSE(ended.committed);
    door->opened.set_value();
    EXPECT_FALSE(committed->get_future().get()) << "an answer after the limit changes nothing";
    ASSERT_TRUE(wait_workers_idle(milliseconds(20'000)));
}

TEST(BoundedJob, CommittedWorkIsWaitedForPastTheLimit) {
    auto gate = std::make_shared<Gate>();
    auto door = std::make_shared<Door>();
    // The work has committed before the wait begins, and the limit is none at all: the waiter is past it at once,
    // and the door opens only once the waiter goes on waiting past it. A waiter that gave up at the limit would
    // never open it and have no answer.
    ASSERT_TRUE(gate->commit());
    gate->when_waiting_past_the_limit([door] { door->opened.set_value(); });
    const auto ended = run_within<int>(gate, milliseconds(0), milliseconds(20'000), [door](Gate& g) {
        EXPECT_TRUE(g.commit());
        door->open.wait();
        return 7;
    });
    EXPECT_EQ(ended.answer, 7);
    if (door->open.wait_for(milliseconds(0)) != std::future_status::ready)
        door->opened.set_value(); // lets the work end
    ASSERT_TRUE(wait_workers_idle(milliseconds(20'000)));
}

TEST(BoundedJob, AbandonedWorkStopsItsWaiterAndMayNotCommit) {
    auto gate = std::make_shared<Gate>();
    auto door = std::make_shared<Door>();
    auto committed = std::make_shared<std::promise<bool>>();
    gate->abandon();
    const auto ended = run_within<int>(gate, milliseconds(20'000), milliseconds(20'000), [door, committed](Gate& g) {
        door->open.wait();
        committed->set_value(g.commit());
        return 7;
    });
    EXPECT_EQ(ended.answer, std::nullopt) << "returned without waiting for the work";
    door->opened.set_value();
    EXPECT_FALSE(committed->get_future().get());
    ASSERT_TRUE(wait_workers_idle(milliseconds(20'000)));
}

} // namespace
} // namespace file_manager::background
