#pragma once

// The threads behind the reader client: the supervisor that starts helpers and writes requests,
// one reader per helper that turns reply frames into events (unless the client reads them itself
// while it waits), and the reaper that waits for retired helpers.

#include <editor/fs_agent/doorbell.hpp>
#include <editor/fs_agent/protocol.hpp>

#include "channel.hpp"
#include "reply_stream.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <sys/types.h>

namespace editor::fs_agent {

namespace job {
struct Read {
    Request request;
};
struct HelperGone {
    std::uint64_t generation;
};
struct Shutdown {};
} // namespace job
using Job = std::variant<job::Read, job::HelperGone, job::Shutdown>;

namespace event {
struct Answered {
    protocol::Completion completion;
};
struct Failed {
    std::string message;
    std::uint64_t id;
    IoKind kind;
};
struct Dispatched {
    std::uint64_t id;
    std::uint64_t generation;
};
struct Started {};
struct StartFailed {
    std::string message;
};
struct HelperEnded {
    std::uint64_t generation;
    std::string message;
};
} // namespace event
using Event = std::variant<event::Answered, event::Failed, event::Dispatched, event::Started, event::StartFailed,
                           event::HelperEnded>;

struct Helper {
    std::string scratch;
    pid_t pid = -1; // also its process-group id
    std::uint64_t generation = 0;
    std::shared_ptr<ReplyStream> replies;
};

struct Corpse {
    std::string scratch;
    pid_t pid = -1;
};

// The live helper's standard input. The supervisor writes to it, and so does the client itself
// when the supervisor has no read left to write, which saves a thread hand-off per request.
struct HeldInput {
    int fd = -1; // non-blocking
    std::uint64_t generation = 0;
};

// Wakes the client's thread while it waits on its helper's replies instead of on the event channel.
struct Waker {
    Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();

    // Wakes the client when it is armed.
    void wake();
    void drain();

    int fd = -1; // an eventfd; -1 when none could be made
    std::atomic<bool> armed{false};
    std::atomic<bool> signalled{false}; // set before each wake's write, taken by the drain that reads it
};

// What the client and the supervisor share.
struct ClientShared {
    Waker waker;
    std::shared_ptr<Doorbell> doorbell = std::make_shared<Doorbell>();
    std::mutex live_mutex;
    std::optional<Helper> live;
    std::atomic<std::uint64_t> waiting{0};
    std::atomic<bool> shutting_down{false};
    // Guards `input`. The supervisor holds it while it writes; the client only tries it.
    std::mutex input_mutex;
    HeldInput input;
    // Read jobs given to the supervisor that it has not written or failed yet; raised only by the
    // client, lowered by the supervisor under `input_mutex`.
    std::atomic<std::uint64_t> reads_with_supervisor{0};
};

// Closes the held input; `input_mutex` is held.
void close_input(ClientShared& shared);
// True when the held input belongs to the live helper; `input_mutex` is held.
bool input_is_live(ClientShared& shared);

// Sends an event to the client and wakes it when it waits on its helper's replies.
bool post(chan::Sender<Event>& events, ClientShared& shared, Event event);

// The client's thread, waiting for its next event: reads the live helper's replies itself until one
// arrives, news comes through the channel, or the deadline passes. True when there is something
// to poll; false also when the wait must go on on the channel (no helper runs, or its replies
// ended), with `own` the client's way to put replies it read into its own channel.
bool wait_reading_replies(ClientShared& shared, chan::Receiver<Event>& events, chan::Sender<Event>& own,
                          std::chrono::steady_clock::time_point deadline);

// Kills the helper's whole process group and hands it to the reaper.
void retire(Helper helper, ClientShared& shared, chan::Sender<Corpse>& corpses);

class Supervisor {
  public:
    Supervisor(chan::Sender<Event> events, chan::Sender<Job> jobs, chan::Sender<Corpse> corpses,
               std::string helper_path, std::shared_ptr<ClientShared> shared);
    void run(chan::Receiver<Job> incoming);

  private:
    void handle_read(Request request);
    bool start_helper(std::uint64_t id);
    void write_request(const Request& request);
    void fail_read(std::uint64_t id, std::string message);
    std::string start_failed(const std::string& reason);

    chan::Sender<Event> events_;
    chan::Sender<Job> jobs_;
    chan::Sender<Corpse> corpses_;
    std::string helper_path_;
    std::shared_ptr<ClientShared> shared_;
    std::uint64_t generation_ = 0;
};

// For tests: called on the supervisor's thread when it takes the news of a helper's end, before it
// acts on it, so that a test may hold it there.
void set_helper_gone_hook(std::function<void()> hook);

void read_replies(std::shared_ptr<ReplyStream> replies, chan::Sender<Event> events, chan::Sender<Job> jobs,
                  std::shared_ptr<ClientShared> shared);
void reap(chan::Receiver<Corpse> corpses, std::shared_ptr<ClientShared> shared);

} // namespace editor::fs_agent
