// How the Source Control tab starts git: a stand-in named "git" first on PATH records the state it was started
// in, then hands over to the real git, so the tab still reads a real repository.

#include "app/app_fixture.hpp"
#include "build/support.hpp"
#include "project/child_process.hpp"

#include <studio/app/source_control/source_control.hpp>

namespace studio::app::testing {
namespace {

using namespace source_control;

// One line per git run: its process, group, session and controlling terminal from /proc, what its standard
// input is, and the variables that keep git from asking, locking or matching patterns.
constexpr std::string_view recording_git = R"sh(#!/bin/sh
stat=$(cat /proc/$$/stat)
# After the name in parentheses: state, parent, group, session, terminal.
fields() { printf '%s %s %s' "$3" "$4" "$5"; }
printf '%s %s %s %s %s %s\n' "$$" "$(fields ${stat##*') '})" "$(readlink /proc/$$/fd/0)" \
    "${GIT_TERMINAL_PROMPT:--}" "${GIT_LITERAL_PATHSPECS:--}" "${GIT_OPTIONAL_LOCKS:--}" >> "$GIT_RECORD"
exec /usr/bin/git "$@"
)sh";

struct Started {
    long pid = 0, group = 0, session = 0, terminal = -1;
    std::string input, prompt, literal, optional_locks;
};

std::vector<Started> read_record(const std::filesystem::path& file) {
    std::vector<Started> out;
    std::istringstream lines(read_file(file));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Started s;
        fields >> s.pid >> s.group >> s.session >> s.terminal >> s.input >> s.prompt >> s.literal >> s.optional_locks;
        out.push_back(s);
    }
    return out;
}

TEST(SourceControlSession, GitLeadsASessionOfItsOwnWithoutTerminalOrPrompt) {
    TempFolder home;
    const auto repo = home / "repo";
    std::filesystem::create_directories(repo);
    auto init = project::testing::run_program({"git", "init", "-q", "-b", "main", "."}, repo.string());
    ASSERT_EQ(init.status, 0) << init.output;
    home.write("repo/main.asm", "x\n");

    home.write("bin/git", std::string(recording_git), true);
    const auto record = home / "git-record.txt";
    const std::string path = (home / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
    build::testing::ScopedEnv on_path("PATH", path.c_str());
    build::testing::ScopedEnv recorded("GIT_RECORD", record.c_str());

    GitService service;
    service.set_folder(repo);
    // A read of the status, then a change of the index: every run of git is recorded.
    ASSERT_TRUE(service.start(action::Refresh{}));
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    ASSERT_TRUE(service.start(action::Stage{{"main.asm"}}));
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    EXPECT_EQ(service.last_error(), std::nullopt);
    ASSERT_EQ(service.entries().size(), 1u) << "the real git answered through the stand-in";
    EXPECT_EQ(service.entries()[0].x, 'A');

    const auto runs = read_record(record);
    ASSERT_GE(runs.size(), 3u) << read_file(record);
    bool read_without_locks = false;
    for (const auto& run : runs) {
        SCOPED_TRACE(::testing::Message() << "git process " << run.pid);
        EXPECT_EQ(run.session, run.pid) << "git leads a session of its own";
        EXPECT_EQ(run.group, run.pid) << "and the process group the time limit ends";
        EXPECT_EQ(run.terminal, 0) << "with no controlling terminal";
        EXPECT_NE(run.session, ::getsid(0));
        EXPECT_EQ(run.input, "/dev/null");
        EXPECT_EQ(run.prompt, "0");
        EXPECT_EQ(run.literal, "1");
        read_without_locks |= run.optional_locks == "0";
    }
    EXPECT_TRUE(read_without_locks) << "status reads take no optional lock";
}

} // namespace
} // namespace studio::app::testing
