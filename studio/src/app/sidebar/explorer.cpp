#include <studio/app/sidebar/state.hpp>

#include <studio/project/folders.hpp>

#include <core/tree/source.hpp>

#include <algorithm>

namespace studio::app::sidebar {
namespace fs = std::filesystem;
namespace workspace = editor::workspace;
using core::tree::ExpandedSet;
using core::tree::Row;

namespace {

// Control characters (a line break in a file name) would break the row's one line of text.
std::string explorer_label(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::vector<workspace::Root> listing_roots(const std::vector<fs::path>& roots) {
    std::vector<workspace::Root> out;
    for (std::size_t i = 0; i < roots.size(); ++i)
        out.push_back(workspace::Root{roots[i], i});
    return out;
}

// The sidebar lists a link to a folder as a file, never opened, and keeps names equal in lower case in the
// order the folder listing gave them.
constexpr workspace::ListingRules sidebar_rules{.links_to_folders_are_folders = false, .ties_by_raw_name = false};

// The rows below an expanded folder: its entries as they were listed, or the row that tells the listing is
// slow to come. A folder that is empty, or could not be listed, shows nothing below it.
void append_children(ExplorerData& data, const ExpandedSet& expanded, const std::string& id, const fs::path& path,
                     std::size_t depth, std::vector<Row>& rows) {
    const workspace::DirState* state = data.listed->listing(path);
    if (state == nullptr) {
        data.missing.push_back(path);
        return;
    }
    if (auto status = workspace::status_row(*data.listed, path, *state, id, depth))
        if (workspace::status_of_row(status->id) == workspace::RowStatus::Slow)
            rows.push_back(std::move(*status));
    const auto* loaded = std::get_if<workspace::dir_state::Loaded>(state);
    if (loaded == nullptr)
        return;
    for (const workspace::Entry& entry : loaded->entries) {
        const bool open = entry.is_folder && expanded.contains(entry.key);
        rows.push_back(Row{entry.key, explorer_label(entry.name), depth, entry.is_folder, open});
        data.paths.emplace(entry.key, entry.path);
        if (open)
            append_children(data, expanded, entry.key, entry.path, depth + 1, rows);
    }
}

} // namespace

std::vector<Row> ExplorerSource::rows(const ExpandedSet& expanded) {
    ExplorerData& data = *data_;
    data.missing.clear();
    data.paths.clear();
    std::vector<Row> rows;
    for (const fs::path& root : data.roots) {
        const std::string id = core::tree::path_to_id(root);
        data.paths.emplace(id, root);
        const workspace::DirState* state = data.listed->listing(root);
        // A root is listed even while folded, so that a root missing on disk shows as unavailable.
        if (state == nullptr)
            data.missing.push_back(root);
        else if (std::holds_alternative<workspace::dir_state::Failed>(*state)) {
            rows.push_back(
                Row{id, explorer_label(project::folders::folder_name(root)) + " (unavailable)", 0, false, false});
            continue;
        }
        const bool open = expanded.contains(id);
        rows.push_back(Row{id, explorer_label(project::folders::folder_name(root)), 0, true, open});
        if (state != nullptr && open)
            append_children(data, expanded, id, root, 1, rows);
    }
    return rows;
}

std::optional<project::Activation> ExplorerSource::activate(const std::string& id) {
    // Only file rows of the listing open; a root (folder or unavailable) never does.
    for (const fs::path& root : data_->roots)
        if (core::tree::path_to_id(root) == id)
            return std::nullopt;
    auto found = data_->paths.find(id);
    if (found == data_->paths.end())
        return std::nullopt;
    return project::OpenFile{found->second};
}

Explorer::Explorer(std::vector<fs::path> roots)
    : listings(0, listing_roots(roots), std::chrono::steady_clock::now, sidebar_rules),
      data(std::make_shared<ExplorerData>(ExplorerData{std::move(roots), listings.data(), {}, {}})),
      tree(std::make_unique<ExplorerSource>(data)) {
    if (!data->roots.empty())
        tree.expand_id(core::tree::path_to_id(data->roots.front()));
}

std::optional<fs::path> Explorer::path_of(std::size_t index) const {
    const auto& rows = tree.rows();
    if (index >= rows.size())
        return std::nullopt;
    auto found = data->paths.find(rows[index].id);
    if (found == data->paths.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::size_t> Explorer::selected() const {
    if (tree.selected() >= tree.rows().size())
        return std::nullopt;
    return tree.selected();
}

bool Explorer::waiting_for(const fs::path& folder) const {
    if (std::ranges::find(data->missing, folder) != data->missing.end() || listings.loading(folder) ||
        std::ranges::find(queued, folder) != queued.end())
        return true;
    return std::ranges::any_of(reads, [&](const auto& read) { return read.second == folder; });
}

} // namespace studio::app::sidebar
