/*
 * Runs bash, zsh and fish on a terminal and checks the marks they send for prompts, command
 * starts, exit status and working folder. Each test makes a temporary home, starts the shell,
 * waits for its first prompt, and then types as a user would. It notes the transcript's length
 * before typing and looks only at what comes after, so that marks from earlier prompts are not
 * counted.
 */
#include "shell_harness.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace term {
namespace {

using testing::ShellHarness;

struct ShellCase {
    // Names the test and the temporary home, and also switches on the check that only bash gets.
    std::string name;
    std::string program;
};

// User start-up files that prove they ran, with a prompt command and a DEBUG trap of bash's own.
std::filesystem::path home_for(const ShellCase& shell) {
    auto home = testing::make_temp_home(shell.name);
    // The space and semicolon test quoting in the shell and the folder report, since a semicolon
    // also separates OSC parameters.
    testing::write_text(home / "sub dir;x" / "keep", "");
    // The file that Tab completes from fil in the completion test.
    testing::write_text(home / "file1.txt", "");
    // The prompt command and the trap each leave a variable behind, which the test prints later to
    // show that both still run.
    testing::write_text(home / ".bashrc", "PS1='$ '\nPROMPT_COMMAND='user_prompt=1'\n"
                                          "trap 'user_debug=$((user_debug+1))' DEBUG\necho user-rc-ran\n");
    testing::write_text(home / ".zshrc", "PS1='$ '\necho user-rc-ran\n");
    testing::write_text(home / ".config/fish/config.fish",
                        "set -g fish_greeting\nfunction fish_prompt; echo -n '$ '; end\necho user-rc-ran\n");
    return home;
}

// The marks of each prompt in order: exit status, prompt start, working folder.
const std::regex BOUNDARY("\x1b\\]133;D;(-?[0-9]+)\x07\x1b\\]133;A\x07\x1b\\]7;file://([^\x07]*)\x07");

class RealShell : public ::testing::TestWithParam<ShellCase> {};

TEST_P(RealShell, ReportsPromptsCommandsStatusAndFolder) {
    const auto home = home_for(GetParam());
    ShellHarness sh(GetParam().program, home);
    ASSERT_TRUE(sh.pty);
    ASSERT_TRUE(sh.prompts_at_least(1)) << sh.transcript;
    EXPECT_NE(sh.transcript.find("user-rc-ran"), std::string::npos);
    EXPECT_TRUE(std::regex_search(sh.transcript, BOUNDARY)) << sh.transcript;
    EXPECT_EQ(sh.terminal.cwd, home.string());
    EXPECT_TRUE(sh.terminal.at_prompt);

    // The second argument is the number of prompts since the shell started, not since this
    // command, so each call passes one more than the last. The result holds only what arrived
    // after the line was typed.
    auto run_command = [&](const std::string& line, std::size_t prompts) {
        const std::size_t before = sh.transcript.size();
        sh.pty->write(line + "\r");
        EXPECT_TRUE(sh.prompts_at_least(prompts)) << sh.transcript;
        return sh.transcript.substr(before);
    };

    std::string out = run_command("false", 2);
    EXPECT_EQ(ShellHarness::count(out, "\x1b]133;C\x07"), 1u) << out;
    // The match points into out, so its groups must be read before out is assigned again.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, BOUNDARY)) << out;
    EXPECT_EQ(m[1], "1");
    EXPECT_EQ(sh.terminal.boundaries.back().status, 1);

    // Bash runs its DEBUG trap for each command of a pipeline, yet one line typed must give one
    // start mark. The status is that of cat, the last command, so 0.
    out = run_command("true | cat", 3);
    EXPECT_EQ(ShellHarness::count(out, "\x1b]133;C\x07"), 1u) << out;
    ASSERT_TRUE(std::regex_search(out, m, BOUNDARY));
    EXPECT_EQ(m[1], "0");

    out = run_command("cd 'sub dir;x'", 4);
    EXPECT_EQ(sh.terminal.cwd, (home / "sub dir;x").string());

    if (GetParam().name == "bash") {
        // The echoed input holds the variable names, not their values, so 1:1 can come only from
        // the command's output.
        out = run_command("echo \"$user_prompt:$((user_debug > 0))\"", 5);
        EXPECT_NE(out.find("1:1"), std::string::npos) << out; // the user's prompt command and trap still run
    }
}

TEST_P(RealShell, TabCompletionIsNoCommandStart) {
    const auto home = home_for(GetParam());
    ShellHarness sh(GetParam().program, home);
    ASSERT_TRUE(sh.pty);
    ASSERT_TRUE(sh.prompts_at_least(1)) << sh.transcript;
    const std::size_t before = sh.transcript.size();
    sh.pty->write("cat fil\t");
    // Waits for the added part alone, because fil was echoed earlier and other bytes may stand
    // between the two.
    ASSERT_TRUE(sh.run_until([&](const std::string& t) { return t.find("e1.txt", before) != std::string::npos; }))
        << sh.transcript.substr(before);
    // Completion may run shell code of its own, which must not be reported as a command the user
    // started.
    EXPECT_EQ(ShellHarness::count(sh.transcript.substr(before), "\x1b]133;C\x07"), 0u);
    sh.pty->write("\r");
    ASSERT_TRUE(sh.prompts_at_least(2));
    EXPECT_EQ(ShellHarness::count(sh.transcript.substr(before), "\x1b]133;C\x07"), 1u);
}

TEST_P(RealShell, PasteRunsNothingBeforeReturn) {
    const auto home = home_for(GetParam());
    ShellHarness sh(GetParam().program, home);
    ASSERT_TRUE(sh.pty);
    ASSERT_TRUE(sh.prompts_at_least(1)) << sh.transcript;
    // The line editor turns bracketed paste on once it starts reading the line.
    ASSERT_TRUE(sh.run_until([&](const std::string&) { return sh.terminal.bracketed_paste; }));
    const std::size_t before = sh.transcript.size();
    // Inside the paste markers the carriage returns are text for the line editor, so even the one
    // after echo b must not start anything.
    sh.pty->write("\x1b[200~echo a\recho b\r\x1b[201~");
    ASSERT_TRUE(sh.run_until([&](const std::string& t) { return t.find("echo b", before) != std::string::npos; }))
        << sh.transcript.substr(before);
    EXPECT_EQ(ShellHarness::count(sh.transcript.substr(before), "\x1b]133;C\x07"), 0u);
    sh.pty->write("\r");
    // Waits for one new prompt or more, leaving open how many prompts a shell shows for two pasted
    // lines.
    ASSERT_TRUE(sh.run_until(
        [&](const std::string& t) { return ShellHarness::count(t.substr(before), "\x1b]133;A\x07") >= 1; }));
    const std::string after = sh.transcript.substr(before);
    EXPECT_NE(after.find("a\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("b\r\n"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShell,
                         ::testing::Values(ShellCase{"bash", "/bin/bash"}, ShellCase{"zsh", "/usr/bin/zsh"},
                                           ShellCase{"fish", "/usr/bin/fish"}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace term
