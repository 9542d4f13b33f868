// The folder listings: asking for them, taking the answers, and the timer that shows the ones that keep
// the user waiting.

#include <editor/workspace/folder_listings.hpp>

#include <core/path_components.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace editor::workspace {

namespace {

using namespace std::chrono_literals;

// Keeps one state for each folder that was asked about, keyed by the folder's normal form. ask()
// sets the state to Loading and queues a want, take_wants() hands the queue to the caller, and the
// apply_ methods later replace Loading with the outcome. A second map under the same keys holds
// how the wait is shown: ask() starts it at Quiet, tick() moves it on, and an outcome or forget()
// erases it. Both maps must change together, so that a phase exists just for folders that are
// Loading.
constexpr auto kLoadingAfter = 250ms;
constexpr auto kSlowAfter = 1500ms;

// Both limits are inclusive and the longer one is tested first: 249 ms is Quiet, 250 ms is
// Loading, 1500 ms is Slow.
LoadingPhase phase_after(std::chrono::steady_clock::duration waited) {
    if (waited >= kSlowAfter)
        return LoadingPhase::Slow;
    return waited >= kLoadingAfter ? LoadingPhase::Loading : LoadingPhase::Quiet;
}

// The message passed in reaches the user just in the helper and default cases; the other kinds
// have a fixed sentence around the folder's display name.
std::string failure_text(const std::filesystem::path& folder, fs_agent::IoKind kind, const std::string& message) {
    using fs_agent::IoKind;
    const std::string name = display_name(folder);
    switch (kind) {
    case IoKind::NotFound:
        return fmt::format("{} no longer exists", name);
    case IoKind::PermissionDenied:
        return fmt::format("No permission to read {}", name);
    case IoKind::NotADirectory:
        return fmt::format("{} is not a folder any more", name);
    case IoKind::NotConnected:
    case IoKind::ConnectionAborted:
    case IoKind::ConnectionReset:
    case IoKind::HostUnreachable:
    case IoKind::NetworkDown:
    case IoKind::TimedOut:
    case IoKind::StaleNetworkFileHandle:
        return fmt::format("The connection to {} was lost", name);
    case IoKind::Cancelled:
        return fmt::format("Stopped waiting for {}. Refresh to try again.", name);
    case IoKind::HelperStopped:
    case IoKind::HelperUnavailable:
        return fmt::format("File browsing is unavailable ({})", message);
    default:
        return fmt::format("{}: {}", name, message);
    }
}

// Compares whole components, so /src holds /src/a.asm but not /srcs, and a root holds itself. The
// size test comes first because std::equal reads root.size() elements of path.
bool holds(const std::vector<std::string>& root, const std::vector<std::string>& path) {
    return root.size() <= path.size() && std::equal(root.begin(), root.end(), path.begin());
}

} // namespace

// Picks the innermost root: with roots /p and /p/lib, the path /p/lib/x belongs to /p/lib. Gives
// nullopt when no root holds the path.
std::optional<RootId> root_holding(const std::vector<Root>& roots, const std::filesystem::path& path) {
    const auto parts = core::path_components(path);
    std::optional<RootId> found;
    std::size_t longest = 0;
    for (const Root& root : roots) {
        if (!holds(core::path_components(root.path), parts))
            continue;
        const std::size_t length = root.path.native().size();
        // With >= the later root in the list wins when two have paths of equal length.
        if (!found || length >= longest) {
            found = root.id;
            longest = length;
        }
    }
    return found;
}

// Times given to tick() are compared with times from this clock, so both must come from the same
// source.
FolderListings::FolderListings(WorkspaceId workspace, std::vector<Root> roots, ExplorerClock clock, ListingRules rules)
    : workspace_(workspace), data_(std::make_shared<ExplorerData>(ExplorerData{std::move(roots), {}, {}, {}})),
      clock_(std::move(clock)), rules_(rules) {}

