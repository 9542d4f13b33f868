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
struct Read { Request request; };
struct HelperGone { std::uint64_t generation; };
struct Shutdown {};
} // namespace job
using Job = std::variant<job::Read, job::HelperGone, job::Shutdown>;

namespace event {
struct Answered { protocol::Completion completion; };
struct Failed { std::string message; std::uint64_t id; IoKind kind; };
struct Dispatched { std::uint64_t id; std::uint64_t generation; };
struct Started {};
struct StartFailed { std::string message; };
struct HelperEnded { std::uint64_t generation; std::string message; };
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

// What the client and the supervisor share.
struct ClientShared {
    std::mutex live_mutex;
    std::optional<Helper> live;
    std::atomic<std::uint64_t> waiting{0};
    std::atomic<bool> shutting_down{false};
};

// Kills the helper's whole process group and hands it to the reaper.
void retire(Helper helper, ClientShared& shared, chan::Sender<Corpse>& corpses);

class Supervisor {
public:
    Supervisor(chan::Sender<Event> events, chan::Sender<Job> jobs, chan::Sender<Corpse> corpses, std::string helper_path,
               std::shared_ptr<ClientShared> shared);
    void run(chan::Receiver<Job> incoming);

private:
    void handle_read(Request request);
    bool start_helper(std::uint64_t id);
    void write_request(const Request& request);
    void close_held();
    void fail_read(std::uint64_t id, std::string message);
    std::string start_failed(const std::string& reason);

    chan::Sender<Event> events_;
    chan::Sender<Job> jobs_;
    chan::Sender<Corpse> corpses_;
    std::string helper_path_;
    std::shared_ptr<ClientShared> shared_;
    std::uint64_t generation_ = 0;
    int held_input_ = -1;
    std::uint64_t held_generation_ = 0;
};

void read_replies(std::uint64_t generation, int output, chan::Sender<Event> events, chan::Sender<Job> jobs);
void reap(chan::Receiver<Corpse> corpses, std::shared_ptr<ClientShared> shared);

} // namespace editor::fs_agent
