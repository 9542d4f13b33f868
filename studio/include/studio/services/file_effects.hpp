#pragma once

// The studio's side of the gate: deciding the File Manager's approval requests, refusing the studio's own
// changes while one runs, keeping the editor's write locks, and carrying every change that happened to the
// open documents, the Explorer tree and the Source Control status.

#include <studio/services/gate.hpp>

#include <gui/task.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace studio::app {
struct Message;
struct StudioApp;
} // namespace studio::app

namespace studio::services::file_effects {

using app::StudioApp;
using Task = gui::Task<app::Message>;

// True while another change holds the files (a File Manager write, or a Discard or Pull of Source
// Control); it then also shows why, in the Attention tone. The caller does nothing else.
bool busy(StudioApp& app);

// One File Manager request with the identities it needs, resolved on the pool: the destination, the source,
// then (when there is a destination) every open document's path, in `documents`' order.
struct ApprovalAsked {
    std::uint64_t id = 0;
    gate::Operation operation;
    std::vector<std::filesystem::path> documents;
    std::vector<std::expected<std::filesystem::path, gate::GateError>> identities;
};

// Written destinations that waited for the approvals covering them, with their identities (an identity that
// failed leaves the path as given).
struct WrittenResolved {
    std::vector<std::filesystem::path> waiting;
    std::vector<std::filesystem::path> identities;
};

// Starts deciding one File Manager request: a refusal that needs no file comes back at once; otherwise the
// task resolves the identities of its paths on the pool (a hung mount costs a refusal after
// `gate::kIdentityLimit`, never the window) and answers with `msg::ApprovalResolved`.
std::expected<Task, gate::GateError> approve(StudioApp& app, std::uint64_t id, const gate::Operation& operation);

// Decides a request once its identities came back; success records the approval and locks its paths in the
// editor. What changed meanwhile counts: an editor save or a Git worktree change begun since refuses, and the
// open documents' unsaved edits are read now.
std::expected<void, gate::GateError> decide(StudioApp& app, const ApprovalAsked& asked);

// Ends an approval and applies what it did; a written destination another approval still covers waits. The
// identities of the waiting destinations are resolved on the pool and answer with `msg::WrittenResolved`.
Task release(StudioApp& app, std::uint64_t id, gate::Changes changes);

// The waiting destinations no approval covers any more are read again in the editor; the others keep waiting.
void written_resolved(StudioApp& app, const WrittenResolved& resolved);

// Applies changes that were not under an approval.
Task apply(StudioApp& app, const gate::Changes& changes);

// The synchronous part of `apply`: documents follow moves and note removals, the tree follows, and the
// git status is read again.
void apply_metadata(StudioApp& app, const gate::Changes& changes);

// Closes the documents without unsaved edits at or under each removed path.
void close_removed(StudioApp& app, const std::vector<std::filesystem::path>& removed);

// The editor refuses saves under every approved path, and under the repository while a Discard or Pull
// rewrites it; documents under released paths are read again.
void sync_write_locks(StudioApp& app);

} // namespace studio::services::file_effects
