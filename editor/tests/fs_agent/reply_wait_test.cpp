// The client's thread waiting on its helper's replies, against a stand-in helper that writes reply
// frames into the pipe: an answer or other news ends the wait whenever it comes, also while the
// waiting thread is between looking and going to sleep, and a reply that comes while the client
// sleeps wakes the client alone, leaving the reader thread asleep.

#include "fs_agent/client_supervisor.hpp"
#include "fs_agent/reply_stream.hpp"

#include <editor/fs_agent/frame.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace editor::fs_agent {
namespace {

using Clock = std::chrono::steady_clock;

Reply answer(std::uint64_t id) {
    return {id, 0, {1, 0}, OpKind::RepoRoot, std::nullopt, read_value::RepoRoot{}};
}

// A client's side of one helper: the reply pipe's read end with its reader thread, as the supervisor
// sets them up, and the pipe's write end for the test to answer through.
class WaitingClient {
  public:
    WaitingClient() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        helper_out_ = fds[1];
        auto replies = std::make_shared<ReplyStream>(fds[0], 1, shared->waker.fd);
        shared->live = Helper{{}, -1, 1, replies};
        auto [event_sender, event_receiver] = chan::make_channel<Event>();
        auto [job_sender, job_receiver] = chan::make_channel<Job>();
        events = std::move(event_receiver);
        own = event_sender;
        jobs_ = std::move(job_receiver);
        reader_ = std::thread([this, replies, event_sender, job_sender]() mutable {
            reader_tid = static_cast<pid_t>(::syscall(SYS_gettid));
            read_replies(std::move(replies), std::move(event_sender), std::move(job_sender), shared);
        });
        while (reader_tid.load() == 0) {
        }
    }
    WaitingClient(const WaitingClient&) = delete;
    WaitingClient& operator=(const WaitingClient&) = delete;
    ~WaitingClient() {
        ::close(helper_out_);
        reader_.join();
    }

    void reply(std::uint64_t id) { send(answer(id)); }

    // One blocking write of the whole frame, as the helper's writer sends a large answer.
    void send(const Reply& reply) {
        auto frame = encode_frame(reply);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(write_all(helper_out_, *frame));
    }

    // Waits until an event arrives, as FsClient::wait does, and gives it; nothing when a wait ran
    // to its deadline.
    std::optional<Event> next_event() {
        for (;;) {
            std::optional<Event> event;
            if (events.try_recv(event) == chan::TryStatus::Received) {
                return event;
            }
            // A wake meant for an earlier wait may end this one early; then it waits again.
            if (!wait_reading_replies(*shared, events, own, Clock::now() + std::chrono::seconds(20))) {
                return std::nullopt;
            }
        }
    }

    std::shared_ptr<ClientShared> shared = std::make_shared<ClientShared>();
    chan::Receiver<Event> events;
    chan::Sender<Event> own;
    std::atomic<pid_t> reader_tid{0};

  private:
    int helper_out_ = -1;
    chan::Receiver<Job> jobs_;
    std::thread reader_;
};

std::string task_file(pid_t tid, const char* name) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/" + name);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// How often a thread has gone to sleep.
long sleeps_of(pid_t tid) {
    const std::string status = task_file(tid, "status");
    const auto at = status.find("\nvoluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 25));
}

// Whether a thread sleeps: its state, after the name in parentheses, is S.
bool asleep(pid_t tid) {
    const std::string stat = task_file(tid, "stat");
    const auto name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.compare(name_end, 3, ") S") == 0;
}

void spin_for(std::chrono::microseconds delay) {
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
    }
}

// Another thread ends each wait a few microseconds after it begins, at staggered moments, so that
// some arrive before the client looks, some while it is between looking and sleeping, and some
// while it sleeps: with an answer in the pipe (read by the client, or by the reader thread when it
// came first) or with news posted to the channel. Each wait ends with its event, once.
TEST(ReplyWait, AnswersAndNewsEndTheWaitWheneverTheyCome) {
    WaitingClient client;
    constexpr std::uint64_t rounds = 3000;
    std::atomic<std::uint64_t> go{0};
    std::thread helper([&] {
        chan::Sender<Event> news = client.own;
        for (std::uint64_t round = 1; round <= rounds; ++round) {
            while (go.load() != round) {
            }
            spin_for(std::chrono::microseconds((round / 2) % 8 == 0 ? 0 : 1 << ((round / 2) % 8)));
            if (round % 2 == 0) {
                client.reply(round);
            } else {
                post(news, *client.shared, event::Started{});
            }
        }
    });
    for (std::uint64_t round = 1; round <= rounds; ++round) {
        go.store(round);
        const auto event = client.next_event();
        ASSERT_TRUE(event) << "round " << round << " was never woken";
        if (round % 2 == 0) {
            const auto* answered = std::get_if<event::Answered>(&*event);
            ASSERT_NE(answered, nullptr) << "round " << round;
            EXPECT_EQ(answered->completion.id, round);
        } else {
            EXPECT_TRUE(std::holds_alternative<event::Started>(*event)) << "round " << round;
        }
        std::optional<Event> extra;
        EXPECT_EQ(client.events.try_recv(extra), chan::TryStatus::Empty) << "round " << round;
    }
    helper.join();
}

