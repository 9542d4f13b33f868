#pragma once

// The project's git working tree as the Source Control tab shows it: the entries of the last status read,
// the two lists they fall into with their letters, the marks, the commit message, and the git work, which
// runs on its own thread with a time limit so a slow repository never holds the window.

#include <studio/app/source_control/action.hpp>

#include <core/channel.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace studio::app::source_control {

// One path of `git status --porcelain=v1 -z`: its index letter X and work-tree letter Y.
struct StatusEntry {
    std::string path;
    std::optional<std::string> previous; // the old path of a rename or copy
    char x = ' ';
    char y = ' ';
    friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// The branch line of `git status --branch`: the branch, its upstream and how far they have moved apart.
struct BranchState {
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    std::uint64_t ahead = 0;
    std::uint64_t behind = 0;
    bool unborn = false; // the branch has no commits yet
    friend bool operator==(const BranchState&, const BranchState&) = default;
};

// The text after "## " of git's branch record.
BranchState parse_branch_header(std::string_view header);
// "main ↑2 ↓1", "main (no commits yet)", or "no branch".
std::string branch_label(const BranchState& state);

// The entries of porcelain v1 output with NUL separators; a truncated last record is left out, and so is
// the branch record, which `branch` receives when given.
std::vector<StatusEntry> parse_porcelain_z(std::string_view output, BranchState* branch = nullptr);

bool in_staged(const StatusEntry& entry);
bool in_changes(const StatusEntry& entry);
// The letter a row shows for the entry in that list ("!" for a conflict, "U" for an untracked file).
std::string row_letter(const StatusEntry& entry, List list);

enum class LetterTone : std::uint8_t { Ok, Danger, Untracked, Plain };
LetterTone letter_tone(std::string_view letter);

// The action's word while it runs and in front of its error: "refreshing", "committing", "pulling" …
std::string_view action_label(const GitAction& action);

// What one finished job found: the repository (none outside one), the entries, and the error of the
// action or of the read, as one sentence.
struct JobResult {
    std::optional<std::filesystem::path> root;
    std::vector<StatusEntry> entries;
    BranchState branch;
    bool read = false; // the status was read (false when the read itself failed)
    std::optional<std::string> error;
};

// Carries the action out in the repository holding `folder` and reads the status afterwards. Blocks;
// each git run has its own time limit.
JobResult run_job(const std::filesystem::path& folder, const GitAction& action);

class GitService {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds READ_LIMIT{20};
    static constexpr std::chrono::seconds NETWORK_LIMIT{120};
    // How often the status is read again while the Source Control tab is shown.
    static constexpr std::chrono::seconds PERIODIC_READ{30};

    // The clock that stamps finished jobs; tests give one they turn themselves.
    void set_clock(Clock clock) { clock_ = std::move(clock); }

    // The project's folder; a new folder forgets the old repository's status and marks.
    void set_folder(std::optional<std::filesystem::path> folder);
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

    // Starts the action on a thread of its own; false while another job runs (a Refresh asked then runs
    // once that job is taken), without a folder, or when no thread could start (said by last_error).
    bool start(GitAction action);
    // Takes a finished job; true when the shown status changed.
    bool poll();
    // Waits up to `limit` for the running job and takes it; for tests and shutdown.
    bool wait(std::chrono::milliseconds limit);

    bool busy() const { return job_.has_value(); }
    // A folder is set, nothing runs, and no job has finished yet or the last one finished `interval` ago.
    bool wants_periodic_read(std::chrono::steady_clock::duration interval) const;
    // How long until wants_periodic_read turns true (zero when it is already); none while a job runs or no
    // folder is set.
    std::optional<std::chrono::steady_clock::duration>
    until_periodic_read(std::chrono::steady_clock::duration interval) const;
    // The dock's line: "pulling…", the error, "not a git repository", "main — 1 staged, 2 changed" or
    // "main — clean".
    std::string summary() const;
    // A Discard or Pull runs: it rewrites files of the working tree.
    bool changing_worktree() const { return job_.has_value() && worktree_job_; }
    bool has_read() const { return has_read_; }
    const std::optional<std::filesystem::path>& root() const { return root_; }
    const std::vector<StatusEntry>& entries() const { return entries_; }
    const BranchState& branch() const { return branch_; }
    const std::optional<std::string>& last_error() const { return last_error_; }

    bool is_marked(List list, const std::string& path) const;
    std::vector<std::string> marked_paths(List list) const;
    std::size_t marked_count(List list) const;
    void toggle_mark(const std::string& path, List list);
    // Marks every path of the list, or clears them when all are marked already.
    void toggle_all_marks(List list);

    std::string commit_message;

  private:
    void take(JobResult result);
    std::set<std::string>& marks(List list) { return marks_[static_cast<std::size_t>(list)]; }
    const std::set<std::string>& marks(List list) const { return marks_[static_cast<std::size_t>(list)]; }

    std::optional<std::filesystem::path> folder_;
    std::optional<std::filesystem::path> root_;
    std::vector<StatusEntry> entries_;
    BranchState branch_;
    std::set<std::string> marks_[2];
    std::optional<std::string> last_error_;
    bool has_read_ = false;
    std::uint64_t generation_ = 0; // a job started for an earlier folder is dropped
    std::uint64_t job_generation_ = 0;
    std::optional<core::ReplyReceiver<JobResult>> job_;
    std::optional<GitAction> running_;
    bool worktree_job_ = false;
    bool read_pending_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_read_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

} // namespace studio::app::source_control
