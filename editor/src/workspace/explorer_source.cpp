/*
 * Produces the explorer's visible rows by walking the roots and the listings of expanded folders,
 * depth first. A folder that has no entries to show can get a status row instead, such as a
 * loading or error message. Status rows share the id space of real rows and are told apart by a
 * leading NUL byte, so the functions that build and parse those ids have to agree on the format.
 * The tree source and the explorer state hold the same ExplorerData, so a rebuild sees the latest
 * listings.
 */
#include <editor/workspace/explorer_data.hpp>

#include <core/overloaded.hpp>

#include <algorithm>
#include <array>

namespace editor::workspace {

namespace {

using core::tree::ExpandedSet;
using core::tree::Row;

// The order must match the values of RowStatus: status_row_id indexes with the enum, and
// status_of_row casts the index back.
constexpr std::array<std::string_view, 6> kStatusWords{"loading", "slow", "empty", "error", "stopped", "refused"};

class ExplorerSource final : public core::tree::TreeSource<std::filesystem::path> {
  public:
    explicit ExplorerSource(std::shared_ptr<ExplorerData> data) : data_(std::move(data)) {}

    // Roots are shown at depth 0 and always count as folders, whether or not a listing has arrived
    // for them.
    std::vector<Row> rows(const ExpandedSet& expanded) override {
        std::vector<Row> rows;
        for (const Root& root : data_->roots) {
            const std::string key = data_->keys.key(root.path);
            const bool open = expanded.contains(key);
            rows.push_back(Row{key, display_name(root.path), 0, true, open});
            if (open)
                children(root.path, key, 1, expanded, rows);
        }
        return rows;
    }

    std::optional<std::filesystem::path> activate(const std::string& id) override {
        // A status row stands for a message and not for a file, so there is nothing to open.
        if (status_of_row(id))
            return std::nullopt;
        return data_->keys.path_of(id);
    }

  private:
    // Appends what lies below one open folder. A folder that was never listed adds nothing, and
    // one whose listing is pending or failed adds at most its status row. Recursion goes only into
    // expanded folders, each one level deeper.
    void children(const std::filesystem::path& folder, const std::string& key, std::size_t depth,
                  const ExpandedSet& expanded, std::vector<Row>& rows) {
        const DirState* state = data_->listing(folder);
        if (state == nullptr)
            return;
        if (auto status = status_row(*data_, folder, *state, key, depth))
            rows.push_back(std::move(*status));
        const auto* loaded = std::get_if<dir_state::Loaded>(state);
        if (loaded == nullptr)
            return;
        // Room for the listing at once, still growing geometrically across listings.
        if (const std::size_t wanted = rows.size() + loaded->entries.size(); wanted > rows.capacity())
            rows.reserve(std::max(wanted, 2 * rows.capacity()));
        for (const Entry& entry : loaded->entries) {
            // The expanded set can hold a key whose entry is now a file, so being a folder is
            // tested too.
            const bool open = entry.is_folder && expanded.contains(entry.key);
            rows.push_back(Row{entry.key, entry.name, depth, entry.is_folder, open});
            if (open)
                children(entry.path, entry.key, depth + 1, expanded, rows);
        }
    }

    std::shared_ptr<ExplorerData> data_;
};

} // namespace

// The id is NUL, the status word, NUL, then the folder's key. The key makes ids differ between
// folders that are in the same state, and status_row_folder recovers it.
std::string status_row_id(RowStatus status, std::string_view folder_key) {
    std::string id(1, '\0');
    id += kStatusWords[static_cast<std::size_t>(status)];
    id += '\0';
    id += folder_key;
    return id;
}

std::optional<RowStatus> status_of_row(std::string_view id) {
    if (id.empty() || id.front() != '\0')
        return std::nullopt;
    std::string_view rest = id.substr(1);
    // The word ends at the second NUL. Without one, find gives npos and the whole rest is
    // compared.
    const std::string_view word = rest.substr(0, rest.find('\0'));
    for (std::size_t i = 0; i < kStatusWords.size(); ++i)
        if (kStatusWords[i] == word)
            return static_cast<RowStatus>(i);
    return std::nullopt;
}

std::optional<std::string_view> status_row_folder(std::string_view id) {
    if (id.empty() || id.front() != '\0')
        return std::nullopt;
    // Only the second NUL is looked for, because the folder key can itself contain a NUL followed
    // by a counter. Everything after it belongs to the key.
    const std::size_t second = id.find('\0', 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    // A view into the caller's id, valid only as long as that string is.
    return id.substr(second + 1);
}

// Picks the status row for a listing state, or none when the folder's entries speak for
// themselves.
std::optional<Row> status_row(const ExplorerData& data, const std::filesystem::path& folder, const DirState& state,
                              std::string_view folder_key, std::size_t depth) {
    auto status = [&](RowStatus which, std::string label) {
        return Row{status_row_id(which, folder_key), std::move(label), depth, false, false};
    };
    return std::visit(core::Overloaded{
                          [&](const dir_state::Loading&) -> std::optional<Row> {
                              auto phase = data.phases.find(normal_form(folder));
                              // Nothing is shown while the wait is still in its quiet phase, so a
                              // quick answer does not make a loading row flash up.
                              if (phase == data.phases.end() || phase->second == LoadingPhase::Quiet)
                                  return std::nullopt;
                              if (phase->second == LoadingPhase::Loading)
                                  return status(RowStatus::Loading, "Loading\u2026");
                              return status(RowStatus::Slow, "Still waiting for this folder");
                          },
                          [&](const dir_state::Loaded& loaded) -> std::optional<Row> {
                              // A loaded folder gets a status row only when it is empty, so
                              // children never puts one in front of real entries.
                              if (!loaded.entries.empty())
                                  return std::nullopt;
                              return status(RowStatus::Empty, "Empty folder");
                          },
                          [&](const dir_state::Failed& failed) -> std::optional<Row> {
                              return status(RowStatus::Error, failed.text);
                          },
                          [&](const dir_state::Stopped&) -> std::optional<Row> {
                              return status(RowStatus::Stopped,
                                            "Stopped waiting for this folder. Refresh to try again.");
                          },
                          [&](const dir_state::Refused& refused) -> std::optional<Row> {
                              return status(RowStatus::Refused, refused.reason);
                          },
                      },
                      state);
}

// Listings are stored under normal forms, so the folder has to be converted before the search. The
// pointer leads into the map and is valid only while that listing stays there.
const DirState* ExplorerData::listing(const std::filesystem::path& folder) const {
    auto found = listings.find(normal_form(folder));
    return found == listings.end() ? nullptr : &found->second;
}

std::unique_ptr<core::tree::TreeSource<std::filesystem::path>> explorer_source(std::shared_ptr<ExplorerData> data) {
    return std::make_unique<ExplorerSource>(std::move(data));
}

} // namespace editor::workspace