// Replies written only once the client sleeps in its wait: each wakes the client, which reads it,
// and none wakes the reader thread.
TEST(ReplyWait, AReplyToASleepingClientWakesItAlone) {
    WaitingClient client;
    const auto client_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    const std::string sleeping_in_wait = std::to_string(SYS_epoll_pwait2) + " ";
    constexpr std::uint64_t rounds = 200;
    std::atomic<std::uint64_t> go{0};
    std::thread helper([&] {
        for (std::uint64_t round = 1; round <= rounds; ++round) {
            while (go.load() != round) {
            }
            while (!task_file(client_tid, "syscall").starts_with(sleeping_in_wait) || !asleep(client_tid)) {
            }
            client.reply(round);
        }
    });
    while (!asleep(client.reader_tid)) {
    }
    const long reader_sleeps = sleeps_of(client.reader_tid);
    ASSERT_GE(reader_sleeps, 0);
    for (std::uint64_t round = 1; round <= rounds; ++round) {
        go.store(round);
        const auto event = client.next_event();
        ASSERT_TRUE(event) << "round " << round << " was never woken";
        const auto* answered = std::get_if<event::Answered>(&*event);
        ASSERT_NE(answered, nullptr) << "round " << round;
        EXPECT_EQ(answered->completion.id, round);
    }
    helper.join();
    EXPECT_EQ(sleeps_of(client.reader_tid), reader_sleeps) << "the reader thread was woken";
}

// Ends the test run with a message if it is not dismissed in time, for a test whose fault is a
// thread that sleeps for ever.
class Watchdog {
  public:
    explicit Watchdog(const char* what) {
        thread_ = std::thread([this, what] {
            std::unique_lock lock(mutex_);
            if (!dismissed_.wait_for(lock, std::chrono::seconds(60), [&] { return done_; })) {
                std::fprintf(stderr, "%s\n", what);
                std::abort();
            }
        });
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        dismissed_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable dismissed_;
    bool done_ = false;
    std::thread thread_;
};

// An answer many times the pipe's size, written in one blocking write once the client sleeps in
// its wait and while the reader thread sleeps in its own: the client, reading the frame whole, is
// woken each time the pipe fills again, and the answer arrives whole.
TEST(ReplyWait, AnAnswerLargerThanThePipeArrivesWholeWhileTheReaderThreadSleeps) {
    WaitingClient client;
    const auto client_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    const std::string sleeping_in_wait = std::to_string(SYS_epoll_pwait2) + " ";
    const Watchdog watchdog("the client slept for ever while reading a large answer");
    constexpr std::size_t size = std::size_t{8} << 20;
    for (std::uint64_t round = 1; round <= 3; ++round) {
        while (!asleep(client.reader_tid)) {
        }
        std::thread helper([&] {
            while (!task_file(client_tid, "syscall").starts_with(sleeping_in_wait) || !asleep(client_tid)) {
            }
            Bytes bytes(size);
            for (std::size_t i = 0; i < size; ++i) {
                bytes[i] = static_cast<std::uint8_t>(i * 7 + round);
            }
            client.send(
                {round, 0, {1, 0}, OpKind::Read, WirePath{"/big"}, FileRead{WirePath{"/big"}, {}, std::move(bytes)}});
        });
        const auto event = client.next_event();
        helper.join();
        ASSERT_TRUE(event) << "round " << round << " was never woken";
        const auto* answered = std::get_if<event::Answered>(&*event);
        ASSERT_NE(answered, nullptr) << "round " << round;
        ASSERT_TRUE(answered->completion.result);
        const auto& bytes = std::get<FileRead>(*answered->completion.result).bytes;
        ASSERT_EQ(bytes.size(), size);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) {
            wrong += bytes[i] != static_cast<std::uint8_t>(i * 7 + round) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0U) << "round " << round;
    }
}

} // namespace
} // namespace editor::fs_agent
