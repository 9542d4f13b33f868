#pragma once

// The one gate every change to files passes: the embedded File Manager's approved operations, Source
// Control's worktree changes, editor saves and the Explorer's own operations must not overlap. This is
// the gate's state and the path identities it compares; the studio's side is in file_effects.hpp.

#include <studio/error.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace studio::services::gate {

// What an approval request asks to do: kinds Move and Rename carry the source onto the destination,
// Delete removes the source, the others create or overwrite the destination.
enum class OperationKind : std::uint8_t { Create = 0, Copy = 1, Move = 2, Rename = 3, Delete = 4 };

struct Operation {
    std::optional<std::filesystem::path> source;
    std::optional<std::filesystem::path> destination;
    OperationKind kind = OperationKind::Create;
};

// What one finished change did to the disk.
struct Changes {
    std::vector<std::filesystem::path> created;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved; // (from, to)
    std::vector<std::filesystem::path> removed;
    std::vector<std::filesystem::path> written;
    bool empty() const { return created.empty() && moved.empty() && removed.empty() && written.empty(); }
};

// The File Manager operations under way, by approval id, with the identities of the paths each touches;
// and the written destinations that wait until no approval covers them any more.
struct State {
    std::map<std::uint64_t, std::vector<std::filesystem::path>> approvals;
    std::set<std::filesystem::path> deferred;
    bool writing() const { return !approvals.empty(); }
    // Every path of every approval.
    std::vector<std::filesystem::path> locked_paths() const;
    bool covered(const std::filesystem::path& identity) const;
    void reset() {
        approvals.clear();
        deferred.clear();
    }
};

// Why the gate refused a file operation.
enum class Fault : std::uint8_t {
    Busy,       // another change holds the files: a File Manager write, an Editor save, a Git worktree change
    Unresolved, // a path's identity could not be found
    InTheWay,   // an open document is in the way: it has unsaved edits, or a move lands on it
};

using GateError = Error<Fault>;

// The texts of the gate's refusals.
inline constexpr std::string_view kFileManagerBusy =
    "A File Manager write is in progress; retry this filesystem change when it finishes.";
inline constexpr std::string_view kEditorSaving =
    "An Editor save is still running; retry the file operation after it finishes.";
inline constexpr std::string_view kGitChanging =
    "A Git worktree change is still running; retry the file operation after it finishes.";

// An absolute path whose existing part is canonical and whose missing tail is kept as given: one value
// for every spelling of one file, also for files that do not exist yet.
std::expected<std::filesystem::path, GateError> identity(const std::filesystem::path& path);

// The identities of several paths, resolved on a worker so that a hung network mount holds the caller at
// most `limit`; past it every path still open fails with one sentence.
std::vector<std::expected<std::filesystem::path, GateError>> identities_within(std::vector<std::filesystem::path> paths,
                                                                               std::chrono::milliseconds limit);

inline constexpr std::chrono::milliseconds kIdentityLimit{2000};

// Whether `path` is `base` or lies below it, by whole components.
bool at_or_under(const std::filesystem::path& path, const std::filesystem::path& base);

} // namespace studio::services::gate
