/*
 * Reads the committed or staged bytes of a file through git, and replaces the staged bytes without
 * touching the working file. Each operation first finds the repository and the path inside it,
 * then runs git under a time limit with capped output. Writing takes several runs in a fixed
 * order: list the entry to learn its mode, store the content as a blob, then point the entry at
 * that blob. Failures come back as a GitDiffError, whose kind and index flag choose the message.
 */
#include <editor/comparison/repository/git_file.hpp>
#include <editor/fs_agent/frame.hpp>

#include "comparison/repository/plumbing.hpp"

#include <core/atomic_file.hpp>
#include <core/git/git.hpp>
#include <core/path_components.hpp>
#include <core/temp_folder.hpp>
#include <core/temp_name.hpp>
#include <core/try.hpp>
#include <core/unique_fd.hpp>
#include <core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace editor::compare::git {
namespace {

constexpr std::chrono::seconds git_time_limit{30};

struct Located {
    std::string root;
    std::string rel; // raw bytes, "/" between components
};

std::expected<Located, GitDiffError> locate_file(const std::string& path) {
    auto root = core::git::find_repo_root(path);
    if (!root) {
        return std::unexpected(GitDiffError{GitDiffError::Kind::NotInRepository});
    }
    auto base = core::path_components(*root);
    auto full = core::path_components(path);
    // Compares whole components, so a root of /a/repo does not claim /a/repo2/x. For
    // /a/repo/src/x.c the remainder is src/x.c; the root itself has no remainder and is refused.
    if (full.size() <= base.size() || !std::equal(base.begin(), base.end(), full.begin())) {
        return std::unexpected(GitDiffError{GitDiffError::Kind::NotInRepository});
    }
    Located out{root->native(), {}};
    for (std::size_t i = base.size(); i < full.size(); ++i) {
        out.rel += (out.rel.empty() ? "" : "/") + full[i];
    }
    return out;
}

std::string trimmed(std::string_view s) {
    return std::string(core::utf8::trim(s));
}

using Finished = comparison::plumbing::Finished;

// Bounded like the comparison's own git runs: a time limit that ends git's whole group, and capped output.
std::expected<Finished, GitDiffError> run_git(const std::string& root, std::vector<std::string> args) {
    core::process::Command c = core::git::command(root);
    // Taken from the first argument, so `args` must not be empty; it names the run in error
    // messages.
    std::string operation = args.front();
    c.args.insert(c.args.end(), args.begin(), args.end());
    // Makes git match the path as written, so a file named "*.c" selects only itself. The next
    // setting makes git fail instead of waiting for an answer at a terminal.
    c.env["GIT_LITERAL_PATHSPECS"] = "1";
    c.env["GIT_TERMINAL_PROMPT"] = "0";
    c.own_process_group = true;
    comparison::plumbing::Limits bounds = comparison::plumbing::limits();
    // The shorter limit wins: a configured 60 seconds becomes 30, while 10 stays 10.
    bounds.run_time = std::min<std::chrono::milliseconds>(bounds.run_time, git_time_limit);
    auto out = comparison::plumbing::run_command(std::move(c), std::move(operation), bounds);
    if (!out) {
        const comparison::CompareError& error = out.error();
        if (std::holds_alternative<comparison::compare_error::GitUnavailable>(error) ||
            std::holds_alternative<comparison::compare_error::Io>(error)) {
            return std::unexpected(GitDiffError{GitDiffError::Kind::GitMissing});
        }
        return std::unexpected(GitDiffError{GitDiffError::Kind::GitFailed, false, comparison::display(error)});
    }
    // A run without an exit status is turned into an error here, so callers can rely on a status
    // being present. A nonzero one is not an error yet; each caller judges it.
    if (!out->status) {
        return std::unexpected(GitDiffError{
            GitDiffError::Kind::GitFailed, false,
            comparison::display(comparison::compare_error::GitFailed{out->operation, std::nullopt, out->message()})});
    }
    return std::move(*out);
}

// A private copy of `content` for "hash-object" to read, removed with the object.
class ContentFile {
  public:
    // Failure is recorded and not thrown, so error() must be checked before path() is used. The
    // object has to live until git has read the file.
    explicit ContentFile(const std::string& content) {
        auto made = core::TemporaryFile::create(core::temp::system_folder(),
                                                [] { return core::temp::random_name("tamlore-index-"); });
        if (!made) {
            error_ = made.error().message;
            return;
        }
        file_.emplace(std::move(*made));
        path_ = file_->path().native();
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        if (auto written = fs_agent::write_all(file_->fd(), bytes); !written)
            error_ = written.error().os_code ? std::strerror(*written.error().os_code) : written.error().message;
    }
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;

    const std::string& path() const { return path_; }
    // Why the copy could not be written; empty when it was.
    const std::string& error() const { return error_; }

