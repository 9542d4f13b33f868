/*
 * Builds throwaway git repositories for tests and swaps parts of a test's surroundings for an
 * object's lifetime. Repository calls go through git_ok to git_in, which fixes the configuration
 * and environment so results don't depend on the user's settings. The two scoped classes change
 * process-wide state, the PATH variable and the plumbing limits, and put the saved value back in
 * their destructors, so nested objects must end in reverse order of creation.
 */
#include "compare/git_fixture.hpp"

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <sys/stat.h>

namespace editor::testing {

GitRun git_in(const std::string& folder, const std::vector<std::string>& args) {
    // git reads `-c` options only ahead of the subcommand, so the caller's arguments are appended
    // after them. The identity lets commits work without a configured user, and the protocol
    // setting permits clones from local paths.
    core::process::Command c{.program = "git",
                             .args = {"-C", folder, "-c", "user.name=Test", "-c", "user.email=test@example.invalid",
                                      "-c", "init.defaultBranch=main", "-c", "protocol.file.allow=always", "-c",
                                      "commit.gpgsign=false"}};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.env["LC_ALL"] = "C";
    c.env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    c.env["GIT_CONFIG_NOSYSTEM"] = "1";
    c.timeout = std::chrono::seconds(60);
    auto out = core::process::run(c);
    if (!out) {
        ADD_FAILURE() << "git could not start: " << out.error().message;
        return {};
    }
    // A run that ended without an exit code gets -1, so it can't pass for success.
    return {out->status.code.value_or(-1), out->out, out->err};
}

std::string git_ok(const std::string& folder, const std::vector<std::string>& args) {
    GitRun run = git_in(folder, args);
    std::string joined;
    for (const auto& a : args) {
        joined += a + " ";
    }
    // A failed expectation marks the test but doesn't stop it; the output is still returned.
    EXPECT_EQ(run.status, 0) << "git " << joined << ": " << run.err;
    if (!run.out.empty() && run.out.back() == '\n') {
        run.out.pop_back();
    }
    return run.out;
}

// root_ is built from folder_, which works because folder_ is declared first in the class.
GitRepo::GitRepo(const std::vector<std::string>& init_args) : root_(folder_ / "repo") {
    std::filesystem::create_directories(root_);
    std::vector<std::string> args{"init", "-q"};
    args.insert(args.end(), init_args.begin(), init_args.end());
    git_ok(root_, args);
}

std::string GitRepo::write(const std::string& relative, const std::string& content) const {
    std::string file = path(relative);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
}

std::string GitRepo::commit_all(const std::string& message) const {
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", message});
    return git({"rev-parse", "HEAD"});
}

std::string index_fingerprint(const std::string& root) {
    std::string index = root + "/.git/index";
    struct stat facts {};
    // A missing index gives a fixed text, so two calls without an index compare equal.
    if (::stat(index.c_str(), &facts) != 0) {
        return "no index";
    }
    std::ifstream in(index, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return std::to_string(facts.st_mtim.tv_sec) + "." + std::to_string(facts.st_mtim.tv_nsec) + ":" +
           std::to_string(std::hash<std::string>{}(content.str()));
}

StandInGit::StandInGit(const std::string& script) {
    std::string file = folder_.write("bin/git", "#!/bin/sh\n" + script);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    const char* old = std::getenv("PATH");
    saved_ = old ? old : "";
    ::setenv("PATH", ((folder_ / "bin") + ":" + saved_).c_str(), 1);
}

StandInGit::~StandInGit() {
    ::setenv("PATH", saved_.c_str(), 1);
}

std::string StandInGit::wrapping(const std::string& prelude) {
    // Call this before the object that changes PATH exists: the lookup must find the real git, and
    // the full path in `exec` keeps the script from starting itself.
    auto real = core::process::find_program("git");
    EXPECT_TRUE(real.has_value()) << "no git on PATH";
    return prelude + "exec '" + (real ? real->native() : std::string("git")) + "' \"$@\"\n";
}

ShortLimits::ShortLimits() {
    comparison::plumbing::Limits l;
    l.run_time = std::chrono::milliseconds(1500);
    l.exchange_time = std::chrono::milliseconds(1500);
    l.stdout_bytes = 1 << 20;
    // set_limits hands back the limits it replaces, which the destructor reinstates.
    saved_ = comparison::plumbing::set_limits(l);
}

ShortLimits::~ShortLimits() {
    comparison::plumbing::set_limits(saved_);
}

} // namespace editor::testing
