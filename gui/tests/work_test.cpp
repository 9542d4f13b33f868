/*
 * Checks two ways in which work done off the interface thread reaches the state: streams that turn
 * channel items into messages, and blocking jobs whose results come back as messages. In the
 * stream tests a TestChannel held by the state is handed to gui::receive while the state is
 * listening, and update appends the values it carries to the received list. The job tests hand
 * lambdas to gui::blocking and watch them through shared flags. Messages are handled as the event
 * loop turns, so the tests wait with wait_until and a time limit before they look at the state.
 */
#include "test_app.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <expected>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace gui_test {
namespace {

using namespace std::chrono_literals;

// A channel shaped like core's: many senders, one receiver with a bounded wait.
enum class RecvError { Empty, Disconnected, Timeout };

class TestChannel {
  public:
    // Never blocks, since the queue has no upper bound. It does not look at closed_, so an item
    // sent after close is still queued and can still be received.
    void send(int value) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(value);
        }
        // Notified after the lock is released, so the woken receiver does not run straight into a
        // held mutex. One item can satisfy one receiver, hence notify_one.
        ready_.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        // Closing concerns every waiting receiver, not just one.
        ready_.notify_all();
    }
    std::size_t queued() {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    std::expected<int, RecvError> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate absorbs spurious wake-ups; false means the time ran out with the channel
        // open and nothing queued.
        if (!ready_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; }))
            return std::unexpected(RecvError::Timeout);
        // The queue is checked before closed_, so a closed channel is drained first: with one item
        // left, the first call returns it and the second returns Disconnected.
        if (queue_.empty())
            return std::unexpected(RecvError::Disconnected);
        const int value = queue_.front();
        queue_.pop_front();
        return value;
    }

  private:
    // Guards queue_ and closed_, the two things the predicate in recv_for reads.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<int> queue_;
    bool closed_ = false;
};

struct StreamState {
    // Shared, so a test can keep its own handle and send or count items while the stream receives
    // from the same channel.
    std::shared_ptr<TestChannel> channel = std::make_shared<TestChannel>();
    bool listening = true;
    std::vector<int> received;
};

gui::Application<StreamState, Message> stream_app() {
    gui::Application<StreamState, Message> app;
    app.update = [](StreamState& state, Message message) -> gui::Task<Message> {
        if (auto* done = std::get_if<JobDone>(&message))
            state.received.push_back(done->value);
        return {};
    };
    app.view = [](const StreamState&) -> Element { return gui::space(); };
    // Derived from the state alone: clearing listening drops the stream, and setting it again
    // starts another on the same channel.
    app.subscription = [](const StreamState& state) {
        if (!state.listening)
            return gui::Subscription<Message>::none();
        return gui::receive(state.channel, [](int value) { return Message(JobDone{value}); });
    };
    return app;
}

TEST(Streams, EveryItemArrivesInOrderWithoutPolling) {
    gui::Headless<StreamState, Message> ui(StreamState{}, stream_app(), QSize(50, 50));
    auto channel = ui.state().channel;
    std::thread sender([channel] {
        for (int i = 0; i < 2000; ++i)
            channel->send(i);
    });
    // Joining before the event loop turns cannot deadlock, because send never waits for a
    // receiver.
    sender.join();
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().received.size() == 2000; }, 10s));
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(ui.state().received[static_cast<std::size_t>(i)], i);
}

TEST(Streams, AFloodWaitsInItsChannelWhileTheInterfaceIsBehind) {
    gui::Headless<StreamState, Message> ui(StreamState{}, stream_app(), QSize(50, 50));
    auto channel = ui.state().channel;
    constexpr std::size_t flood = 50'000;
    for (std::size_t i = 0; i < flood; ++i)
        channel->send(static_cast<int>(i));
    // Without the event loop turning, the stream takes one batch (and the item after it) and waits.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // 50,000 less 257 leaves 49,743 queued. The deadline turns a stalled stream into a failed
    // expectation instead of a hang.
    while (channel->queued() > flood - 257 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(channel->queued(), flood - 257);
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().received.size() == flood; }, 30s));
    EXPECT_EQ(ui.state().received.back(), static_cast<int>(flood - 1));
}

TEST(Streams, ADroppedStreamStopsAndItsThreadLetsGoOfTheReceiver) {
    gui::Headless<StreamState, Message> ui(StreamState{}, stream_app(), QSize(50, 50));
    auto channel = ui.state().channel;
    channel->send(1);
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().received.size() == 1; }, 30s));
    ui.state().listening = false;
    // The state was changed directly, not through update; running an empty task lets the runtime
    // look at the subscription again.
    ui.run_task({});
    ASSERT_TRUE(ui->wait_until([&] { return channel.use_count() == 2; }, 30s)); // the state's and ours
    channel->send(2);
    ui->advance(10ms);
    EXPECT_EQ(ui.state().received, std::vector<int>{1});
    // Listening again starts a new stream that finds the item still waiting.
    ui.state().listening = true;
    ui.run_task({});
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().received.size() == 2; }, 30s));
    // Wakes a receiver still waiting in recv_for, which then gets Disconnected without sitting out
    // its timeout.
    channel->close();
}