  private:
    std::optional<core::TemporaryFile> file_;
    std::string path_;
    std::string error_;
};

// Git writes object ids as 40 hex digits for SHA-1 and 64 for SHA-256.
bool object_id(std::string_view text) {
    return (text.size() == 40 || text.size() == 64) &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

std::string GitDiffError::message() const {
    switch (kind) {
    case Kind::NoPath:
        return "gdiff: buffer has no file path yet";
    case Kind::NotInRepository:
        return "gdiff: not inside a git repository";
    case Kind::GitMissing:
        return "gdiff: `git` not found on PATH";
    case Kind::NoVersion:
        return index ? "gdiff: file is not in the index (untracked)"
                     : "gdiff: file has no committed version (untracked or newly added)";
    case Kind::GitFailed:
        break;
    }
    return "gdiff: " + text;
}

std::expected<std::string, GitDiffError> file_bytes(const std::string& path, bool index) {
    auto file = TAMLORE_TRY(locate_file(path));
    // ":0:" names the stage-0 entry; a bare ":" followed by a name beginning "1:" would name stage 1.
    std::string object = (index ? ":0:" : "HEAD:") + file.rel;
    auto out = TAMLORE_TRY(run_git(file.root, {"show", object}));
    if (out.status == 0) {
        return std::move(out.stdout_bytes);
    }
    const std::string& err = out.stderr_text;
    // A path without a version is told from other failures by git's wording; anything else is
    // passed on with git's own text.
    for (const char* marker : {"does not exist", "exists on disk, but not", "bad revision", "unknown revision"}) {
        if (err.find(marker) != std::string::npos) {
            return std::unexpected(GitDiffError{GitDiffError::Kind::NoVersion, index, {}});
        }
    }
    return std::unexpected(GitDiffError{GitDiffError::Kind::GitFailed, index, trimmed(err)});
}

std::expected<std::string, GitDiffError> file_content(const std::string& path, bool index) {
    auto bytes = TAMLORE_TRY(file_bytes(path, index));
    // The conversion is lossy, so a caller that needs the exact bytes takes file_bytes.
    return core::utf8::to_lossy(bytes);
}

// The index changes only in the last git run, so a failure in an earlier step leaves the entry as
// it was. At most a stored blob that nothing refers to remains.
std::expected<void, GitDiffError> write_index(const std::string& path, const std::string& content) {
    auto file = TAMLORE_TRY(locate_file(path));
    auto listed = TAMLORE_TRY(run_git(file.root, {"ls-files", "-z", "--stage", "--", file.rel}));
    std::optional<std::string> mode;
    bool unmerged = false;
    std::string_view rest = listed.stdout_bytes;
    // A record has the form "100644 <id> 0", a tab and the path. With -z records end in NUL and
    // paths are not quoted, so they can be compared with the raw bytes of `rel`.
    while (!rest.empty()) {
        std::size_t end = rest.find('\0');
        std::string_view record = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::size_t tab = record.find('\t');
        // The listing can hold other paths, such as the files below a directory of that name, so
        // only an exact match counts.
        if (tab == std::string_view::npos || record.substr(tab + 1) != file.rel) {
            continue;
        }
        std::string_view head = record.substr(0, tab);
        // The mode ends at the first space and the stage starts after the last one; a head where
        // these are the same space lacks a field and is skipped.
        std::size_t first_space = head.find(' ');
        std::size_t last_space = head.rfind(' ');
        if (first_space == std::string_view::npos || last_space == first_space) {
            continue;
        }
        // Stages other than 0 are the sides of an unresolved merge. Writing a stage-0 entry over
        // them would settle the conflict unasked, so the write is refused below.
        if (head.substr(last_space + 1) != "0") {
            unmerged = true;
            continue;
        }
        mode = std::string(head.substr(0, first_space));
    }
    if (unmerged) {
        return std::unexpected(
            GitDiffError{GitDiffError::Kind::GitFailed, true, "the file has unresolved merge conflicts"});
    }
    // An untracked file has no entry to take a mode from, and this function does not add new ones.
    if (!mode) {
        return std::unexpected(GitDiffError{GitDiffError::Kind::NoVersion, true, {}});
    }
    // The content is the index's own (clean) form already, so no filter may touch it again.
    ContentFile copy(content);
    if (!copy.error().empty()) {
        return std::unexpected(
            GitDiffError{GitDiffError::Kind::GitFailed, true,
                         fmt::format("the new index content could not be written: {}", copy.error())});
    }
    auto hashed = TAMLORE_TRY(run_git(file.root, {"hash-object", "-w", "--no-filters", "--", copy.path()}));
    if (hashed.status != 0) {
        return std::unexpected(GitDiffError{GitDiffError::Kind::GitFailed, true, trimmed(hashed.stderr_text)});
    }
    std::string object = trimmed(hashed.stdout_bytes);
    // The id becomes part of a comma-separated argument below, so its form is checked first.
    if (!object_id(object)) {
        return std::unexpected(
            GitDiffError{GitDiffError::Kind::GitFailed, true,
                         "git hash-object gave no object id: " + comparison::plumbing::quoted(object)});
    }
    // The argument reads "100644,<id>,src/x.c". Reusing the listed mode keeps an executable file
    // executable, and the path comes last so that commas in it do no harm.
    auto updated =
        TAMLORE_TRY(run_git(file.root, {"update-index", "--cacheinfo", *mode + "," + object + "," + file.rel}));
    if (updated.status != 0) {
        return std::unexpected(GitDiffError{GitDiffError::Kind::GitFailed, true, trimmed(updated.stderr_text)});
    }
    return {};
}

} // namespace editor::compare::git
