#include <core/git/git.hpp>
#include <core/unique_fd.hpp>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace core::git {
namespace {

// Whether the folder open at `folder` holds an entry named ".git" (a link counts when it leads somewhere).
bool holds_git_entry(int folder) {
    struct stat info {};
    return ::fstatat(folder, ".git", &info, 0) == 0;
}

} // namespace

// Walks down from the path's start one component at a time through an open folder, so each step costs
// its own component, not the whole path again: a path of tens of thousands of components stays linear.
// Each folder is reached the way the system resolves the path's text, ".." and links included.
std::optional<std::filesystem::path> find_repo_root(const std::filesystem::path& path) {
    const std::string& text = path.native();
    const bool absolute = !text.empty() && text.front() == '/';
    UniqueFd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return std::nullopt;
    }
    // The end of the deepest prefix found so far that holds ".git"; npos for none.
    std::size_t found = holds_git_entry(folder.get()) ? (absolute ? 1 : 0) : std::string::npos;
    std::size_t at = absolute ? 1 : 0;
    bool whole = text.empty() || text == "/";
    while (at < text.size()) {
        if (text[at] == '/') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find('/', at), text.size());
        const std::string component = text.substr(at, end - at);
        UniqueFd next(::openat(folder.get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) {
            break;
        }
        folder = std::move(next);
        if (holds_git_entry(folder.get())) {
            found = end;
            whole = text.find_first_not_of('/', end) == std::string::npos;
        }
        at = end;
    }
    if (found == std::string::npos) {
        return std::nullopt;
    }
    if (whole) {
        return path;
    }
    return std::filesystem::path(text.substr(0, found));
}

process::Command command(const std::filesystem::path& folder) {
    process::Command c;
    c.program = "git";
    c.args = {"-C", folder.native()};
    c.env["LC_ALL"] = std::string("C");
    c.env["LANGUAGE"] = std::nullopt;
    return c;
}

} // namespace core::git
