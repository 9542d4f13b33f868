/*
 * Exercises the run service with real processes and fake deployers. Emulators are started directly
 * or on a launch thread, while deploys run on a worker; in both background cases the result
 * becomes visible through poll, which the owner has to call repeatedly. Starting a plan normally
 * replaces the running emulator, whereas an emulator deploy keeps it and hands it new files. The
 * later tests share a fixture with a private emulator and deploy folder, and check which files a
 * success or a refusal leaves behind.
 */
#include "run/service/run_service.hpp"
#include "support.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace run {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_all;
using testing::TempDir;

// True while the process exists and is not a zombie left for a reaper.
bool alive(pid_t pid) {
    // getline: a process that ends while it is read fails the read, which a stream iterator would throw.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // Stays empty when the process is gone, because the file then cannot be opened or read.
    std::string content;
    std::getline(stat, content);
    if (content.empty())
        return false;
    // The state letter follows the name in parentheses: in "12 (sleep) S 1" the text ") " is found
    // after the name, and two characters further on stands "S".
    const auto state = content.find(") ");
    return state != std::string::npos && content[state + 2] != 'Z';
}

RunPlan process(std::string program, std::vector<std::string> args, std::string cwd = "/") {
    return RunPlan{RunPlan::Process{ProcessPlan{std::move(program), std::move(args), std::move(cwd), {}}}};
}

// For services that should run emulators only. It marks the test as failed but still returns a
// result, since a deployer has to give one.
DeployResult never_called(const DeployDevice&, const std::string&, const std::string&) {
    ADD_FAILURE() << "no deploy expected";
    return "";
}

const DeployDevice device{DeployDevice::UltimatePrg{"u.local", std::nullopt}};

TEST(RunService, StartsInItsOwnGroupAndStopsTheWholeGroup) {
    TempDir dir;
    const auto grandchild_file = (dir / "grandchild").string();
    RunService service(never_called);
    // The shell puts a child in the background, records its process id and waits for it, so the
    // group has two members when stop is called.
    ASSERT_TRUE(service.start(process("sh", {"-c", "sleep 60 & echo $! > " + grandchild_file + "; wait"})));
    const pid_t pid = service.emulator_pid().value();
    EXPECT_EQ(::getpgid(pid), pid);
    ASSERT_TRUE(eventually([&] { return !read_all(grandchild_file).empty(); }));
    const pid_t grandchild = std::stoi(read_all(grandchild_file));
    EXPECT_EQ(::getpgid(grandchild), pid);

    service.stop();
    EXPECT_FALSE(service.emulator_running());
    // No waiting is needed here, as stop has already reaped its own child. The grandchild is
    // reaped by another process, so its end may show a little later.
    EXPECT_FALSE(alive(pid));
    EXPECT_TRUE(eventually([&] { return !alive(grandchild); }));
}

TEST(RunService, NewPlanStopsTheEarlierEmulatorAndPollSeesExits) {
    RunService service(never_called);
    ASSERT_TRUE(service.start(process("sleep", {"60"})));
    const pid_t first = service.emulator_pid().value();
    ASSERT_TRUE(service.start(process("true", {})));
    // Checked without waiting: the start returns after the earlier emulator is gone, so two never
    // run side by side.
    EXPECT_FALSE(alive(first));
    EXPECT_TRUE(eventually([&] {
        service.poll();
        return !service.emulator_running();
    }));
}

TEST(RunService, MissingProgramIsRefusedAndStartsNothing) {
    RunService service(never_called);
    // A full path and a bare name looked up on the search path must give the same kind of
    // sentence.
    EXPECT_EQ(service.start(process("/nonexistent/x64sc", {})).error(),
              "failed to start /nonexistent/x64sc: No such file or directory (os error 2)");
    EXPECT_EQ(service.start(process("no-such-emulator-anywhere", {})).error(),
              "failed to start no-such-emulator-anywhere: No such file or directory (os error 2)");
    EXPECT_FALSE(service.emulator_running());
}

