/*
 * Runs real builds through the build service, with the installed acme or with small shell scripts
 * in its place, and checks the status, diagnostics, output and files they leave. A test makes a
 * context, calls start, and then finish to wait for the end before it reads results; tests that
 * interrupt a build first spin until child() gives a process id. The scripts cover what an
 * assembler seldom does: ignoring signals, flooding its pipes, leaving children behind or exiting
 * cleanly without an artifact. Later tests follow one service or context through several builds,
 * where leftovers from an earlier build would show.
 */
#include "support.hpp"

#include <studio/build/build_service.hpp>
#include <studio/project/project.hpp>

#include <core/process.hpp>

#include <csignal>
#include <future>
#include <thread>
#include <gtest/gtest.h>

namespace studio::build {
namespace {

using testing::finish;
using testing::make_context;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempFolder;

// Returns a reference into the template table, so the loop must bind rows by reference too. An
// unknown id is a mistake in the test itself and aborts, as there is no row to return.
const project::ProjectTemplate& template_with_id(std::string_view id) {
    for (const auto& row : project::templates) {
        if (row.id == id)
            return row;
    }
    std::abort();
}

// What acme writes when started by hand on the same source.
std::string acme_by_hand(const std::filesystem::path& folder, const std::filesystem::path& entry) {
    // The output goes beside the project's files under its own name, so it cannot overwrite the
    // artifact in build/ that it is compared with.
    core::process::Command command{.program = "acme", .args = {"-f", "cbm", "-o", "by-hand.prg", entry.string()}};
    command.cwd = folder;
    // A fixed locale keeps acme's messages the same on any computer.
    command.env["LC_ALL"] = "C";
    command.timeout = std::chrono::seconds(30);
    auto ran = core::process::run(command);
    EXPECT_TRUE(ran && ran->success()) << (ran ? ran->out + ran->err : ran.error().message);
    return read_file(folder / "by-hand.prg");
}

class AcmeTemplates : public ::testing::TestWithParam<std::string_view> {};

TEST_P(AcmeTemplates, BuildThroughTheServiceLikeAcmeByHand) {
    TempFolder folder;
    const ScopedEnv locale("LC_ALL", "C");
    const ScopedEnv no_override("ACME", nullptr);
    auto project = project::Project::create_in(folder.path(), "Demo", template_with_id(GetParam()), false);
    ASSERT_TRUE(project) << project.error();
    const auto& target = project->manifest.targets.front();
    ASSERT_EQ(target.toolchain, "acme");

    BuildService service;
    ASSERT_TRUE(service.start(make_context(project->root, target)));
    // Asked before finish() has waited for the build.
    EXPECT_EQ(service.status(), BuildStatus::Running);
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    ASSERT_EQ(service.artifacts().size(), 1u);
    const auto& artifact = service.artifacts().front();
    EXPECT_EQ(artifact.path, project->root / "build/main.prg");
    EXPECT_EQ(artifact.kind, target.machine == "c64" ? "c64-prg" : "mega65-prg");
    // Compared byte for byte, so a changed option or entry path that alters the program shows
    // here.
    EXPECT_EQ(read_file(artifact.path), acme_by_hand(project->root, project->root / target.entry));
    // Zero means that no tool is running; the process id must not linger after the build.
    EXPECT_EQ(*service.child(), 0);
}

INSTANTIATE_TEST_SUITE_P(StarterProjects, AcmeTemplates, ::testing::Values("c64-acme", "mega65-assembly"));

struct AcmeLine {
    std::string source;  // the entry's text
    std::string command; // a target command line, or empty for the factory one
    std::vector<std::tuple<Severity, std::optional<std::uint64_t>, std::string>> expected;
    bool located; // whether every diagnostic names the entry
    // GoogleTest finds this by argument lookup and prints the source and command for a failing
    // case, instead of raw bytes.
    friend void PrintTo(const AcmeLine& a, std::ostream* os) { *os << a.source << a.command; }
};

class AcmeReports : public ::testing::TestWithParam<AcmeLine> {};

TEST_P(AcmeReports, BecomeDiagnosticsWithAbsoluteFileAndLine) {
    TempFolder folder;
    const ScopedEnv locale("LC_ALL", "C");
    const ScopedEnv no_override("ACME", nullptr);
    const auto& param = GetParam();
    if (!param.source.empty())
        folder.write("src/main.asm", param.source);
    auto target = testing::acme_target("src/main.asm");
    if (!param.command.empty())
        target.command = param.command;
    BuildService service;
    service.start(make_context(folder.path(), target));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    // Stops here when the counts differ, since the loop below indexes both lists by the same i.
    ASSERT_EQ(service.diagnostics().size(), param.expected.size()) << service.output();
    for (std::size_t i = 0; i < param.expected.size(); ++i) {
        const auto& got = service.diagnostics()[i];
        const auto& [severity, line, message] = param.expected[i];
        EXPECT_EQ(got.severity, severity) << got.message;
        EXPECT_EQ(got.line, line) << got.message;
        EXPECT_EQ(got.message, message);
        EXPECT_EQ(got.source, "acme");
        // A complaint about the command line belongs to no source line, so it must have no file at
        // all rather than the entry's.
        if (param.located)
            EXPECT_EQ(got.file, folder.path() / "src/main.asm");
        else
            EXPECT_EQ(got.file, std::nullopt);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "build/main.prg"));
}

INSTANTIATE_TEST_SUITE_P(
    RealAcme, AcmeReports,
    ::testing::Values(AcmeLine{"\t*=$0801\n\t!warn \"careful\"\n\t!error \"bad thing\"\n\t!serious \"very bad\"\n",
                               "",
                               {{Severity::Warning, 2, "!warn: careful"},
                                {Severity::Error, 3, "!error: bad thing"},
                                {Severity::Error, 4, "!serious: very bad"}},
                               true},
                      AcmeLine{"\t*=$0801\n\t!source \"nothere.asm\"\n",
                               "",
                               {{Severity::Error, 2, "Cannot open input file \"nothere.asm\"."}},
                               true},
                      AcmeLine{"\t*=$0801\n\tnop\n",
                               "{program} -DFOO -f cbm -o {output} {entry}",
                               {{Severity::Error, std::nullopt, "Could not parse 'FOO'."}},
                               false}));

// Defines reach acme as one word each, with no shell between: "$0f" and "&17" stay acme's hexadecimal and
// octal, and a bare name means 1.
TEST(BuildService, AcmeDefinesArriveAsWordsAShellWouldHaveChanged) {
    TempFolder folder;
    const ScopedEnv locale("LC_ALL", "C");
    const ScopedEnv no_override("ACME", nullptr);
    // The !if line makes the build fail unless the bare DEBUG arrived as 1; the !byte line then
    // writes all five values for the comparison below.
    folder.write("main.asm", "\t*=$0801\n"
                             "\t!if DEBUG != 1 { !error \"DEBUG\" }\n"
                             "\t!byte DEBUG, LEVEL, MASK, BITS, OCTAL\n");
    auto target = testing::acme_target();
    // Tabs, double spaces and spaces at the ends all separate words, and none may produce an empty
    // define.
    target.settings =
        testing::settings_from(R"({"acme": {"define": " DEBUG\tLEVEL=2  MASK=$0f BITS=%101 OCTAL=&17 "}})");
    BuildService service;
    service.start(make_context(folder.path(), target));
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    // The first two bytes are the load address $0801, low byte first. Then come DEBUG 1, LEVEL 2,
    // MASK $0f, BITS %101 = 5, and OCTAL &17 = 1 * 8 + 7 = 15, which is $0f again.
    EXPECT_EQ(read_file(folder / "build/main.prg"), std::string("\x01\x08\x01\x02\x0f\x05\x0f", 7));
}

TEST(BuildService, AMissingEntryNamesItAbsolutely) {
    TempFolder folder;
    const ScopedEnv locale("LC_ALL", "C");
    BuildService service;
    // The target names the entry relative to the project, but acme's own message repeats an
    // absolute path, so that is what it was given.
    service.start(make_context(folder.path(), testing::acme_target("src/gone.asm")));
    finish(service);
    ASSERT_EQ(service.diagnostics().size(), 1u) << service.output();
    EXPECT_EQ(service.diagnostics()[0].message,
              "Cannot open toplevel file \"" + (folder.path() / "src/gone.asm").string() + "\".");
}

// A target whose command line runs a small shell program in place of a toolchain.
project::Target scripted(const std::string& script) {
    auto target = testing::acme_target();
    target.command = "/bin/sh -c '" + script + "'";
    return target;
}

struct ServiceCase {
    std::string_view name;
    std::string script;
    BuildStatus status;
    std::vector<std::string> messages; // ROOT stands for the project folder
};

class ToolEndings : public ::testing::TestWithParam<ServiceCase> {};

// Compares the messages as a whole list, so an extra diagnostic fails a case as surely as a
// missing one.
TEST_P(ToolEndings, SettleStatusAndDiagnostics) {
    TempFolder folder;
    const auto& param = GetParam();
    BuildService service;
    service.start(make_context(folder.path(), scripted(param.script)));
    finish(service);
    EXPECT_EQ(service.status(), param.status) << service.output();
    std::vector<std::string> messages;
    for (const auto& diagnostic : service.diagnostics())
        messages.push_back(diagnostic.message);
    auto expected = param.messages;
    for (auto& message : expected) {
        if (const auto at = message.find("ROOT"); at != std::string::npos)
            message.replace(at, 4, folder.path().string());
    }
    EXPECT_EQ(messages, expected);
    // A build that did not succeed must offer nothing to run.
    if (param.status != BuildStatus::Succeeded) {
        EXPECT_TRUE(service.artifacts().empty());
    }
}

// An error line fails the build even when the tool exits with 0, and then the absent artifact is
// not reported as well. Without a recognised line, the trimmed text of the output becomes the
// message. In InvalidUtf8AndCrlf printf turns \377 into the byte 255, which cannot occur in UTF-8
// and becomes U+FFFD, and the carriage return is dropped. WarningsOnly writes to stderr, so that
// pipe is parsed too; its relative path works only because the tool starts in the project folder
// with build/ already made.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ToolEndings,
    ::testing::Values(
        ServiceCase{
            "NoOutputNonZero", "exit 3", BuildStatus::Failed, {"/bin/sh exited with exit status: 3 and no output"}},
        ServiceCase{"UnknownLines", "echo \"  just talk\"; exit 2", BuildStatus::Failed, {"just talk"}},
        ServiceCase{"ErrorLineWithCleanExit", "echo \"Error: boom\"", BuildStatus::Failed, {"boom"}},
        ServiceCase{
            "InvalidUtf8AndCrlf", "printf \"Error: bad \\377\\r\\n\"; exit 1", BuildStatus::Failed, {"bad \uFFFD"}},
        ServiceCase{"ArtifactNotWritten",
                    "true",
                    BuildStatus::Failed,
                    {"the tool exited successfully but ROOT/build/main.prg was not written — the command line must "
                     "produce the artifact at {output} (Settings ▸ Target ▸ Command line, Reset to default restores "
                     "the factory line)"}},
        ServiceCase{"WarningsOnly",
                    "echo \"Warning - File x.asm, line 1 (Z): w\" >&2; echo hi > build/main.prg",
                    BuildStatus::Succeeded,
                    {"w"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildService, RefusesASecondStartWhileRunningAndCancelEndsTheGroup) {
    TempFolder folder;
    BuildService service;
    // The shell starts sleep as its child and waits for it, so there is a group of two processes
    // to end, not just one.
    ASSERT_TRUE(service.start(make_context(folder.path(), scripted("sleep 30 & wait"))));
    // Waits until the tool really runs; otherwise the cancel below could arrive before there is a
    // process to signal.
    while (*service.child() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(service.start(make_context(folder.path(), testing::acme_target())));
    // A start refused because a build is running is not counted.
    EXPECT_EQ(service.started(), 1u);
    EXPECT_FALSE(service.reset());
    service.cancel();
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    // The signal is 15, so the polite SIGTERM was enough and no SIGKILL was needed.
    EXPECT_EQ(service.output(), "/bin/sh exited with signal: 15 (SIGTERM) and no output");
    EXPECT_EQ(*service.child(), 0);
}

TEST(BuildService, DroppingItMidBuildStopsTheToolAndWaitsForItsThread) {
    TempFolder folder;
    pid_t tool = 0;
    {
        BuildService service;
        ASSERT_TRUE(service.start(make_context(folder.path(), scripted("sleep 30 & wait"))));
        while (*service.child() == 0)
            std::this_thread::yield();
        // Copied while the service lives, because child() belongs to it and the check comes after
        // it is gone.
        tool = *service.child();
    }
    // The build thread reaped the tool before the service was gone, so nothing of the build outlives it.
    EXPECT_EQ(::kill(tool, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(BuildService, StoppingCountsTheBuildStoppedAtOnceAndHandsBackTheWaitForItsTool) {
    TempFolder folder;
    BuildService service;
    // With no build running there is nothing to wait for, so the result is empty.
    EXPECT_FALSE(service.stopping());
    ASSERT_TRUE(service.start(make_context(folder.path(), scripted("sleep 30 & wait"))));
    while (*service.child() == 0)
        std::this_thread::yield();
    const pid_t tool = *service.child();
    auto wait = service.stopping();
    ASSERT_TRUE(wait);
    // Failed already here, before anybody has waited: the status does not depend on how long the
    // tool takes to die.
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "the build was stopped");
    // The build has been settled by stopping(), so a later poll must not report its end a second
    // time.
    EXPECT_FALSE(service.poll());
    // The wait, run off the caller's thread, ends once the tool's group has.
    EXPECT_TRUE(std::async(std::launch::async, wait).get());
    EXPECT_EQ(::kill(tool, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // Once stopped, the build does not count as running, so a second call hands back no wait.
    EXPECT_FALSE(service.stopping());
}

TEST(BuildService, AToolPastItsTimeLimitIsKilledWithOneDiagnostic) {
    TempFolder folder;
    // The three limits follow one another: 200 ms of running, then SIGTERM, then 100 ms before
    // SIGKILL; the last bounds the reading of pipes after the tool has ended.
    BuildService service(RunLimits{.time_limit = std::chrono::milliseconds(200),
                                   .kill_grace = std::chrono::milliseconds(100),
                                   .drain_grace = std::chrono::milliseconds(100)});
    // The shell and its sleep both ignore SIGTERM, so only the SIGKILL after the grace ends them.
    service.start(make_context(folder.path(), scripted("trap \"\" TERM; sleep 30")));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    // The time limit is the only diagnostic. The SIGKILL is the service's own doing, so it appears
    // in the output text but not as a second error.
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "/bin/sh ran longer than 200 ms and was stopped");
    EXPECT_EQ(service.output(), "/bin/sh exited with signal: 9 (SIGKILL) and no output");
}

TEST(BuildService, OutputIsCappedWhileBothPipesDrain) {
    TempFolder folder;
    BuildService service(RunLimits{.output_cap = 1000});
    // Each stream gets 3,000,000 bytes, far more than a pipe holds, so a service that stopped
    // reading at its cap would leave the tool blocked before exit 1. Of the four backslashes, C++
    // leaves two and the shell's double quotes one, so tr receives \0.
    service.start(make_context(folder.path(), scripted("head -c 3000000 /dev/zero | tr \"\\\\0\" a; "
                                                       "head -c 3000000 /dev/zero | tr \"\\\\0\" b >&2; exit 1")));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    // The cap of 1000 covers both streams together: the a's come first and use it up, so no b is
    // kept. The note is added beyond the cap.
    EXPECT_EQ(service.output(), std::string(1000, 'a') + "\n[Studio kept the first 1000 bytes of the tool's output]\n");
}

TEST(BuildService, StopsReadingAfterTheToolExitsEvenWhenAGrandchildHoldsThePipes) {
    TempFolder folder;
    BuildService service(RunLimits{.drain_grace = std::chrono::milliseconds(100)});
    // The background sleep inherits the pipes and keeps them open after the shell exits, so
    // waiting for their end would take 30 seconds. The script prints the sleep's process id first
    // so that the test can end it afterwards.
    service.start(make_context(folder.path(), scripted("sleep 30 & echo $!; echo \"Error: left behind\"")));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "left behind");
    ::kill(std::stoi(service.output()), SIGKILL);
}

TEST(BuildService, PlanningFailuresNeverStartTheTool) {
    TempFolder folder;
    BuildService service;
    auto unknown = testing::acme_target();
    // Toolchain names are matched with their case, so ACME is not acme.
    unknown.toolchain = "ACME";
    // No finish() follows: an unknown toolchain fails within start() itself, before even the build
    // folder is made.
    service.start(make_context(folder.path(), unknown));
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "no toolchain adapter registered for \"ACME\"");
    EXPECT_EQ(service.diagnostics()[0].source, "studio");
    EXPECT_FALSE(std::filesystem::exists(folder / "build"));

    // A plain file where the folder belongs makes removing the old artifact fail, because
    // build/main.prg then has a file as its parent.
    folder.write("build", "a plain file");
    service.start(make_context(folder.path(), testing::acme_target()));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    EXPECT_TRUE(service.refused());
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "cannot remove the previous " + (folder / "build/main.prg").string() +
                                                    " before building: Not a directory (os error 20)");
    // Both starts count, the one with the unknown toolchain included, though neither got as far as
    // running a tool.
    EXPECT_EQ(service.started(), 2u);

    // The file is taken away first, or the third build would fail for the same reason as the
    // second and not reach its command line.
    std::filesystem::remove(folder / "build");
    auto template_error = testing::acme_target();
    template_error.command = "acme '";
    service.start(make_context(folder.path(), template_error));
    finish(service);
    EXPECT_TRUE(service.refused());
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].message, "the command line has an unterminated ' quote");
}

TEST(BuildService, RunnableOnDiskUntilAFailedBuildRemovesIt) {
    TempFolder folder;
    const ScopedEnv locale("LC_ALL", "C");
    folder.write("main.asm", "\t*=$0801\n\tnop\n");
    BuildService service;
    const auto context = make_context(folder.path(), testing::acme_target());
    EXPECT_EQ(runnable_on_disk(context), std::nullopt);
    service.start(context);
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    EXPECT_FALSE(service.refused());
    // Resetting clears the service's results but leaves the artifact on disk, which is where
    // runnable_on_disk looks.
    ASSERT_TRUE(service.reset());
    EXPECT_EQ(service.output(), "");
    ASSERT_TRUE(runnable_on_disk(context));
    EXPECT_EQ(runnable_on_disk(context)->path, folder / "build/main.prg");

    folder.write("main.asm", "\t*=$0801\n\t!error \"no\"\n");
    // The same context serves again: acme reads the changed source from disk. The earlier artifact
    // is removed before the tool runs, so a failed build cannot leave an outdated program to run.
    service.start(context);
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    // Refused means that the build was turned down before its tool ran; here acme ran and reported
    // an error, so it stays false.
    EXPECT_FALSE(service.refused());
    service.reset();
    EXPECT_EQ(runnable_on_disk(context), std::nullopt);
}

} // namespace
} // namespace studio::build
