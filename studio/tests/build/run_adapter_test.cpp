/*
 * Checks how a run adapter is looked up by id, how it turns a build context and an artifact into a
 * plan, and how such a plan is carried out. The first tests stop at the plan and look inside its
 * nested variants. The last one goes the whole way: plan_run makes the plan, a RunService starts
 * it, and a real FS-UAE runs on the display that VirtualDisplay provides until the service stops
 * it. That test needs Xvfb and fs-uae installed, and it sets the environment before the emulator
 * starts.
 */
#include "support.hpp"

#include <studio/build/run_adapter.hpp>

#include <run/service/run_service.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace studio::build {
namespace {

using testing::make_context;
using testing::read_file;
using testing::ScopedEnv;
using testing::settings_from;
using testing::setup_from;
using testing::TempFolder;

TEST(RunAdapters, AreFoundByTheirExactIdAndListTheirSettings) {
    std::vector<std::string_view> ids;
    for (const auto* adapter : run_adapters())
        ids.push_back(adapter->id());
    // Whole lists are compared, so order counts too: a new adapter must be entered here at the
    // place where run_adapters() lists it.
    EXPECT_EQ(ids, (std::vector<std::string_view>{"vice-x64sc", "xemu-xmega65", "amiberry", "fs-uae", "winuae",
                                                  "apollo", "c64-ultimate", "mega65-etherload"}));
    // Other case, a trailing blank and a bare prefix all miss, so the lookup neither folds case,
    // trims nor completes an id.
    for (const auto* missing : {"VICE-X64SC", "vice-x64sc ", "vice"})
        EXPECT_EQ(run_adapter(missing), nullptr) << missing;
    std::vector<std::string_view> keys;
    for (const auto& field : run_adapter("fs-uae")->settings_schema())
        keys.push_back(field.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"program", "config", "deploy_dir", "launcher"}));
    // Taken by position, so a field inserted ahead of it in the schema breaks the two checks
    // below.
    const auto& machine = run_adapter("mega65-etherload")->settings_schema()[1];
    EXPECT_EQ(machine.label, "MEGA65 machine");
    EXPECT_TRUE(machine.per_target);
}

TEST(RunAdapters, PlanThroughTheRunLibraryWithTheBuildContext) {
    TempFolder folder;
    const auto x64sc = folder.write("bin/x64sc", "#!/bin/sh\n", true);
    auto target = testing::acme_target();
    target.run_target = "vice-x64sc";
    target.run_arguments = "-warp";
    // The path goes into the JSON unescaped, which works as long as the temporary folder's path
    // holds no quote or backslash.
    const auto context = make_context(
        folder.path(), target, setup_from(R"({"tools": {"vice-x64sc": {"program": ")" + x64sc.string() + "\"}}}"));
    const Artifact artifact{folder / "build/main.prg", "c64-prg"};
    const auto plan = run_adapter("vice-x64sc")->plan(context, artifact);
    ASSERT_TRUE(plan) << plan.error();
    // std::get throws when the plan holds another alternative, so this line also checks that the
    // adapter planned a process and not a deploy.
    const auto& process = std::get<::run::RunPlan::Process>(plan->value).process;
    EXPECT_EQ(process.program, x64sc.string());

    const auto setup = setup_from(R"({"machines": [
        {"id": "u1", "name": "Desk", "kind": "c64u", "address": "192.168.1.64"}]})");
    target.run_target = "c64-ultimate";
    // The setup calls the machine "Desk", and " desk " still finds it: machine names match without
    // regard to case or outer blanks, unlike adapter ids.
    target.settings = settings_from(R"({"c64-ultimate": {"machine": " desk "}})");
    const auto deploy = run_adapter("c64-ultimate")->plan(make_context(folder.path(), target, setup), artifact);
    ASSERT_TRUE(deploy) << deploy.error();
    const auto& device =
        std::get<::run::DeployDevice::UltimatePrg>(std::get<::run::RunPlan::Deploy>(deploy->value).device.value);
    EXPECT_EQ(device.host, "192.168.1.64");

    target.settings = settings_from(R"({"c64-ultimate": {"machine": "Attic"}})");
    EXPECT_EQ(run_adapter("c64-ultimate")->plan(make_context(folder.path(), target, setup), artifact).error(),
              "C64 Ultimate machine “Attic” was not found; machines on the Machine page: Desk");
}