// Destroying the service must not take the emulator with it; stop is the explicit way to end one.
// The process remains a child of the test, which therefore kills its group and reaps it at the
// end.
TEST(RunService, DroppingTheServiceLeavesTheEmulatorRunning) {
    pid_t pid = 0;
    {
        RunService service(never_called);
        ASSERT_TRUE(service.start(process("sleep", {"60"})));
        pid = service.emulator_pid().value();
    }
    EXPECT_TRUE(alive(pid));
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Launching never waits: poll hands over what the thread started. Plans launched while one starts follow it, the
// latest only, each stopping the emulator before it; a failure becomes the outcome; stop ends what still starts.
TEST(RunService, LaunchesFollowOneAnotherAndStopEndsAStartUnderWay) {
    TempDir dir;
    const auto record = (dir / "started").string();
    const auto emulator = [&](const std::string& name) {
        // exec keeps the process id, so the recorded $$ is also the id of the sleep that follows
        // and can be compared with the service's own.
        return process("sh", {"-c", "echo " + name + " $$ >> " + record + "; exec sleep 60"});
    };
    const auto started = [&] {
        std::vector<std::pair<std::string, pid_t>> rows;
        std::istringstream lines(read_all(record));
        std::string name;
        pid_t pid = 0;
        // Stops at the first incomplete row, so a row still lacking its number is not counted.
        while (lines >> name >> pid)
            rows.emplace_back(name, pid);
        return rows;
    };
    RunService service(never_called);
    service.launch(emulator("first"));
    EXPECT_TRUE(service.starting());
    // The first has begun before the others come (the one after it stops it, on a loaded machine perhaps before
    // it could say so); it is still starting until poll hands it over.
    ASSERT_TRUE(eventually([&] { return started().size() == 1; }));
    EXPECT_TRUE(service.starting());
    // The first start has not been handed over by poll yet, so both launches have to queue. The
    // later one replaces the earlier, which is why the record ends with two rows and "skipped"
    // never appears.
    service.launch(emulator("skipped"));
    service.launch(emulator("last"));
    ASSERT_TRUE(eventually([&] {
        service.poll();
        return !service.starting() && started().size() == 2;
    }));
    const auto rows = started();
    EXPECT_EQ(rows[0].first, "first");
    EXPECT_EQ(rows[1].first, "last");
    EXPECT_FALSE(alive(rows[0].second));
    EXPECT_EQ(service.emulator_pid(), rows[1].second);
    // A launch that worked leaves no outcome behind; the outcome is kept for failures and deploy
    // results.
    EXPECT_FALSE(service.outcome());

    // This start fails, yet the emulator before it is stopped all the same, as the checks below
    // show.
    service.launch(process("/nonexistent/x64sc", {}));
    ASSERT_TRUE(eventually([&] {
        service.poll();
        return !service.starting();
    }));
    ASSERT_TRUE(service.outcome());
    EXPECT_EQ(service.take_outcome()->error(),
              "failed to start /nonexistent/x64sc: No such file or directory (os error 2)");
    EXPECT_FALSE(alive(rows[1].second));
    EXPECT_FALSE(service.emulator_running());

    service.launch(emulator("quitting"));
    // Comes right after the launch, so the process may not exist yet. Either it never writes its
    // row, or it writes one and must then be found dead; both are accepted.
    service.stop();
    EXPECT_FALSE(service.starting());
    // Stopped on the launch's thread, perhaps before it could say so.
    if (eventually([&] { return started().size() == 3; })) {
        EXPECT_TRUE(eventually([&] { return !alive(started()[2].second); }));
    }
    // A start that was stopped must not be handed over by a later poll.
    service.poll();
    EXPECT_FALSE(service.emulator_running());
}

TEST(RunService, DeployRunsOnAWorkerAndPollCollectsIt) {
    TempDir dir;
    // The length is given because the last byte is zero; without it the string would end after two
    // bytes and the check of the artifact's bytes would miss a cut.
    const auto artifact = dir.write("game.prg", std::string("\x01\x08\x00", 3)).string();
    // Holds the deployer back, so the test can look at the service while a deploy is certain to be
    // under way.
    std::latch release(1);
    // Atomic because the worker writes it and the test's thread reads it.
    std::atomic<bool> saw_bytes = false;
    RunService service([&](const DeployDevice& d, const std::string& bytes, const std::string& label) -> DeployResult {
        saw_bytes = bytes == std::string("\x01\x08\x00", 3) && d == device;
        release.wait();
        return "running on " + label;
    });
    ASSERT_TRUE(service.start(process("sleep", {"60"})));
    const pid_t emulator = service.emulator_pid().value();
    ASSERT_TRUE(service.start(RunPlan{RunPlan::Deploy{artifact, "C64 Ultimate", device}}));
    EXPECT_FALSE(alive(emulator)); // the emulator was stopped first
    EXPECT_TRUE(service.deploy_pending());
    // Must return while the deployer is still blocked: poll looks for a result and does not wait
    // for one.
    service.poll();
    EXPECT_TRUE(service.deploy_pending());
    release.count_down();
    EXPECT_TRUE(eventually([&] {
        service.poll();
        return !service.deploy_pending();
    }));
    EXPECT_TRUE(saw_bytes);
    // Taking the outcome also clears it, so a result is reported once.
    EXPECT_EQ(service.take_outcome(), DeployResult("running on C64 Ultimate"));
    EXPECT_FALSE(service.outcome().has_value());
}

TEST(RunService, DeployFailuresAndDiscardedResults) {
    RunService failing([](const DeployDevice&, const std::string&, const std::string&) -> DeployResult {
        throw std::runtime_error("broken inside");
    });
    // The artifact is read before a worker exists, so a missing file is refused by start itself
    // and the throwing deployer is not reached.
    EXPECT_EQ(failing.start(RunPlan{RunPlan::Deploy{"/nonexistent/game.prg", "MEGA65", device}}).error(),
              "cannot read /nonexistent/game.prg: No such file or directory (os error 2)");
    TempDir dir;
    const auto artifact = dir.write("game.prg", "x").string();
    ASSERT_TRUE(failing.start(RunPlan{RunPlan::Deploy{artifact, "MEGA65", device}}));
    EXPECT_TRUE(eventually([&] {
        failing.poll();
        return failing.outcome().has_value();
    }));
    // An exception in the deployer must not escape from the worker. It ends as a general sentence,
    // without the exception's own text.
    EXPECT_EQ(failing.outcome(), DeployResult(std::unexpected(std::string("the deploy ended without a result"))));

    std::latch release(1);
    // The deploy thread holds its own copy of the deployer until it has sent its result; the service
    // keeps the other. One owner left means the late result was sent.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    RunService slow([&, token](const DeployDevice&, const std::string&, const std::string&) -> DeployResult {
        release.wait();
        return "late";
    });
    // Gives up the test's own share, leaving the copies inside the deployers as owners: two while
    // the worker runs, one after it has finished.
    token.reset();
    ASSERT_TRUE(slow.start(RunPlan{RunPlan::Deploy{artifact, "MEGA65", device}}));
    // Stops while the deployer is still blocked. The result arrives afterwards, and the poll below
    // must drop it instead of reporting it.
    slow.stop();
    release.count_down();
    ASSERT_TRUE(eventually([&] { return watch.use_count() == 1; }));
    slow.poll();
    EXPECT_FALSE(slow.deploy_pending());
    EXPECT_FALSE(slow.outcome().has_value());
}

