#pragma once

// What the explorer knows about its folders, shared between the explorer and the tree source that turns
// it into rows. Both live on the interface thread.

#include <editor/workspace/bookmark.hpp>
#include <editor/workspace/explorer_entry.hpp>
#include <editor/workspace/path_keys.hpp>

#include <core/tree/source.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace editor::workspace {

using ExplorerTime = std::chrono::steady_clock::time_point;

struct Root {
    std::filesystem::path path; // absolute
    RootId id = 0;
};

// What a folder's listing is, once the explorer asked for it.
namespace dir_state {
struct Loading {
    ExplorerTime since;
};
struct Loaded {
    std::vector<Entry> entries; // sorted
    std::size_t failures = 0;   // entries the helper could not examine
};
struct Failed {
    std::string text;
};
// The user stopped waiting, or the read was withdrawn.
struct Stopped {};
struct Refused {
    std::string reason;
};
} // namespace dir_state
using DirState =
    std::variant<dir_state::Loading, dir_state::Loaded, dir_state::Failed, dir_state::Stopped, dir_state::Refused>;

// How long a listing has been waiting, as last shown: quiet below 250 ms, then loading, from 1.5 s slow.
enum class LoadingPhase : std::uint8_t { Quiet = 0, Loading = 1, Slow = 2 };

// The row below a folder that stands for its listing's state. Its id is NUL, the status word, NUL and the
// folder's key, which no path's key starts with.
enum class RowStatus : std::uint8_t { Loading, Slow, Empty, Error, Stopped, Refused };

std::string status_row_id(RowStatus status, std::string_view folder_key);
// The status of a row id; none for the rows of paths and for unknown words.
std::optional<RowStatus> status_of_row(std::string_view id);
// The folder key a status row id names; none without a second NUL.
std::optional<std::string_view> status_row_folder(std::string_view id);

struct ExplorerData {
    std::vector<Root> roots;
    // By the folder path's normal form.
    std::unordered_map<std::string, DirState> listings;
    std::unordered_map<std::string, LoadingPhase> phases;
    PathKeys keys;

    const DirState* listing(const std::filesystem::path& folder) const;
};

// The row that stands below a folder for its listing's state, at `depth`: "Loading…", the slow row, the empty,
// failed, stopped or refused row; none while the wait is still quiet and for a listing with entries.
std::optional<core::tree::Row> status_row(const ExplorerData& data, const std::filesystem::path& folder,
                                          const DirState& state, std::string_view folder_key, std::size_t depth);

// The rows of the roots in order, and below every expanded folder its listing or its status row.
std::unique_ptr<core::tree::TreeSource<std::filesystem::path>> explorer_source(std::shared_ptr<ExplorerData> data);

} // namespace editor::workspace
