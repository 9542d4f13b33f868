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

// Decides one File Manager request; success records the approval and locks its paths in the editor.
std::expected<void, std::string> approve(StudioApp& app, std::uint64_t id, const gate::Operation& operation);

// Ends an approval and applies what it did; a written destination another approval still covers waits.
Task release(StudioApp& app, std::uint64_t id, gate::Changes changes);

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