// Gives each test a temporary folder with a built program, an empty deploy folder and an emulator
// that merely sleeps. The members depend on their order, since the paths are built from the folder
// declared first. The destructor stops the service because dropping it would leave the emulator
// running.
struct EmulatorDeployFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path deploy = dir / "deploy";
    std::string artifact = dir.write("build/prog", "hunk").string();
    // A private copy of sleep with a name no other process has, standing in for the Amiga emulator.
    std::string emulator_name = "tlemu" + std::to_string(::getpid() % 1000000);
    // The name has at most 11 characters: five letters and up to six digits, so process 1234567
    // gives "tlemu234567". That stays within the 15 characters Linux keeps of a process name.
    std::string emulator = (dir / emulator_name).string();
    RunService service{never_called};

    EmulatorDeployFixture() {
        std::filesystem::create_directories(deploy);
        std::filesystem::copy_file("/bin/sleep", emulator);
    }
    ~EmulatorDeployFixture() { service.stop(); }

    // Reads the members at the time of the call, so a test can change the artifact first. Tests
    // that need another broken field edit the returned plan.
    RunPlan plan(std::string command = "prog -v") const {
        return RunPlan{RunPlan::EmulatorDeploy{artifact, deploy.string(), std::move(command),
                                               ProcessPlan{emulator, {"60"}, dir.path().string(), {}}}};
    }
};

TEST_F(EmulatorDeployFixture, CopiesPublishesMarkerAndStartsOnce) {
    auto first = service.start(plan());
    ASSERT_TRUE(first) << first.error();
    // An empty value means the emulator was started by this call; a filled one, as below, names
    // the emulator that was already running and the program it was given.
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_TRUE(service.emulator_running());
    EXPECT_EQ(read_all(deploy / "prog"), "hunk");
    EXPECT_EQ(read_all(deploy / "deploy.txt"), "prog -v\n");
    EXPECT_FALSE(std::filesystem::exists(deploy / "deploy.txt.tmp"));

    const pid_t running = service.emulator_pid().value();
    // The next start has to find the emulator by its name, so the test waits until the process
    // shows under it.
    ASSERT_TRUE(eventually([&] { return program_running(emulator_name); }));
    auto second = service.start(plan("prog -w"));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, (Started{emulator_name, (deploy / "prog").string()}));
    EXPECT_EQ(service.emulator_pid(), running);
    // The running emulator is kept, but the marker must still carry the new command, as that is
    // how it learns of the deploy.
    EXPECT_EQ(read_all(deploy / "deploy.txt"), "prog -w\n");
}

