#pragma once

// Repositories made by real git for the comparison tests.

#include "comparison/repository/plumbing.hpp"
#include "support/temp_folder.hpp"

#include <map>
#include <string>
#include <vector>

namespace editor::testing {

struct GitRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real git in `folder` with a neutral configuration; LC_ALL=C.
GitRun git_in(const std::string& folder, const std::vector<std::string>& args);
// Runs git and fails the test unless it succeeds; gives its output with the final line feed removed.
std::string git_ok(const std::string& folder, const std::vector<std::string>& args);

// A fresh repository in its own temporary folder.
class GitRepo {
  public:
    explicit GitRepo(const std::vector<std::string>& init_args = {});
    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string write(const std::string& relative, const std::string& content) const;
    std::string git(const std::vector<std::string>& args) const { return git_ok(root_, args); }
    // Adds everything and commits; gives the new commit's id.
    std::string commit_all(const std::string& message) const;
    TempFolder& folder() { return folder_; }

  private:
    TempFolder folder_;
    std::string root_;
};

// Modification time and content digest of the index, to prove a run left it alone.
std::string index_fingerprint(const std::string& root);

// Puts a stand-in "git" (a shell script) first on the search path for the life of the object.
class StandInGit {
  public:
    explicit StandInGit(const std::string& script);
    ~StandInGit();
    StandInGit(const StandInGit&) = delete;
    StandInGit& operator=(const StandInGit&) = delete;
    // A script that runs `prelude` and then hands everything it did not answer to the real git.
    static std::string wrapping(const std::string& prelude);

  private:
    TempFolder folder_;
    std::string saved_;
};

// Short time and output limits for the comparison's git runs while the object lives.
class ShortLimits {
  public:
    ShortLimits();
    ~ShortLimits();
    ShortLimits(const ShortLimits&) = delete;
    ShortLimits& operator=(const ShortLimits&) = delete;

  private:
    comparison::plumbing::Limits saved_;
};

} // namespace editor::testing
