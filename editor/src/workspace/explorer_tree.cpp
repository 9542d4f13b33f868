// The explorer's rows: selection, scrolling, expanding, revealing and following renames.

#include <editor/workspace/explorer.hpp>

#include <core/path_components.hpp>

#include <algorithm>
#include <vector>

namespace editor::workspace {

// data_ is taken from listings_, and the tree's source is built on data_, so the members must be
// declared in that order in the class. All three then work on the same shared data.
ExplorerState::ExplorerState(WorkspaceId workspace, std::vector<Root> roots, BookmarkList bookmarks,
                             ExplorerClock clock)
    : listings_(workspace, std::move(roots), std::move(clock)), data_(listings_.data()), tree_(explorer_source(data_)),
      bookmarks_(std::move(bookmarks)) {
    changed_at = listings_.now();
}

// Null when there are no rows; callers test for that. The pointer leads into the tree's rows and
// should not be used after a rebuild.
const Row* ExplorerState::selected_row() const {
    return selected() < rows().size() ? &rows()[selected()] : nullptr;
}

std::optional<std::filesystem::path> ExplorerState::row_path(const Row& row) const {
    // A leading NUL marks a status row, which has no path of its own.
    if (!row.id.empty() && row.id.front() == '\0')
        return std::nullopt;
    return data_->keys.path_of(row.id);
}

// Only the slow status row offers a folder to stop waiting for. The folder's key is taken out of
// the row id and mapped back to a path.
std::optional<std::filesystem::path> ExplorerState::stop_target(const Row& row) const {
    if (row_status(row) != RowStatus::Slow)
        return std::nullopt;
    const auto folder = status_row_folder(row.id);
    return folder ? data_->keys.path_of(*folder) : std::nullopt;
}

std::optional<RootId> ExplorerState::selected_root() const {
    const Row* row = selected_row();
    const auto path = row ? row_path(*row) : std::nullopt;
    if (!path)
        return std::nullopt;
    // Roots are compared in normal form, so a trailing or doubled slash does not hide a match.
    const std::string normal = normal_form(*path);
    for (const Root& root : roots())
        if (normal_form(root.path) == normal)
            return root.id;
    return std::nullopt;
}

std::size_t ExplorerState::max_scroll() const {
    return rows().size() > page_ ? rows().size() - page_ : 0;
}

// To be called after listings or expansion change: the rows are rebuilt first, because the scroll
// limit depends on how many there are. It does not set changed; the callers that need it do so
// themselves.
void ExplorerState::settle() {
    changed_at = listings_.now();
    tree_.rebuild();
    scroll_ = std::min(scroll_, max_scroll());
}

// Scrolls by the least amount that brings the selection into view. With a page of 10 and the
// scroll at 0, selecting row 12 scrolls to 3, so rows 3 to 12 are shown.
void ExplorerState::show_selection() {
    const std::size_t at = selected();
    if (at < scroll_)
        scroll_ = at;
    else if (at >= scroll_ + page_)
        scroll_ = at - page_ + 1;
}

void ExplorerState::select(std::size_t index) {
    tree_.set_selected(index);
    show_selection();
    changed = true;
}

void ExplorerState::select_first() {
    if (!rows().empty()) {
        tree_.set_selected(0);
        scroll_ = 0;
    }
    show_selection();
    changed = true;
}

void ExplorerState::select_last() {
    if (!rows().empty())
        tree_.set_selected(rows().size() - 1);
    show_selection();
    changed = true;
}

void ExplorerState::select_next() {
    if (!rows().empty())
        tree_.set_selected(std::min(selected() + 1, rows().size() - 1));
    show_selection();
    changed = true;
}

void ExplorerState::select_previous() {
    select(selected() == 0 ? 0 : selected() - 1);
}

void ExplorerState::page_up() {
    // The smaller of the two is subtracted because the index is unsigned. From row 3 with a page
    // of 10 this gives 0 and does not wrap around.
    select(selected() - std::min(selected(), page_));
}

void ExplorerState::page_down() {
    if (!rows().empty())
        tree_.set_selected(std::min(selected() + page_, rows().size() - 1));
    show_selection();
    changed = true;
}

// Moves the view and leaves the selection where it is. With a limit of 20 and the scroll at 5, a
// move of 30 ends at 20 and a move of -8 ends at 0.
void ExplorerState::scroll_by(std::int64_t rows_moved) {
    const auto top = static_cast<std::int64_t>(max_scroll());
    const std::int64_t current = static_cast<std::int64_t>(scroll_);
    // Saturates instead of overflowing for any count.
    const std::int64_t target = rows_moved > 0 ? (rows_moved > top - current ? top : current + rows_moved)
                                               : (rows_moved < -current ? 0 : current + rows_moved);
    scroll_ = static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, top));
    changed = true;
}

void ExplorerState::set_page(std::size_t rows_shown) {
    // At least one row, or show_selection would scroll one past the selected row.
    page_ = std::max<std::size_t>(rows_shown, 1);
    scroll_ = std::min(scroll_, max_scroll());
}