TEST_F(EmulatorDeployFixture, ArtifactAlreadyInTheDeployFolderIsNotCopiedOntoItself) {
    // Source and target are now the same file. Copying it onto itself could empty it or fail, so
    // the content has to survive.
    artifact = (deploy / "prog").string();
    std::ofstream(artifact) << "in place";
    ASSERT_TRUE(service.start(plan()));
    EXPECT_EQ(read_all(deploy / "prog"), "in place");
}

// The program and the marker are replaced whole, never truncated in place: an emulator holding the old
// program keeps reading the old bytes, and whatever sits at an old temporary name is left alone.
TEST_F(EmulatorDeployFixture, ReplacesProgramAndMarkerWholeAndLeavesNoTemporaries) {
    std::ofstream(deploy / "prog") << "old program";
    // A second name for the same file content. Writing into "prog" in place would change this name
    // too; putting a new file in its place leaves the old bytes here.
    std::filesystem::create_hard_link(deploy / "prog", dir / "held-by-emulator");
    // A directory at this name would defeat a writer that relied on the fixed temporary name, and
    // it must still be there afterwards.
    std::filesystem::create_directories(deploy / "deploy.txt.tmp");
    auto started = service.start(plan());
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(read_all(deploy / "prog"), "hunk");
    EXPECT_EQ(read_all(dir / "held-by-emulator"), "old program");
    EXPECT_EQ(read_all(deploy / "deploy.txt"), "prog -v\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(deploy))
        names.push_back(entry.path().filename().string());
    // Directory entries come in no particular order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deploy.txt", "deploy.txt.tmp", "prog"}));
}

TEST_F(EmulatorDeployFixture, RefusalsStartNothing) {
    // A directory in the marker's place makes the last file step fail. The program is already
    // copied by then, which shows that the marker is published after the program and never
    // announces one that is not there yet.
    std::filesystem::create_directories(deploy / "deploy.txt");
    EXPECT_EQ(service.start(plan()).error(),
              "cannot write " + (deploy / "deploy.txt").string() + ": Is a directory (os error 21)");
    EXPECT_FALSE(service.emulator_running());
    EXPECT_EQ(read_all(deploy / "prog"), "hunk");                                 // the copy stays
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deploy), {}), 2); // and no temporary
    std::filesystem::remove(deploy / "deploy.txt");

    // The marker holds one command line, so a line break inside the command would turn it into
    // two.
    EXPECT_EQ(service.start(plan("a\nb")).error(), "the deploy command must be one non-empty line");
    auto missing = plan();
    std::get<RunPlan::EmulatorDeploy>(missing.value).deploy_dir = (dir / "nope").string();
    EXPECT_EQ(service.start(missing).error(),
              "the deploy directory does not exist: " + (dir / "nope").string() + " — fix it in Settings ▸ Machine");
    auto no_name = plan();
    // A path of "/" has no last part, so there would be no name to give the copy in the deploy
    // folder.
    std::get<RunPlan::EmulatorDeploy>(no_name.value).artifact = "/";
    EXPECT_EQ(service.start(no_name).error(), "artifact has no file name: /");
    EXPECT_FALSE(service.emulator_running());
}

// The emulator is looked up before any file is written, so a plan that cannot start leaves the
// deploy folder empty, whether the program is given as a path or as a bare name.
TEST_F(EmulatorDeployFixture, MissingEmulatorWritesNothing) {
    for (const std::string missing : {"/nonexistent/fs-uae", "no-such-emulator-anywhere"}) {
        auto absent = plan();
        std::get<RunPlan::EmulatorDeploy>(absent.value).process.program = missing;
        EXPECT_EQ(service.start(absent).error(),
                  "failed to start " + missing + ": No such file or directory (os error 2)");
    }
    EXPECT_TRUE(std::filesystem::is_empty(deploy));
    EXPECT_FALSE(service.emulator_running());
}

TEST(ProgramRunning, OnlyExactNamesOfThisUser) {
    EXPECT_FALSE(program_running("tamlore-nothing"));
    // Relies on the test binary being called "run_tests"; under another name this check fails.
    EXPECT_TRUE(program_running("run_tests")); // this very process
}

} // namespace
} // namespace run
