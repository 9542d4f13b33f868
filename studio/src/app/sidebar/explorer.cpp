#include <studio/app/sidebar/state.hpp>

#include <studio/project/folders.hpp>

#include <core/tree/source.hpp>

#include <algorithm>

namespace studio::app::sidebar {
namespace fs = std::filesystem;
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

std::string folded_name(const std::string& name) {
    std::string out = name;
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

Listing list_one(const fs::path& folder) {
    Listing listing;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        listing.available = false;
        return listing;
    }
    fs::directory_iterator it(folder, error);
    if (error) {
        listing.available = false;
        return listing;
    }
    std::vector<std::pair<std::string, ListedEntry>> keyed;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = core::tree::path_to_id(it->path().filename());
        if (name == ".git")
            continue;
        std::error_code type_error;
        const bool folder_entry = it->symlink_status(type_error).type() == fs::file_type::directory;
        ListedEntry entry{core::tree::path_to_id(it->path()), explorer_label(name), it->path(),
                          !type_error && folder_entry};
        keyed.emplace_back(folded_name(name), std::move(entry));
    }
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
        if (a.second.folder != b.second.folder)
            return a.second.folder;
        return a.first < b.first;
    });
    listing.entries.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        listing.entries.push_back(std::move(entry));
    return listing;
}

void append_children(ExplorerData& data, const ExpandedSet& expanded, const std::string& id, const fs::path& path,
                     std::size_t depth, std::vector<Row>& rows) {
    auto found = data.listings.folders.find(id);
    if (found == data.listings.folders.end()) {
        data.missing.push_back({id, path});
        return;
    }
    for (const ListedEntry& entry : found->second.entries) {
        const bool open = entry.folder && expanded.contains(entry.id);
        rows.push_back(Row{entry.id, entry.label, depth, entry.folder, open});
        data.paths.emplace(entry.id, entry.path);
        if (open)
            append_children(data, expanded, entry.id, entry.path, depth + 1, rows);
    }
}

} // namespace

Listings list_folders(const std::vector<FolderRequest>& folders) {
    Listings out;
    for (const FolderRequest& folder : folders)
        out.folders.insert_or_assign(folder.id, list_one(folder.path));
    return out;
}

std::vector<Row> ExplorerSource::rows(const ExpandedSet& expanded) {
    ExplorerData& data = *data_;
    data.missing.clear();
    data.paths.clear();
    std::vector<Row> rows;
    for (const fs::path& root : data.roots) {
        const std::string id = core::tree::path_to_id(root);
        data.paths.emplace(id, root);
        auto found = data.listings.folders.find(id);
        if (found != data.listings.folders.end() && !found->second.available) {
            rows.push_back(
                Row{id, explorer_label(project::folders::folder_name(root)) + " (unavailable)", 0, false, false});
            continue;
        }
        const bool open = expanded.contains(id);
        rows.push_back(Row{id, explorer_label(project::folders::folder_name(root)), 0, true, open});
        if (found == data.listings.folders.end())
            data.missing.push_back({id, root});
        else if (open)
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
    : data(std::make_shared<ExplorerData>(ExplorerData{std::move(roots), {}, {}, {}})),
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

} // namespace studio::app::sidebar