void ExplorerState::expand() {
    const Row* row = selected_row();
    if (row == nullptr || !row->folder || row->expanded)
        return;
    // Copied because row points into the tree's rows, which can be replaced while the folder is
    // being expanded.
    const std::string id = row->id;
    tree_.expand_id(id);
    // The request goes out before settle, so the rebuilt rows already reflect it.
    if (auto path = data_->keys.path_of(id))
        ask(*path, false);
    settle();
    changed = true;
}

void ExplorerState::collapse() {
    tree_.collapse();
    settle();
    show_selection();
    changed = true;
}

// Opens a file or toggles a folder. Empty when nothing is selected, when the row is a status
// message, or when a file's key leads to no path.
std::optional<Activation> ExplorerState::activate() {
    const Row* row = selected_row();
    if (row == nullptr || row_status(*row))
        return std::nullopt;
    const auto path = row_path(*row);
    if (!row->folder) {
        if (!path)
            return std::nullopt;
        return activation::OpenFile{*path};
    }
    // Noted before the toggle, as row may no longer be valid after it. Only opening asks for a
    // listing; closing needs none.
    const bool was_collapsed = !row->expanded;
    (void)tree_.activate();
    if (was_collapsed && path)
        ask(*path, false);
    settle();
    changed = true;
    return activation::FolderToggled{};
}

std::optional<Activation> ExplorerState::activate_id(const std::string& id) {
    if (!tree_.select_id(id))
        return std::nullopt;
    show_selection();
    changed = true;
    return activate();
}

void ExplorerState::refresh() {
    // The paths are collected first, so that the requests cannot disturb the rows being walked.
    std::vector<std::filesystem::path> folders;
    for (const Row& row : rows())
        if (row.folder && row.expanded)
            if (auto path = row_path(row))
                folders.push_back(std::move(*path));
    for (const auto& folder : folders)
        ask(folder, true);
    settle();
}

// Expands the folders from the root down to the path's parent and selects its row. Listings may
// still be pending, in which case the row does not exist yet and the result is false, with the
// folders left expanded.
bool ExplorerState::reveal(const std::filesystem::path& path) {
    const auto root_id = root_of(path);
    if (!root_id)
        return false;
    const Root& root = *std::ranges::find(roots(), *root_id, &Root::id);
    const auto parts = core::path_components(path);
    const std::size_t root_depth = core::path_components(root.path).size();
    std::filesystem::path ancestor = root.path;
    // For root /w and path /w/a/b.txt the components number 2 and 4. Depth 2 opens /w, depth 3
    // opens /w/a, and b.txt itself is not expanded. When the path is the root, the loop does not
    // run.
    for (std::size_t depth = root_depth; depth < parts.size(); ++depth) {
        if (depth > root_depth)
            ancestor /= parts[depth - 1];
        tree_.expand_id(data_->keys.key(ancestor));
        ask(ancestor, false);
    }
    settle();
    changed = true;
    if (!tree_.select_id(data_->keys.key(path)))
        return false;
    show_selection();
    return true;
}

// Carries a rename through the loaded listings, the keys and the bookmarks without asking for new
// listings. Since the key moves along, whatever refers to the row by its id still finds it.
void ExplorerState::relocate_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::string old_form = normal_form(from);
    const std::string new_form = normal_form(to);
    // The renamed entries, and entries already listed under the new name: all take the key `from` had.
    std::vector<Entry*> rekeyed;
    std::vector<std::vector<Entry>*> resort;
    // Every loaded listing is searched, not just the parent's, so nested roots that show the same
    // file are all updated.
    for (auto& [folder, state] : data_->listings) {
        auto* loaded = std::get_if<dir_state::Loaded>(&state);
        if (loaded == nullptr)
            continue;
        bool here = false;
        for (Entry& entry : loaded->entries) {
            const std::string form = normal_form(entry.path);
            if (form == old_form) {
                entry.path = to;
                entry.name = display_name(to);
                here = true;
                rekeyed.push_back(&entry);
            } else if (form == new_form) {
                rekeyed.push_back(&entry);
            }
        }
        if (here)
            resort.push_back(&loaded->entries);
    }
    const bool moved = !resort.empty();
    if (moved) {
        // Has to come before key(to), which would otherwise give the new path a key of its own.
        data_->keys.relocate(from, to);
        const std::string& key = data_->keys.key(to);
        // Must be done before sorting: these pointers lead into the vectors whose contents
        // sort_entries replaces.
        for (Entry* entry : rekeyed)
            entry->key = key;
        for (std::vector<Entry>* entries : resort)
            sort_entries(*entries);
    }
    // Done even when no listing shows the file, since a bookmark can point into a folder that was
    // never opened.
    const bool pins = bookmarks_.relocate(target_for(from), target_for(to));
    if (moved || pins) {
        settle();
        changed = true;
    }
}

} // namespace editor::workspace
