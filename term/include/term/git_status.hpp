#pragma once

#include <core/channel.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The git branch of the folder the shell is in and how many files changed there, asked on a short-lived
// thread only when the shell reports a folder other than the last one asked about.
namespace term {

struct GitInfo {
    std::string branch; // as "# branch.head" gives it: a name, "(detached)" or an unborn branch's name
    std::size_t changed = 0;
    friend bool operator==(const GitInfo&, const GitInfo&) = default;
};

// Reads `git status --porcelain=v2 --branch`; none without a branch header.
std::optional<GitInfo> parse_git_status(std::string_view output);
// Runs git in the folder, with a time limit, without optional locks or a file-system monitor.
std::optional<GitInfo> query_git_sync(const std::string& folder);

class GitStatusTracker {
  public:
    // Takes a finished query's result and starts one for a folder not asked about yet. Never waits.
    void poll(const std::optional<std::string>& cwd);
    // Waits up to `limit` for the query in flight and takes its result; for tests and shutdown.
    void wait_for_query(std::chrono::milliseconds limit);
    const std::optional<GitInfo>& git() const { return git_; }
    bool query_in_flight() const { return query_.has_value(); }

  private:
    void take(std::expected<std::optional<GitInfo>, core::RecvError> answer);

    std::optional<core::ReplyReceiver<std::optional<GitInfo>>> query_;
    std::optional<std::string> folder_;
    std::optional<GitInfo> git_;
};

} // namespace term
