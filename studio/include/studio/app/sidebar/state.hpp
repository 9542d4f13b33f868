#pragma once

// What the sidebar's three panels show: the Explorer over folder listings read by the read helper,
// the Docs tree over the documentation catalog, the active document's outline, and the hover, drag,
// inline-field and pin cursors they share.

#include <studio/build/contract.hpp>
#include <studio/docs/catalog.hpp>
#include <studio/project/activation.hpp>
#include <studio/project/explorer_folders.hpp>
#include <studio/project/tree_sources.hpp>

#include <editor/workspace/folder_listings.hpp>

#include <text/outline/outline.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace studio::app::sidebar {

using project::tree::StudioTree;

// What the Explorer's rows are built from: the roots and the folder listings the read helper has given so
// far (shared with the listings model). Rows of an expanded folder never asked about are left out and the
// folder is recorded as missing, so a rebuild never touches the disk.
struct ExplorerData {
    std::vector<std::filesystem::path> roots;
    std::shared_ptr<const editor::workspace::ExplorerData> listed;
    std::vector<std::filesystem::path> missing;
    // Every visible row's path, by row id.
    std::unordered_map<std::string, std::filesystem::path> paths;
};

class ExplorerSource final : public core::tree::TreeSource<project::Activation> {
  public:
    explicit ExplorerSource(std::shared_ptr<ExplorerData> data) : data_(std::move(data)) {}
    std::vector<core::tree::Row> rows(const core::tree::ExpandedSet& expanded) override;
    std::optional<project::Activation> activate(const std::string& id) override;

  private:
    std::shared_ptr<ExplorerData> data_;
};

struct Explorer {
    // The state of every folder asked about, with the listings still to be read.
    editor::workspace::FolderListings listings;
    std::shared_ptr<ExplorerData> data;
    StudioTree tree;
    // The folder listings the read helper is reading, by read id. A folder is read once at a time, so a
    // folder on a mount that never answers holds one helper worker however often it is asked for.
    std::map<std::uint64_t, std::filesystem::path> reads;
    // Folders to read that the helper's client has not taken yet, oldest first.
    std::vector<std::filesystem::path> queued;
    // The update asked for a hand-over of the queued folders (`ExplorerReadsDue`) that has not come yet.
    bool handing_over = false;
    // The helper's client took no more reads at this update's hand-over; the next update hands over again.
    bool client_full = false;
    // Raised whenever a listing's answer or its phase changed the rows.
    std::uint64_t revision = 0;

    explicit Explorer(std::vector<std::filesystem::path> roots);
    // The path of the row with this index, when it is a visible row.
    std::optional<std::filesystem::path> path_of(std::size_t index) const;
    // The selected row when it is a visible one.
    std::optional<std::size_t> selected() const;
    // Whether a listing of the folder is still to come.
    bool waiting_for(const std::filesystem::path& folder) const;
};

// The inline name field of the Explorer.
struct TreeEdit {
    enum class Kind : std::uint8_t { Rename = 0, NewFile = 1, NewFolder = 2 };
    Kind kind = Kind::Rename;
    // The entry being renamed, or the folder that receives the new entry.
    std::filesystem::path path;
    std::string text;
    std::optional<std::string> error;
    // Enter was pressed and the change with this number is on its way: the field waits for its answer.
    std::optional<std::uint64_t> committing;
};

struct TreeDrag {
    std::filesystem::path source;
    std::optional<std::filesystem::path> target;
};

// No active document; a document that offers no outline (its language's name); or an outline's kind.
struct NoDocument {
    bool operator==(const NoDocument&) const = default;
};
using OutlineStatus = std::variant<NoDocument, std::string, text::outline::OutlineKind>;

// An outline read off the interface thread for one revision of one document.
struct OutlineResult {
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    std::variant<text::outline::Outline, std::string> outline;
};

// The rows that can be the widest (the largest depth for each label length), found once per change of a
// tree's rows rather than on every frame; the view weighs them with the current cell width.
struct WidestRows {
    const void* rows = nullptr;
    std::size_t count = 0;
    std::vector<std::pair<std::size_t, std::size_t>> candidates; // (depth, characters)
};

// An attach or detach of an Explorer folder, with the folder selected to detach when it was asked.
struct FolderEdit {
    project::explorer_folders::Action action;
    std::optional<std::filesystem::path> detach;
};

// The folder edits' jobs: one at a time, so each starts from the project file the one before wrote.
struct FolderEdits {
    bool running = false;
    std::vector<FolderEdit> waiting;
    bool busy() const { return running || !waiting.empty(); }
};

// A change of files the Explorer asked for: the name field's edit, a confirmed delete or a drop on a folder,
// in the project whose folder is `root`. A job carries it out (see services/tree_edits.cpp); `number` ties an edit's
// answer to the name field that asked.
struct TreeChange {
    struct Edit {
        TreeEdit::Kind kind = TreeEdit::Kind::Rename;
        std::filesystem::path path;
        std::string text;
    };
    struct Delete {
        std::filesystem::path path;
    };
    struct Move {
        std::filesystem::path path;
        std::filesystem::path folder;
    };
    using What = std::variant<Edit, Delete, Move>;
    std::uint64_t number = 0;
    std::filesystem::path root;
    What what;
};

// Why a change of files did not happen, in a sentence and the tone it is shown in.
struct TreeRefusal {
    std::string text;
    build::Tone tone = build::Tone::Failure;
};

// What a change's job did: the path it made (the new, renamed or moved entry; the deleted one), or why not.
struct TreeChangeDone {
    TreeChange change;
    std::expected<std::filesystem::path, TreeRefusal> outcome;
};

// The changes' jobs: one at a time and in the order asked, so each meets the files the one before left.
struct TreeChanges {
    bool running = false;
    std::uint64_t last_number = 0;
    std::vector<TreeChange> waiting;
    bool busy() const { return running || !waiting.empty(); }
};

struct SidebarState {
    std::optional<Explorer> explorer;
    std::optional<StudioTree> docs_tree;
    std::shared_ptr<const docs::Catalog> catalog;
    std::string docs_query;
    std::optional<StudioTree> outline_tree;
    OutlineStatus outline_status;
    // The document and revision the outline tree was built from, or is being built from.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> outline_key;
    std::vector<project::tree::OutlineItem> outline_items;
    std::optional<std::size_t> hovered;
    std::optional<TreeDrag> drag;
    std::optional<TreeEdit> edit;
    // Files changed under the Explorer: every listed folder is read again after this message.
    bool relist = false;
    // A path to select once its row is listed (a new, renamed or moved entry).
    std::optional<std::filesystem::path> reveal;
    std::size_t bookmark_cursor = 0;
    FolderEdits folder_edits;
    TreeChanges changes;
    // The machine and toolchain the catalog was made for.
    std::optional<std::pair<std::string, std::string>> catalog_key;
    // Kept by the view for each panel's tree.
    mutable WidestRows widest[3];
};

} // namespace studio::app::sidebar
