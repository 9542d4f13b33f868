#pragma once

// What an explorer knows of its folders' listings, kept apart from how its rows show them: the roots, the
// state of every folder asked about, the listings still to be handed to the read helper, and the timer that
// tells a listing that keeps the user waiting. It never touches the file system: the owner hands the wants to
// its host's read helper and feeds the answers back through the apply operations. The editor's workspace
// explorer and the studio's sidebar both build their rows over it.

#include <editor/fs_agent/io_error.hpp>
#include <editor/fs_agent/protocol.hpp>
#include <editor/workspace/explorer_data.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace editor::workspace {

using WorkspaceId = std::uint64_t;
using ExplorerClock = std::function<ExplorerTime()>;

// The root of a listing outside every root.
inline constexpr RootId kNoRoot = ~RootId{0};

// A folder listing the explorer wants; the host reads it in the scope (workspace, root).
struct ListingWant {
    std::filesystem::path path;
    WorkspaceId workspace = 0;
    RootId root = kNoRoot;
    bool operator==(const ListingWant&) const = default;
};

// The root holding a path: the longest root path that is a whole-component prefix of it; on equal length
// the later root.
std::optional<RootId> root_holding(const std::vector<Root>& roots, const std::filesystem::path& path);

class FolderListings {
  public:
    // The clock stamps the moment each listing is asked for; the rules make the answers' entries.
    FolderListings(WorkspaceId workspace, std::vector<Root> roots, ExplorerClock clock, ListingRules rules = {});

    WorkspaceId workspace() const { return workspace_; }
    const std::vector<Root>& roots() const { return data_->roots; }
    // Shared with the row sources built over the listings.
    const std::shared_ptr<ExplorerData>& data() const { return data_; }
    ExplorerTime now() const { return clock_(); }

    // Records a want unless the folder is known: a stopped or refused folder is asked again, and so is a
    // loaded or failed one when `forced`.
    void ask(const std::filesystem::path& folder, bool forced);
    // Takes the answer in (".git" left out, the entries sorted and keyed) and gives the entries kept.
    const std::vector<Entry>& apply_listing(const std::filesystem::path& folder, fs_agent::Listing listing);
    void apply_error(const std::filesystem::path& folder, fs_agent::IoKind kind, const std::string& message);
    void apply_refusal(const std::filesystem::path& folder, std::string reason);
    void apply_stopped(const std::filesystem::path& folder);
    // The folder is asked about afresh next time, as if it never had been.
    void forget(const std::filesystem::path& folder);
    // Moves waiting listings through their phases; true when a shown phase changed.
    bool tick(ExplorerTime now);

    const DirState* listing(const std::filesystem::path& folder) const { return data_->listing(folder); }
    bool loading(const std::filesystem::path& folder) const;
    bool any_loading() const;
    // The listings wanted since the last call, oldest first.
    std::vector<ListingWant> take_wants();

  private:
    WorkspaceId workspace_ = 0;
    std::shared_ptr<ExplorerData> data_;
    ExplorerClock clock_;
    ListingRules rules_;
    std::vector<ListingWant> wants_;
};

} // namespace editor::workspace
