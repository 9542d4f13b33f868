#pragma once

// The host's side of the editor's file requests: owns the read helper client and the save agent,
// carries the editor's queued requests to them under the editor's tickets, and hands the answers
// back as completions. Used on the interface thread only.

#include <editor/fs_agent/fs_client.hpp>
#include <editor/io/records.hpp>
#include <editor/save_agent/save_agent.hpp>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace editor::app {
class EditorApp;
}

namespace editor::io {

class EditorIo {
  public:
    // The helper is the given executable started in helper mode; nothing starts until the first read.
    explicit EditorIo(std::string helper_path);
    EditorIo(const EditorIo&) = delete;
    EditorIo& operator=(const EditorIo&) = delete;

    // Takes every request the editor queued and passes it on; refusals come back at once, in order.
    std::vector<HostIoCompletion> drain(app::EditorApp& editor);
    // Finished reads, then finished saves. Reads the client had no room for are submitted again here.
    std::vector<HostIoCompletion> poll(const app::EditorApp& editor);
    // Withdraws every read, sent or held.
    void reset_reads();
    void set_roots(const std::vector<std::string>& roots);
    // Rings when a read's answer (or other news of the read client) waits for the next poll.
    std::shared_ptr<fs_agent::Doorbell> read_doorbell() const { return client_.doorbell(); }

    // A read of the host's own (its sidebar's folder listings), in the scope of the root that holds its path;
    // its id, or why the client would not take it (Full: ask again later).
    std::expected<std::uint64_t, fs_agent::SubmitError> submit_host_read(fs_agent::ReadOp op);
    // The host's reads answered since the last call; one withdrawn by reset_reads is answered as cancelled.
    std::vector<fs_agent::protocol::Completion> take_host_answers() { return std::exchange(host_answers_, {}); }

    bool busy() const {
        return !reads_.empty() || !writes_.empty() || !waiting_.empty() || !host_reads_.empty() ||
               !host_answers_.empty();
    }

  private:
    struct Waiting {
        fs_agent::FsScope scope;
        fs_agent::ReadOp op;
        IoTicket ticket = 0;
    };
    fs_agent::FsScope scope_for(const fs_agent::ReadOp& op, fs_agent::FsScope fallback) const;
    // Submits held reads in order while the client takes them.
    void resubmit(const std::function<bool(IoTicket)>& wanted, std::vector<HostIoCompletion>& refused);
    bool submit(Waiting read, std::vector<HostIoCompletion>& refused);

    fs_agent::FsClient client_;
    save_agent::SaveAgent saves_;
    std::vector<std::pair<std::string, fs_agent::FsScope>> roots_;
    std::uint64_t scope_counter_ = 0;
    std::map<std::uint64_t, IoTicket> reads_;
    std::map<std::uint64_t, IoTicket> writes_;
    std::deque<Waiting> waiting_;
    std::set<std::uint64_t> host_reads_;
    std::vector<fs_agent::protocol::Completion> host_answers_;
};

// Hands every completion to the editor, draining its new requests after each one, as the studio's
// update does.
void deliver(EditorIo& io, app::EditorApp& editor, std::vector<HostIoCompletion> completions);

} // namespace editor::io