// A folder without a state is asked for at once. Stopped and Refused are asked for again by any
// call, Loaded and Failed just when forced, and Loading not even then, so a running wait gets no
// second want.
void FolderListings::ask(const std::filesystem::path& folder, bool forced) {
    std::string form = normal_form(folder);
    auto known = data_->listings.find(form);
    if (known != data_->listings.end()) {
        const DirState& state = known->second;
        const bool again =
            std::holds_alternative<dir_state::Stopped>(state) || std::holds_alternative<dir_state::Refused>(state) ||
            (forced &&
             (std::holds_alternative<dir_state::Loaded>(state) || std::holds_alternative<dir_state::Failed>(state)));
        if (!again)
            return;
    }
    // The key is copied here and moved away on the next line, so these two must keep their order.
    data_->listings.insert_or_assign(form, dir_state::Loading{clock_()});
    data_->phases.insert_or_assign(std::move(form), LoadingPhase::Quiet);
    wants_.push_back(ListingWant{folder, workspace_, root_holding(roots(), folder).value_or(kNoRoot)});
}

// The reference returned points into the stored state; do not keep it past the next change to the
// listings.
const std::vector<Entry>& FolderListings::apply_listing(const std::filesystem::path& folder,
                                                        fs_agent::Listing listing) {
    std::vector<Entry> entries;
    entries.reserve(listing.entries.size());
    for (const fs_agent::DirEntryFact& fact : listing.entries)
        if (fact.name.name != ".git")
            entries.push_back(Entry::from_fact(fact, rules_));
    sort_entries(entries, rules_);
    // Keys are fetched after filtering and sorting, so .git gets none.
    for (Entry& entry : entries)
        entry.key = data_->keys.key(entry.path);
    std::string form = normal_form(folder);
    data_->phases.erase(form);
    auto& stored =
        data_->listings.insert_or_assign(std::move(form), dir_state::Loaded{{}, listing.failures.size()}).first->second;
    // The state went into the map with no entries; they are moved in here so that the result
    // refers to the stored vector and not to the local one.
    auto& kept = std::get<dir_state::Loaded>(stored).entries;
    kept = std::move(entries);
    return kept;
}

// A Failed folder stays failed until a forced ask().
void FolderListings::apply_error(const std::filesystem::path& folder, fs_agent::IoKind kind,
                                 const std::string& message) {
    std::string form = normal_form(folder);
    data_->phases.erase(form);
    data_->listings.insert_or_assign(std::move(form), dir_state::Failed{failure_text(folder, kind, message)});
}

// Unlike a failure, a refusal is asked for again by the next plain ask().
void FolderListings::apply_refusal(const std::filesystem::path& folder, std::string reason) {
    std::string form = normal_form(folder);
    data_->phases.erase(form);
    data_->listings.insert_or_assign(std::move(form), dir_state::Refused{std::move(reason)});
}

void FolderListings::apply_stopped(const std::filesystem::path& folder) {
    std::string form = normal_form(folder);
    data_->phases.erase(form);
    data_->listings.insert_or_assign(std::move(form), dir_state::Stopped{});
}

// The next ask() treats the folder as new. A want already queued for it stays queued.
void FolderListings::forget(const std::filesystem::path& folder) {
    const std::string form = normal_form(folder);
    data_->phases.erase(form);
    data_->listings.erase(form);
}

// Returns true when at least one phase changed. A folder asked for at time t turns to Loading at t
// + 300 ms and gives true; a tick at t + 400 ms finds nothing new and gives false.
bool FolderListings::tick(ExplorerTime now) {
    bool moved = false;
    for (const auto& [form, state] : data_->listings) {
        const auto* waiting = std::get_if<dir_state::Loading>(&state);
        if (waiting == nullptr)
            continue;
        // A clock that went backwards counts as no wait at all.
        const auto waited = now > waiting->since ? now - waiting->since : std::chrono::steady_clock::duration{};
        const LoadingPhase phase = phase_after(waited);
        auto& shown = data_->phases[form];
        // Any difference counts, so a clock that steps back can also return a phase to Quiet.
        if (shown != phase) {
            shown = phase;
            moved = true;
        }
    }
    return moved;
}

bool FolderListings::loading(const std::filesystem::path& folder) const {
    const DirState* state = listing(folder);
    return state != nullptr && std::holds_alternative<dir_state::Loading>(*state);
}

bool FolderListings::any_loading() const {
    return std::ranges::any_of(
        data_->listings, [](const auto& entry) { return std::holds_alternative<dir_state::Loading>(entry.second); });
}

// The exchange leaves the queue empty, so a want is handed out once.
std::vector<ListingWant> FolderListings::take_wants() {
    return std::exchange(wants_, {});
}

} // namespace editor::workspace
