#pragma once

// The threads behind the reader client: the supervisor that starts helpers and writes requests,
// one reader per helper that turns reply frames into events, and the reaper that waits for
// retired helpers.

#include <editor/fs_agent/protocol.hpp>

#include "channel.hpp"

#include <atomic>
#include <cstdint>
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

// What the client and the supervisor share.
struct ClientShared {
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

void read_replies(std::uint64_t generation, int output, chan::Sender<Event> events, chan::Sender<Job> jobs);
void reap(chan::Receiver<Corpse> corpses, std::shared_ptr<ClientShared> shared);

} // namespace editor::fs_agent