Element nothing(const State&) {
    return gui::space();
}

TEST(Jobs, ACancelledJobPublishesNothingAndSeesItsToken) {
    Headless ui(State{}, app(nothing), QSize(50, 50));
    gui::CancelToken token;
    // The flags are shared and captured by value, so they live as long as the job does.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
    ui.run_task(gui::blocking(
        token,
        [started, saw_cancel](const gui::CancelToken& mine) {
            started->store(true);
            while (!mine.cancelled())
                std::this_thread::yield();
            saw_cancel->store(true);
            return 5;
        },
        [](int v) { return Message(JobDone{v}); }));
    // Cancelling before the job runs could keep it from ever seeing the token, so the test waits
    // for it to start.
    ASSERT_TRUE(ui->wait_until([&] { return started->load(); }, 30s));
    token.cancel();
    ASSERT_TRUE(ui->wait_until([&] { return ui->runtime().pending_jobs() == 0; }, 30s));
    EXPECT_TRUE(saw_cancel->load());
    EXPECT_TRUE(ui.state().results.empty());

    // A cancel after the job finished changes nothing.
    gui::CancelToken late;
    ui.run_task(gui::blocking(
        late, [] { return 7; }, [](int v) { return Message(JobDone{v}); }));
    ASSERT_TRUE(ui->wait_until([&] { return ui->runtime().pending_jobs() == 0; }, 30s));
    late.cancel();
    EXPECT_EQ(ui.state().results, std::vector<int>{7});
}

TEST(Jobs, AJobThatThrowsPublishesItsFailureMessage) {
    CapturedLog log;
    Headless ui(State{}, app(nothing), QSize(50, 50));
    // The explicit int is needed: a body that only throws would deduce void, which the result
    // callback could not take.
    ui.run_task(gui::blocking([]() -> int { throw std::runtime_error("disk on fire"); },
                              [](int v) { return Message(JobDone{v}); },
                              [](std::string error) { return Message(Typed{"failed: " + error}); }));
    ASSERT_TRUE(ui->wait_until([&] { return ui->runtime().pending_jobs() == 0; }, 30s));
    EXPECT_EQ(ui.take_messages(), std::vector<Message>{Typed{"failed: disk on fire"}});
    EXPECT_TRUE(log.lines().empty());
}

TEST(Jobs, ThePoolIsBoundedAndEveryJobStillRuns) {
    Headless ui(State{}, app(nothing), QSize(50, 50));
    // Jobs on several threads insert into the same set, so each insertion takes this mutex.
    auto mutex = std::make_shared<std::mutex>();
    auto threads = std::make_shared<std::set<std::thread::id>>();
    std::vector<gui::Task<Message>> jobs;
    for (int i = 0; i < 200; ++i) {
        jobs.push_back(gui::blocking(
            [mutex, threads, i] {
                std::lock_guard lock(*mutex);
                threads->insert(std::this_thread::get_id());
                return i;
            },
            [](int v) { return Message(JobDone{v}); }));
    }
    ui.run_task(gui::Task<Message>::batch(std::move(jobs)));
    // Once all 200 results are in, no job touches the set any more, so its size can be read
    // without the mutex.
    ASSERT_TRUE(ui->wait_until([&] { return ui.state().results.size() == 200; }, 10s));
    // The pool grows to at most 64 threads, however many cores the machine has.
    EXPECT_LE(threads->size(), 64u);
}

TEST(Jobs, QuittingAbandonsAJobStuckPastTheGrace) {
    // Declared outside the inner block so that it outlives the interface and can free the job
    // afterwards.
    std::promise<void> release;
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        Headless ui(State{}, app(nothing), QSize(50, 50));
        ui->runtime().set_shutdown_grace(20ms);
        // A shared_future can be copied into the job's lambda, whereas a plain future can only be
        // moved.
        auto wait = release.get_future().share();
        ui.run_task(gui::blocking(
            [wait, started, finished] {
                started->store(true);
                wait.wait(); // stuck, as on a dead network folder
                finished->store(true);
                return 1;
            },
            [](int v) { return Message(JobDone{v}); }));
        ASSERT_TRUE(ui->wait_until([&] { return started->load(); }, 30s));
    }
    // The runtime is gone although the job still runs.
    EXPECT_FALSE(finished->load());
    // Lets the abandoned job run to its end, which the loop below awaits for at most five seconds.
    release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!finished->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(finished->load());
}

} // namespace
} // namespace gui_test
