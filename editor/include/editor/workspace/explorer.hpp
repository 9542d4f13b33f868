#pragma once

// The workspace explorer: the workspace's roots as a folder tree, the pinned bookmarks and a one-line
// notice. It never touches the file system: it records the folder listings it wants, the editor hands
// them to its host's read helper and feeds the answers back through the apply operations. A timer
// message of the editor calls tick, which turns a listing that keeps the user waiting into a "loading"
// row and then into a "slow" row the user can stop.

#include <editor/fs_agent/io_error.hpp>
#include <editor/fs_agent/protocol.hpp>
#include <editor/workspace/bookmark_labels.hpp>
#include <editor/workspace/bookmark_list.hpp>
#include <editor/workspace/explorer_data.hpp>
#include <editor/workspace/folder_listings.hpp>

#include <ui/tree/tree.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace editor::workspace {

using core::tree::Row;

enum class NoticeKind { Info, Warning, Error };

struct ExplorerNotice {
    std::string text;
    NoticeKind kind = NoticeKind::Info;
    bool operator==(const ExplorerNotice&) const = default;
};

// What activating a row asks of the caller.
namespace activation {
struct OpenFile {
    std::filesystem::path path;
    bool operator==(const OpenFile&) const = default;
};
struct FolderToggled {
    bool operator==(const FolderToggled&) const = default;
};
} // namespace activation
using Activation = std::variant<activation::OpenFile, activation::FolderToggled>;

class ExplorerState {
  public:
    // The clock stamps the moment each listing is asked for; tick is handed the time it runs at.
    ExplorerState(WorkspaceId workspace, std::vector<Root> roots, BookmarkList bookmarks,
                  ExplorerClock clock = std::chrono::steady_clock::now);

    WorkspaceId workspace() const { return listings_.workspace(); }
    const std::vector<Root>& roots() const { return listings_.roots(); }

    // Rows
    const std::vector<Row>& rows() const { return tree_.rows(); }
    const core::tree::ExpandedSet& expanded() const { return tree_.expanded(); }
    // The selected row's index (0 when there are no rows).
    std::size_t selected() const { return tree_.selected(); }
    const Row* selected_row() const;
    static std::optional<RowStatus> row_status(const Row& row) { return status_of_row(row.id); }
    std::optional<std::filesystem::path> row_path(const Row& row) const;
    // For a slow status row, the folder whose listing its stop button stops.
    std::optional<std::filesystem::path> stop_target(const Row& row) const;
    // The root whose own row is selected.
    std::optional<RootId> selected_root() const;

    // Selection and scrolling; each sets `changed`.
    void select_first();
    void select_last();
    void select_next();
    void select_previous();
    void page_up();
    void page_down();
    void scroll_by(std::int64_t rows);
    std::size_t scroll() const { return scroll_; }
    std::size_t page() const { return page_; }
    // At least 1; a smaller page may lower the scroll.
    void set_page(std::size_t rows);

    // Folders
    void expand();
    void collapse();
    std::optional<Activation> activate();
    // Selects the row with exactly this id, then activates it; none when no row has it.
    std::optional<Activation> activate_id(const std::string& id);
    // Asks again for the listing of every expanded row's folder, loaded ones included.
    void refresh();
    // Expands the path's ancestors, asks for their listings and selects the path's row; false when that
    // row is not there (yet) or the path is outside every root.
    bool reveal(const std::filesystem::path& path);
    // After a rename on disk: listed entries of the old path take the new one and keep their rows.
    void relocate_file(const std::filesystem::path& from, const std::filesystem::path& to);

    // Listings
    void ask(const std::filesystem::path& folder, bool forced);
    void apply_listing(const std::filesystem::path& folder, fs_agent::Listing listing);
    void apply_error(const std::filesystem::path& folder, fs_agent::IoKind kind, const std::string& message);
    void apply_refusal(const std::filesystem::path& folder, std::string reason);
    void apply_stopped(const std::filesystem::path& folder);
    // Moves waiting listings through their phases; true when a row changed.
    bool tick(ExplorerTime now);
    const DirState* listing(const std::filesystem::path& folder) const { return listings_.listing(folder); }
    bool loading(const std::filesystem::path& folder) const { return listings_.loading(folder); }
    bool any_loading() const { return listings_.any_loading(); }
    // The listings wanted since the last call, oldest first.
    std::vector<ListingWant> take_wants() { return listings_.take_wants(); }

    // Bookmarks
    const BookmarkList& bookmarks() const { return bookmarks_; }
    std::size_t bookmark_selected() const { return bookmark_selected_; }
    // Held within the list (0 for an empty one).
    void select_bookmark(std::size_t index);
    // The root holding a path: the longest root path that is a whole-component prefix of it; on equal
    // length the later root.
    std::optional<RootId> root_of(const std::filesystem::path& path) const;
    // The bookmark target of a path: inside its root when one holds it, else by its absolute path.
    BookmarkTarget target_for(const std::filesystem::path& path) const;
    BookmarkId pin(const std::filesystem::path& path, BookmarkKind kind);
    std::optional<BookmarkId> pinned(const std::filesystem::path& path) const;
    bool unpin(BookmarkId id);
    bool move_bookmark(BookmarkId id, std::size_t index);
    // Moves the selected bookmark one place (+1 or -1); the selection follows it.
    bool nudge_bookmark(int step);
    std::vector<std::string> bookmark_labels() const;
    // The absolute path of a bookmark; none when it is gone, its root is gone, or a stored path is not
    // absolute (a relative path would name whatever lies under the current folder).
    std::optional<std::filesystem::path> resolve_bookmark(BookmarkId id) const;

    std::optional<ExplorerNotice> notice;
    // The sidebar's width in points.
    float width = 260;
    // Raised by every change the workspace's saved state holds; whoever saves it clears it.
    bool changed = false;
    // The last time the listings or the rows changed.
    ExplorerTime changed_at{};

  private:
    RootLookup lookup() const;
    // Marks the change, rebuilds the rows and keeps the scroll within them.
    void settle();
    std::size_t max_scroll() const;
    void show_selection();
    void select(std::size_t index);

    FolderListings listings_;
    std::shared_ptr<ExplorerData> data_;
    ui::tree::Tree<std::filesystem::path> tree_;
    BookmarkList bookmarks_;
    std::size_t bookmark_selected_ = 0;
    std::size_t scroll_ = 0;
    std::size_t page_ = 1;
};

} // namespace editor::workspace
