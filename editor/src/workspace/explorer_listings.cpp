// The explorer's folder listings: asking for them through the shared listings model, taking the answers,
// and opening again the folders below that were open.

#include <editor/workspace/explorer.hpp>

#include <algorithm>

namespace editor::workspace {

void ExplorerState::ask(const std::filesystem::path& folder, bool forced) {
    listings_.ask(folder, forced);
}

void ExplorerState::apply_listing(const std::filesystem::path& folder, fs_agent::Listing listing) {
    const std::vector<Entry>& entries = listings_.apply_listing(folder, std::move(listing));
    // Folders below that were open before (a refresh, a reveal, a restored tree) are listed again, one
    // level per answer. Their rows appear only with this listing, so the expanded set decides.
    const auto own_key = data_->keys.find(folder);
    const bool shown_open =
        own_key && std::ranges::any_of(rows(), [&](const Row& row) { return row.id == *own_key && row.expanded; });
    if (shown_open) {
        std::vector<std::filesystem::path> reopen;
        for (const Entry& entry : entries)
            if (entry.is_folder && expanded().contains(entry.key))
                reopen.push_back(entry.path);
        for (const auto& path : reopen)
            ask(path, false);
    }
    settle();
}

void ExplorerState::apply_error(const std::filesystem::path& folder, fs_agent::IoKind kind,
                                const std::string& message) {
    listings_.apply_error(folder, kind, message);
    settle();
}

void ExplorerState::apply_refusal(const std::filesystem::path& folder, std::string reason) {
    listings_.apply_refusal(folder, std::move(reason));
    settle();
}

void ExplorerState::apply_stopped(const std::filesystem::path& folder) {
    listings_.apply_stopped(folder);
    settle();
}

bool ExplorerState::tick(ExplorerTime now) {
    const bool moved = listings_.tick(now);
    if (moved)
        settle();
    return moved;
}

} // namespace editor::workspace
