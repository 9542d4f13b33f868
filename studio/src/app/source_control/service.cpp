#include <studio/app/source_control/source_control.hpp>

#include <core/overloaded.hpp>
#include <core/git/git.hpp>
#include <core/platform/trash.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

namespace studio::app::source_control {

namespace {

// What git said on failing: its first line that is not blank, without the line ending.
std::string first_filled_line(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!core::utf8::trim(line).empty())
            return std::string(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// One git run in the repository, with a time limit that ends git and whatever it started, and without
// ever asking for a password on a terminal it does not have. A session of its own keeps the terminal of
// whoever started the studio, its job control and its Ctrl+C away from git and what git starts.
std::optional<std::string> run_git(const std::filesystem::path& root, std::vector<std::string> args,
                                   std::chrono::seconds limit, std::string* out = nullptr, bool read_only = false) {
    core::process::Command command = core::git::command(root);
    // The git command's name for messages, past any "-c name=value" in front of it.
    const std::string what = args.size() > 2 && args.front() == "-c" ? args[2] : args.front();
    for (auto& arg : args)
        command.args.push_back(std::move(arg));
    command.own_session = true;
    command.timeout = limit;
    command.env["GIT_TERMINAL_PROMPT"] = "0";
    // Paths are file names, never patterns: staging a file named "*.asm" must not stage every .asm file.
    command.env["GIT_LITERAL_PATHSPECS"] = "1";
    // A status read never takes the index lock from the user's own git commands.
    if (read_only)
        command.env["GIT_OPTIONAL_LOCKS"] = "0";
    const auto result = core::process::run(command);
    if (!result)
        return fmt::format("could not run git: {}",
                           result.error().code != 0 ? std::strerror(result.error().code) : result.error().message);
    if (result->timed_out)
        return fmt::format("git {} took longer than {} seconds and was stopped", what, limit.count());
    if (!result->status.success()) {
        const std::string err = core::utf8::to_lossy(result->err);
        const std::string out = core::utf8::to_lossy(result->out);
        return first_filled_line(core::utf8::trim(err).empty() ? out : err);
    }
    if (out != nullptr)
        *out = result->out;
    return std::nullopt;
}

// `git status` as the tab reads it: every untracked file, the branch line, and no lock or fsmonitor
// program that the repository's own configuration could start.
std::optional<std::string> read_status(const std::filesystem::path& root, std::string& out) {
    return run_git(
        root, {"-c", "core.fsmonitor=false", "status", "--porcelain=v1", "-z", "--branch", "--untracked-files=all"},
        GitService::READ_LIMIT, &out, true);
}

std::vector<std::string> with_paths(std::vector<std::string> args, const std::vector<std::string>& paths) {
    args.push_back("--");
    args.insert(args.end(), paths.begin(), paths.end());
    return args;
}

std::optional<std::string> perform(const std::filesystem::path& root, const GitAction& action) {
    using std::chrono::seconds;
    return std::visit(
        core::Overloaded{
            [](const action::Refresh&) -> std::optional<std::string> { return std::nullopt; },
            [&](const action::Stage& a) -> std::optional<std::string> {
                if (a.paths.empty())
                    return std::nullopt;
                return run_git(root, with_paths({"add"}, a.paths), GitService::READ_LIMIT);
            },
            [&](const action::Unstage& a) -> std::optional<std::string> {
                if (a.paths.empty())
                    return std::nullopt;
                // Before the first commit there is no HEAD to go back to: the paths leave the index.
                if (run_git(root, {"rev-parse", "-q", "--verify", "HEAD"}, GitService::READ_LIMIT))
                    return run_git(root, with_paths({"rm", "--cached", "-r", "-q"}, a.paths), GitService::READ_LIMIT);
                return run_git(root, with_paths({"restore", "--staged"}, a.paths), GitService::READ_LIMIT);
            },
            [&](const action::Discard& a) -> std::optional<std::string> {
                std::string out;
                if (auto failed = read_status(root, out))
                    return failed;
                const auto entries = parse_porcelain_z(out);
                const auto entry =
                    std::ranges::find_if(entries, [&](const StatusEntry& e) { return e.path == a.path; });
                if (entry == entries.end())
                    return fmt::format("{} has no changes to discard", a.path);
                // A file with no committed version has nothing to go back to: it goes to the Trash, so
                // the only copy of a new file is never destroyed (an added one leaves the index first).
                const bool never_committed = entry->x == '?' || entry->x == 'A';
                if (!never_committed)
                    return run_git(root, with_paths({"restore", "--staged", "--worktree"}, {a.path}),
                                   GitService::READ_LIMIT);
                if (entry->x == 'A')
                    if (auto failed =
                            run_git(root, with_paths({"rm", "--cached", "-q"}, {a.path}), GitService::READ_LIMIT))
                        return failed;
                if (auto trashed = core::platform::trash_path(root / a.path); !trashed)
                    return fmt::format("could not remove {}: {}", a.path, trashed.error().message);
                return std::nullopt;
            },
            [&](const action::Commit& a) -> std::optional<std::string> {
                if (core::utf8::trim(a.message).empty())
                    return std::string("a commit needs a message");
                // git says so only in a long report on its standard output: the reason is given here instead.
                std::string out;
                if (auto failed = read_status(root, out))
                    return failed;
                if (std::ranges::none_of(parse_porcelain_z(out),
                                         [](const StatusEntry& e) { return e.x != ' ' && e.x != '?' && e.x != '!'; }))
                    return std::string("nothing is staged to commit");
                return run_git(root, {"commit", "-q", "-m", a.message}, GitService::READ_LIMIT);
            },
            [&](const action::Pull&) {
                return run_git(root, {"pull", "--ff-only", "-q"}, GitService::NETWORK_LIMIT);
            },
            [&](const action::Push&) {
                return run_git(root, {"push", "-q"}, GitService::NETWORK_LIMIT);
            },
        },
        action);
}

} // namespace

JobResult run_job(const std::filesystem::path& folder, const GitAction& action) {
    JobResult result;
    result.root = core::git::find_repo_root(folder);
    if (!result.root)
        return result;
    result.error = perform(*result.root, action);
    // A status that cannot be read shows as an empty one; only the action's own failure is reported.
    result.read = true;
    std::string out;
    if (read_status(*result.root, out))
        return result;
    result.entries = parse_porcelain_z(out, &result.branch);
    return result;
}

void GitService::set_folder(std::optional<std::filesystem::path> folder) {
    if (folder == folder_)
        return;
    folder_ = std::move(folder);
    commit_message.clear();
    read_pending_ = false;
    running_.reset();
    last_read_.reset();
    root_.reset();
    entries_.clear();
    branch_ = {};
    marks_[0].clear();
    marks_[1].clear();
    last_error_.reset();
    has_read_ = false;
    ++generation_;
    job_.reset();
}

bool GitService::start(GitAction action) {
    if (job_) {
        if (std::holds_alternative<action::Refresh>(action))
            read_pending_ = true;
        return false;
    }
    if (!folder_)
        return false;
    const bool worktree =
        std::holds_alternative<action::Discard>(action) || std::holds_alternative<action::Pull>(action);
    auto [reply, receiver] = core::reply<JobResult>();
    try {
        std::thread([reply = std::move(reply), folder = *folder_, action]() mutable {
            std::move(reply).send(run_job(folder, action));
        }).detach();
    } catch (const std::system_error&) {
        last_error_ = fmt::format("{}: no thread was free to run git", action_label(action));
        return false;
    }
    last_error_.reset();
    running_ = std::move(action);
    job_ = std::move(receiver);
    job_generation_ = generation_;
    worktree_job_ = worktree;
    return true;
}

bool GitService::poll() {
    if (!job_)
        return false;
    auto answer = job_->try_recv();
    if (!answer && answer.error() == core::RecvError::Empty)
        return false;
    job_.reset();
    if (!answer)
        answer = JobResult{.root = root_, .error = "git ended without an answer"};
    take(std::move(*answer));
    if (std::exchange(read_pending_, false))
        start(action::Refresh{});
    return true;
}

bool GitService::wait(std::chrono::milliseconds limit) {
    if (!job_)
        return true;
    auto answer = job_->recv_for(limit);
    if (!answer && answer.error() == core::RecvError::Timeout)
        return false;
    job_.reset();
    if (answer)
        take(std::move(*answer));
    read_pending_ = false;
    return true;
}

void GitService::take(JobResult result) {
    const std::optional<GitAction> action = std::exchange(running_, std::nullopt);
    if (job_generation_ != generation_)
        return;
    last_read_ = clock_();
    root_ = std::move(result.root);
    last_error_.reset();
    if (result.error)
        last_error_ = fmt::format("{}: {}", action ? action_label(*action) : "refreshing", *result.error);
    else if (action && std::holds_alternative<action::Commit>(*action))
        commit_message.clear();
    if (!root_) {
        entries_.clear();
        branch_ = {};
        has_read_ = true;
    } else if (result.read) {
        entries_ = std::move(result.entries);
        branch_ = std::move(result.branch);
        has_read_ = true;
    }
    // Marks of paths that left a list are dropped.
    for (List list : {List::Changes, List::Staged}) {
        std::set<std::string> kept;
        for (const auto& entry : entries_)
            if ((list == List::Staged ? in_staged(entry) : in_changes(entry)) && marks(list).contains(entry.path))
                kept.insert(entry.path);
        marks(list) = std::move(kept);
    }
}

bool GitService::wants_periodic_read(std::chrono::steady_clock::duration interval) const {
    if (!folder_ || job_)
        return false;
    return !last_read_ || clock_() - *last_read_ >= interval;
}

std::optional<std::chrono::steady_clock::duration>
GitService::until_periodic_read(std::chrono::steady_clock::duration interval) const {
    if (!folder_ || job_)
        return std::nullopt;
    if (!last_read_)
        return std::chrono::steady_clock::duration::zero();
    return std::max(std::chrono::steady_clock::duration::zero(), *last_read_ + interval - clock_());
}

std::string GitService::summary() const {
    if (running_)
        return fmt::format("{}…", action_label(*running_));
    if (last_error_)
        return *last_error_;
    if (!root_)
        return "not a git repository";
    const auto staged = std::ranges::count_if(entries_, in_staged);
    const auto changed = std::ranges::count_if(entries_, in_changes);
    if (entries_.empty())
        return fmt::format("{} — clean", branch_label(branch_));
    return fmt::format("{} — {} staged, {} changed", branch_label(branch_), staged, changed);
}

std::string_view action_label(const GitAction& action) {
    return std::visit(core::Overloaded{
                          [](const action::Refresh&) { return std::string_view("refreshing"); },
                          [](const action::Stage&) { return std::string_view("staging"); },
                          [](const action::Unstage&) { return std::string_view("unstaging"); },
                          [](const action::Discard&) { return std::string_view("discarding"); },
                          [](const action::Commit&) { return std::string_view("committing"); },
                          [](const action::Pull&) { return std::string_view("pulling"); },
                          [](const action::Push&) { return std::string_view("pushing"); },
                      },
                      action);
}

bool GitService::is_marked(List list, const std::string& path) const {
    return marks(list).contains(path);
}

std::vector<std::string> GitService::marked_paths(List list) const {
    return {marks(list).begin(), marks(list).end()};
}

std::size_t GitService::marked_count(List list) const {
    return marks(list).size();
}

void GitService::toggle_mark(const std::string& path, List list) {
    auto& set = marks(list);
    if (!set.erase(path))
        set.insert(path);
}

void GitService::toggle_all_marks(List list) {
    std::set<std::string> all;
    for (const auto& entry : entries_)
        if (list == List::Staged ? in_staged(entry) : in_changes(entry))
            all.insert(entry.path);
    marks(list) = marks(list) == all ? std::set<std::string>{} : std::move(all);
}

} // namespace studio::app::source_control
