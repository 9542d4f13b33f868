/*
 * Finds the branch and the number of changed entries of a folder by running git on a thread of its
 * own. GitStatusTracker::poll collects a finished answer without waiting and starts the next query
 * when the folder differs; at most one query runs at a time.
 */
#include "term/git_status.hpp"

#include <core/process.hpp>
#include <core/utf8.hpp>

#include <thread>

namespace term {

std::optional<GitInfo> parse_git_status(std::string_view output) {
    std::optional<std::string> branch;
    std::size_t changed = 0;
    while (!output.empty()) {
        const auto newline = output.find('\n');
        std::string_view line = output.substr(0, newline);
        output.remove_prefix(newline == std::string_view::npos ? output.size() : newline + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The prefix is 14 characters long. Other header lines are skipped and the rest count as
        // changes, untracked files included: a head line for main, one "1 …" line and one "? …"
        // line give main with 2.
        if (line.starts_with("# branch.head "))
            branch = std::string(line.substr(14));
        else if (!line.starts_with("#"))
            ++changed;
    }
    if (!branch)
        return std::nullopt;
    return GitInfo{*branch, changed};
}

// Blocks until git ends or the ten seconds are over, so poll calls it from a separate thread.
std::optional<GitInfo> query_git_sync(const std::string& folder) {
    core::process::Command command{
        .program = "git",
        .args = {"-c", "core.fsmonitor=false", "status", "--porcelain=v2", "--branch"},
        .cwd = std::filesystem::path(folder),
        .own_process_group = true, // the time limit ends git and whatever it started
        .timeout = std::chrono::seconds(10),
    };
    // A status query must never take the index lock from the user's own git commands.
    command.env["GIT_OPTIONAL_LOCKS"] = "0";
    command.env["LC_ALL"] = "C";
    const auto result = core::process::run(command);
    if (!result || !result->success())
        return std::nullopt;
    return parse_git_status(core::utf8::to_lossy(result->out));
}

void GitStatusTracker::wait_for_query(std::chrono::milliseconds limit) {
    if (query_)
        take(query_->recv_for(limit));
}

// Any other error means no answer yet: the query stays in place and the old git state remains.
void GitStatusTracker::take(std::expected<std::optional<GitInfo>, core::RecvError> answer) {
    if (answer) {
        git_ = std::move(*answer);
        query_.reset();
    } else if (answer.error() == core::RecvError::Disconnected) {
        git_.reset(); // the query ended without a result
        query_.reset();
    }
}

void GitStatusTracker::poll(const std::optional<std::string>& cwd) {
    if (query_)
        take(query_->try_recv());
    if (!cwd) {
        if (!query_ && folder_) {
            folder_.reset();
            git_.reset();
        }
        return;
    }
    // A folder change during a query waits until a later poll has taken the answer. folder_ is set
    // when a query starts, so a folder whose query failed isn't asked again until the folder
    // changes.
    if (query_ || folder_ == cwd)
        return;
    auto [reply, receiver] = core::reply<std::optional<GitInfo>>();
    // The thread owns its reply and a copy of the folder and never touches the tracker, so it may
    // outlive it.
    std::thread([reply = std::move(reply), folder = *cwd]() mutable {
        std::move(reply).send(query_git_sync(folder));
    }).detach();
    query_ = std::move(receiver);
    folder_ = cwd;
}

} // namespace term
