/*
 * Carries the editor's read and write requests to a read client and a save agent, and turns their
 * answers into completions that bear the ticket of the request. A read sits in waiting_ while the
 * client is full and in reads_ once it has an id; an accepted write is tracked in writes_. drain
 * cancels reads the editor has stopped wanting and sends new requests, poll collects answers, and
 * deliver feeds completions to the editor, draining after each one. Host reads share the client
 * but are tracked apart, in host_reads_ and host_answers_.
 */
#include <editor/io/editor_io.hpp>

#include <editor/app/editor_app.hpp>

#include <core/path_components.hpp>

#include <algorithm>
#include <filesystem>

namespace editor::io {

EditorIo::EditorIo(std::string helper_path) : client_(std::move(helper_path)) {}

// Picks the scope of the deepest root containing the op's path. Whole components are compared, so
// /a/bc does not count as lying under /a/b. With roots /a and /a/b, the path /a/b/c.txt gets the
// scope of /a/b. An op without a path, or a path under no root, gets the fallback.
fs_agent::FsScope EditorIo::scope_for(const fs_agent::ReadOp& op, fs_agent::FsScope fallback) const {
    const fs_agent::WirePath* path = fs_agent::path_of(op);
    if (!path)
        return fallback;
    auto parts = core::path_components(std::filesystem::path(path->path).lexically_normal());
    std::optional<std::pair<std::size_t, fs_agent::FsScope>> best;
    for (const auto& [root, scope] : roots_) {
        auto root_parts = core::path_components(std::filesystem::path(root).lexically_normal());
        if (root_parts.size() > parts.size() || !std::equal(root_parts.begin(), root_parts.end(), parts.begin()))
            continue;
        // At equal depth the later root in roots_ wins, because of the >=.
        if (!best || root_parts.size() >= best->first)
            best = std::pair{root_parts.size(), scope};
    }
    return best ? best->second : fallback;
}

// Returns true once the read is settled, either in flight under a client id or reported in
// refused, and false when it went to the back of waiting_.
bool EditorIo::submit(Waiting read, std::vector<HostIoCompletion>& refused) {
    // The op is passed without std::move because a full client sends this same read to waiting_,
    // where it must still be whole.
    auto submitted = client_.submit(read.scope, read.op);
    if (submitted) {
        reads_.emplace(*submitted, read.ticket);
        return true;
    }
    if (submitted.error().kind == fs_agent::SubmitError::Kind::Full) {
        // A full client is a queue that is long for the moment, not a failure: the read waits here.
        waiting_.push_back(std::move(read));
        return false;
    }
    refused.push_back(completion::ReadRefused{submitted.error().text(), read.ticket});
    return true;
}

// Retries waiting reads oldest first and drops those whose ticket is no longer wanted. The queue
// is moved to a local first because submit itself appends to waiting_. With A, B and C waiting and
// the client full at B, A is sent and waiting_ ends as B, C.
void EditorIo::resubmit(const std::function<bool(IoTicket)>& wanted, std::vector<HostIoCompletion>& refused) {
    std::deque<Waiting> held = std::move(waiting_);
    waiting_.clear();
    while (!held.empty()) {
        Waiting read = std::move(held.front());
        held.pop_front();
        if (!wanted(read.ticket))
            continue;
        if (!submit(std::move(read), refused)) {
            // The client is full again: keep the rest in order behind the one just put back.
            for (auto& rest : held)
                waiting_.push_back(std::move(rest));
            return;
        }
    }
}

std::vector<HostIoCompletion> EditorIo::drain(app::EditorApp& editor) {
    auto wanted = [&](IoTicket ticket) {
        auto it = editor.pending_reads.find(ticket);
        return it != editor.pending_reads.end() && editor.wants_read(it->second);
    };
    // Erasing the entry also silences a cancelled read: should an answer still arrive, poll finds
    // no ticket for its id and skips it.
    for (auto it = reads_.begin(); it != reads_.end();) {
        if (wanted(it->second)) {
            ++it;
            continue;
        }
        (void)client_.cancel(it->first);
        it = reads_.erase(it);
    }
    std::vector<HostIoCompletion> refused;
    resubmit(wanted, refused);
    for (HostIoRequest& request : editor.take_io_requests()) {
        if (auto* read = std::get_if<request::Read>(&request)) {
            if (!wanted(read->ticket))
                continue;
            // Braced initialisers run left to right, so scope_for looks at the op before it is
            // moved away.
            Waiting next{scope_for(read->op, read->scope), std::move(read->op), read->ticket};
            if (!waiting_.empty())
                waiting_.push_back(std::move(next)); // keep the order of reads already waiting
            else
                submit(std::move(next), refused);
        } else if (auto* write = std::get_if<request::Write>(&request)) {
            auto submitted = saves_.submit(write->path, std::move(write->document), write->expected, write->replace);
            if (submitted)
                writes_.emplace(*submitted, write->ticket);
            else
                refused.push_back(completion::WriteRefused{submitted.error().text(), write->ticket});
        } else if (std::holds_alternative<request::RefreshReader>(request)) {
            client_.refresh();
        }
    }
    return refused;
}

std::vector<HostIoCompletion> EditorIo::poll(const app::EditorApp& editor) {
    std::vector<HostIoCompletion> out;
    for (fs_agent::protocol::Completion& done : client_.poll()) {
        if (host_reads_.erase(done.id) > 0) {
            host_answers_.push_back(std::move(done));
            continue;
        }
        auto it = reads_.find(done.id);
        if (it == reads_.end())
            continue;
        IoTicket ticket = it->second;
        reads_.erase(it);
        out.push_back(completion::Completed{std::move(done), ticket});
    }
    // Runs after finished reads are taken from the client, when there may be room for waiting
    // ones. Refusals join the same list as the answers.
    resubmit(
        [&](IoTicket ticket) {
            auto it = editor.pending_reads.find(ticket);
            return it != editor.pending_reads.end() && editor.wants_read(it->second);
        },
        out);
    for (save_agent::SaveCompletion& saved : saves_.poll()) {
        auto it = writes_.find(saved.id);
        if (it == writes_.end())
            continue;
        IoTicket ticket = it->second;
        writes_.erase(it);
        out.push_back(completion::Saved{std::move(saved.path), std::move(saved.outcome), saved.id, ticket});
    }
    return out;
}

// Editor reads are dropped without an answer, while a host read that cancel hands back still
// leaves its completion in host_answers_. Writes are not touched.
void EditorIo::reset_reads() {
    for (const auto& [id, ticket] : reads_)
        (void)client_.cancel(id);
    reads_.clear();
    waiting_.clear();
    for (std::uint64_t id : std::exchange(host_reads_, {}))
        if (auto withdrawn = client_.cancel(id))
            host_answers_.push_back(std::move(*withdrawn));
}

// Nothing waits here: a full client comes back to the caller as an error, and only an accepted id
// enters host_reads_.
std::expected<std::uint64_t, fs_agent::SubmitError> EditorIo::submit_host_read(fs_agent::ReadOp op) {
    const fs_agent::FsScope scope = scope_for(op, fs_agent::FsScope{});
    auto submitted = client_.submit(scope, std::move(op));
    if (submitted)
        host_reads_.insert(*submitted);
    return submitted;
}

// A root that was already present keeps its scope, so reads under it go on using the same one; a
// new root takes the next counter value.
void EditorIo::set_roots(const std::vector<std::string>& roots) {
    std::vector<std::pair<std::string, fs_agent::FsScope>> next;
    for (const std::string& root : roots) {
        auto same = std::ranges::find_if(roots_, [&](const auto& old) { return app::same_path(old.first, root); });
        if (same != roots_.end())
            next.emplace_back(root, same->second);
        else
            next.emplace_back(root, fs_agent::FsScope{0, scope_counter_++});
    }
    roots_ = std::move(next);
}

// Refusals from drain go to the back of the queue and are delivered in turn, so the loop ends only
// when an update causes no further refusal. An empty list means drain is not called at all.
void deliver(EditorIo& io, app::EditorApp& editor, std::vector<HostIoCompletion> completions) {
    std::deque<HostIoCompletion> queue(std::make_move_iterator(completions.begin()),
                                       std::make_move_iterator(completions.end()));
    while (!queue.empty()) {
        HostIoCompletion next = std::move(queue.front());
        queue.pop_front();
        (void)app::update(editor, app::msg::HostIo{std::move(next)});
        for (auto& refused : io.drain(editor))
            queue.push_back(std::move(refused));
    }
}

} // namespace editor::io