TEST(RunAdapters, PlanRunNamesAnUnknownRunTarget) {
    TempFolder folder;
    auto target = testing::acme_target();
    target.run_target = "vice";
    EXPECT_EQ(plan_run(make_context(folder.path(), target), {folder / "a.prg", "c64-prg"}).error(),
              "no run adapter registered for \"vice\"");
}

// A private X server for the emulator; it names its display on the pipe it was given.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // descriptor 1, which is the pipe read below.
        core::process::Command command{.program = "Xvfb",
                                       .args = {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"}};
        command.own_process_group = true;
        auto started = core::process::Child::start(
            command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Null});
        EXPECT_TRUE(started) << started.error().message;
        if (!started)
            return;
        server_.emplace(std::move(*started));
        pollfd watched{server_->stdout_pipe().get(), POLLIN, 0};
        std::string text;
        char buffer[64];
        // The number may arrive in pieces, so reading goes on until a line break. Each wait has
        // its own limit of 20 seconds, and end of file or a read error ends the loop early.
        while (text.find('\n') == std::string::npos && ::poll(&watched, 1, 20'000) > 0) {
            const auto got = ::read(watched.fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        EXPECT_NE(text.find('\n'), std::string::npos) << "Xvfb named no display";
        // For example, "99\n" on the pipe becomes ":99", the form DISPLAY expects.
        display_ = ":" + text.substr(0, text.find('\n'));
    }
    const std::string& display() const { return display_; }

  private:
    std::optional<core::process::Child> server_;
    // Stays empty when the server could not be started, which is what the test below asserts
    // against.
    std::string display_;
};

TEST(RunAdapters, AnAmigaProgramLandsInTheDeployFolderAndFsUaeStartsUntilStopped) {
    TempFolder folder;
    // Declared before the environment guards, so it is destroyed after them: DISPLAY is restored
    // before the server object goes away.
    const VirtualDisplay display;
    ASSERT_FALSE(display.display().empty());
    const ScopedEnv x_display("DISPLAY", display.display().c_str());
    const ScopedEnv home("HOME", (folder / "home").c_str());
    // SDL's dummy driver discards sound, so the test needs no audio device.
    const ScopedEnv sound("SDL_AUDIODRIVER", "dummy");
    std::filesystem::create_directories(folder / "home");
    // A name of its own, so that another FS-UAE of this user does not count as already running.
    const auto program = folder / "bin/fs-uae-studio";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_symlink(core::process::find_program("fs-uae").value(), program);
    const auto config = folder.write("a500.fs-uae", "[fs-uae]\namiga_model = A500\n");
    std::filesystem::create_directories(folder / "deploy");
    folder.write("build/demo", "hunk bytes");

    auto target = testing::acme_target("demo.s");
    target.machine = "amiga";
    target.toolchain = "vasm";
    target.run_target = "fs-uae";
    const auto setup = setup_from(R"({"tools": {"fs-uae": {"program": ")" + program.string() + R"(", "config": ")" +
                                  config.string() + R"(", "deploy_dir": ")" + (folder / "deploy").string() + "\"}}}");
    ::run::RunService service([](const auto&, const auto&, const auto&) -> ::run::DeployResult { return ""; });
    const auto plan = plan_run(make_context(folder.path(), target, setup), {folder / "build/demo", "amiga-exe"});
    ASSERT_TRUE(plan) << plan.error();
    const auto started = service.start(*plan);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(*started, std::nullopt);
    // Checked straight after start, without waiting: the artifact must be in the deploy folder,
    // under its own file name, by the time start returns.
    EXPECT_EQ(read_file(folder / "deploy/demo"), "hunk bytes");
    EXPECT_FALSE(read_file(folder / "deploy/deploy.txt").empty());
    ASSERT_TRUE(service.emulator_running());
    const auto pid = service.emulator_pid().value();
    // A group id equal to the pid means the emulator leads its own process group, apart from the
    // test's.
    EXPECT_EQ(::getpgid(pid), pid);
    // Nothing waits after this call, so stop has to return only once the process is gone.
    service.stop();
    EXPECT_FALSE(service.emulator_running());
    EXPECT_FALSE(::run::program_running("fs-uae-studio"));
}

} // namespace
} // namespace studio::build
