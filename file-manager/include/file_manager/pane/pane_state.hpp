#pragma once

// One browser pane: where it is, where it has been, what it lists, which folders are open in place,
// and the cursor and selection. A plain model with no input or output: the application lists sources in
// the background and hands the results to `replace_entries`, `set_children` and `navigate_to`.

#include <file_manager/sources/provider.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace file_manager {

struct ListingLoading {
    friend bool operator==(const ListingLoading&, const ListingLoading&) = default;
};
struct ListingReady {
    friend bool operator==(const ListingReady&, const ListingReady&) = default;
};
struct ListingFailed {
    std::string message;
    friend bool operator==(const ListingFailed&, const ListingFailed&) = default;
};
using ListingStatus = std::variant<ListingLoading, ListingReady, ListingFailed>;

// One visible line of a pane; `entry` points into the pane and is valid until the pane next changes.
struct Row {
    const Entry* entry = nullptr;
    std::size_t depth = 0;
    bool expanded = false;
};

// Part of a pane's rows, with the counts of the whole: what a list drawing only the rows in view needs.
struct RowWindow {
    std::vector<Row> rows;     // rows [from, to) of `PaneState::rows()`, fewer where those run out
    std::size_t count = 0;     // all rows
    std::size_t top_level = 0; // rows of the listing itself (not children opened in place)
};

struct RowAt {
    std::size_t index = 0;
    Row row;
};

class PaneState {
  public:
    explicit PaneState(Location location);

    Location location;
    std::vector<Location> back;    // oldest first
    std::vector<Location> forward; // the last is the next `navigate_forward` target
    std::vector<Entry> entries;    // in the source's order; never sorted; changed only by `replace_entries`
    std::unordered_map<EntryId, std::vector<Entry>> children;
    std::unordered_set<EntryId> expanded;
    std::unordered_set<EntryId> selection;
    std::optional<EntryId> cursor;
    std::optional<EntryId> anchor;
    std::optional<EntryId> hovered;
    ListingStatus status = ListingLoading{};
    bool show_hidden = false;

    std::vector<Row> rows() const;
    // These walk the rows without building them all, which in a folder of 100,000 entries is most of the cost.
    RowWindow row_window(std::size_t from, std::size_t to) const;
    std::optional<RowAt> find_row(const EntryId& id) const;
    const Entry* entry(const EntryId& id) const;
    bool is_expanded(const EntryId& id) const { return expanded.contains(id); }
    std::vector<Entry> selected_entries() const;
    std::optional<EntryId> edge_row(bool last) const;

    void navigate_to(Location next);
    bool navigate_back();
    bool navigate_forward();
    void reset_to(Location next);
    void clear_contents();
    void replace_entries(std::vector<Entry> listing);

    bool expand(const EntryId& folder);
    void collapse(const EntryId& folder);
    void set_children(const EntryId& folder, std::vector<Entry> listing);
    void prune();

    void select_only(EntryId id);
    void toggle_select(EntryId id);
    void select_range_to(EntryId id);
    void select_all();
    void move_cursor(int delta);
    void move_cursor_to_edge(bool last);
    void select_range_direction(int delta);
    void select_range_to_edge(bool last);

  private:
    std::vector<std::size_t> hidden_entries_; // positions in `entries` of the hidden ones, in order

    // Selects one id already known to be a visible row.
    void select_row(EntryId id);
    std::optional<std::size_t> row_index(const std::vector<Row>& rows, const EntryId& id) const;
    std::optional<EntryId> step_target(int delta) const;
};

} // namespace file_manager
