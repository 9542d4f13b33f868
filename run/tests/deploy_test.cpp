#include "run/network/deploy.hpp"
#include "run/network/network_plans.hpp"
#include "support.hpp"

#include "apollo_peer.hpp"
#include "peer.hpp"

#include <transfer/apollo/apollo.hpp>
#include <transfer/ultimate/device.hpp>

#include <test_support/refused_port.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace run {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TempDir;

// Takes a plan the whole way through the service: start it, poll until no deploy is pending, then
// collect the outcome. A plan that is turned down at the start is marked "refused: ", so it cannot
// be mistaken for a deploy that failed.
DeployResult run_through_service(const RunPlan& plan) {
    RunService service(deploy);
    auto started = service.start(plan);
    if (!started)
        return std::unexpected("refused: " + started.error());
    // The condition calls poll itself on each try, because the service is driven from this thread;
    // 30 seconds bounds a deploy that hangs.
    EXPECT_TRUE(eventually(
        [&] {
            service.poll();
            return !service.deploy_pending();
        },
        30s));
    return service.take_outcome().value_or(std::unexpected(std::string("no outcome")));
}

RunPlan deploy_plan(std::string artifact, std::string label, DeployDevice device) {
    return RunPlan{RunPlan::Deploy{std::move(artifact), std::move(label), std::move(device)}};
}

TEST(Deploy, UltimateKindsReachTheDeviceByteForByte) {
    // record is declared before the server that writes into it, so it is destroyed after the
    // server.
    transfer::testing::Scratch record;
    transfer::testing::Peer server("ultimate_peer.py", {"127.0.0.1", "0", record.path().string(), "pw"});
    const std::string host = server.address();
    TempDir dir;
    const std::string prg = std::string("\x01\x08", 2) + std::string(4000, '\xEA');
    const std::string image(174848, '\x11');

    struct Case {
        std::string file;
        std::string content;
        DeployDevice device;
        std::string outcome;
        std::vector<std::pair<std::string, std::string>> requests; // line, body
    };
    // A disk with the autostart flag causes two requests, the mount and then a small program to
    // run; without the flag, the mount is the only one. Each request line ends with the password
    // the device was given.
    const std::vector<Case> cases = {
        {"game.prg",
         prg,
         {DeployDevice::UltimatePrg{host, "pw"}},
         "running on C64 Ultimate (" + host + ")",
         {{"POST /v1/runners:run_prg pw", prg}}},
        {"cart.crt",
         "C64 CARTRIDGE",
         {DeployDevice::UltimateCrt{host, "pw"}},
         "CRT sent to C64 Ultimate (" + host + "); accepted by the API",
         {{"POST /v1/runners:run_crt pw", "C64 CARTRIDGE"}}},
        {"tune.sid",
         "PSID",
         {DeployDevice::UltimateSid{host, "pw"}},
         "SID sent to C64 Ultimate (" + host + "); accepted by the API",
         {{"POST /v1/runners:sidplay pw", "PSID"}}},
        {"disk.d64",
         image,
         {DeployDevice::UltimateDisk{host, "pw", true, ultimate::DiskKind::D64}},
         "mounted on C64 Ultimate (" + host + "); loading the first program from drive 8 can take a while",
         {{"POST /v1/drives/a:mount?type=d64 pw", image},
          {"POST /v1/runners:run_prg pw", std::string(transfer::ultimate::autostart_bytes())}}},
        {"disk.d81",
         "D81",
         {DeployDevice::UltimateDisk{host, "pw", false, ultimate::DiskKind::D81}},
         "mounted on drive A of C64 Ultimate (" + host + ")",
         {{"POST /v1/drives/a:mount?type=d81 pw", "D81"}}},
    };
    // The peer numbers its requests across all cases, so index must not restart for each case. The
    // five cases make six requests, 0000 to 0005, and the check after the loop reads 0006.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto artifact = dir.write(c.file, c.content).string();
        EXPECT_EQ(run_through_service(deploy_plan(artifact, "C64 Ultimate", c.device)), DeployResult(c.outcome));
        for (const auto& [line, body] : c.requests) {
            const auto base = record / fmt::format("{:04}", index++);
            EXPECT_EQ(transfer::testing::slurp(base.string() + ".line"), line + "\n");
            // Compared as a plain condition, so a mismatch does not print whole bodies of up to
            // 174848 bytes.
            EXPECT_TRUE(transfer::testing::slurp(base.string() + ".body") == body);
        }
    }

    // A stored but empty password sends no header; this device wants one.
    EXPECT_EQ(deploy(DeployDevice{DeployDevice::UltimatePrg{host, ""}}, prg, "C64 Ultimate"),
              DeployResult(std::unexpected(std::string(
                  "C64 Ultimate: the device rejected the network password — check it in Settings ▸ Machine"))));
    // The dash stands where the password would be, which shows that the request went out without
    // one.
    EXPECT_EQ(transfer::testing::slurp(record / fmt::format("{:04}.line", index)), "POST /v1/runners:run_prg -\n");
}

TEST(Deploy, ApolloSendsPayloadThenMarker) {
    transfer::testing::ApolloPeer peer;
    TempDir dir;
    const std::string program(40000, '\x3F');
    const auto artifact = dir.write("prog", program).string();
    const DeployDevice device{
        DeployDevice::ApolloUpload{peer.host(), "work:Deploy/prog", "work:Deploy/deploy.txt", "prog -v"}};
    // The drawer is made beforehand. The upload addresses the volume as "work:" and the files
    // arrive under Work, so the case of the volume's name does not matter.
    std::filesystem::create_directories(peer.root() / "Work" / "Deploy");
    EXPECT_EQ(run_through_service(deploy_plan(artifact, "Apollo", device)),
              DeployResult("40000 bytes on Apollo (" + peer.host() + ") at work:Deploy/prog — deployd notified"));
    EXPECT_EQ(transfer::testing::slurp(peer.root() / "Work" / "Deploy" / "prog"), program);
    EXPECT_EQ(transfer::testing::slurp(peer.root() / "Work" / "Deploy" / "deploy.txt"), "prog -v\n");
    const auto log = peer.log();
    // The program must arrive before the marker: the marker tells deployd to run it, and in the
    // other order deployd could start a file that is absent or half written.
    EXPECT_LT(log.find("23 work:Deploy/prog"), log.find("23 work:Deploy/deploy.txt"));
}

TEST(Deploy, ApolloRefusesAnUnknownVolumeBeforeSending) {
    transfer::testing::ApolloPeer peer;
    const DeployDevice device{DeployDevice::ApolloUpload{peer.host(), "Games:prog", "Games:deploy.txt", "prog"}};
    EXPECT_EQ(deploy(device, "bytes", "Apollo"),
              DeployResult(std::unexpected(std::string(
                  "Apollo: no volume named Games: on the machine — it has System, Work (a wrong volume would freeze "
                  "the server behind a system requester)"))));
    // The log holds one 25 and no 23, the number logged with each upload in the test above, so no
    // file was sent.
    EXPECT_EQ(peer.log(), "25\n");
}

// The two names differ in case alone, and Amiga file systems ignore case, so the marker would land
// on top of the program. The empty log shows that the refusal comes before the peer is contacted.
TEST(Deploy, ApolloRefusesAPayloadNamedLikeTheMarker) {
    transfer::testing::ApolloPeer peer;
    const DeployDevice device{DeployDevice::ApolloUpload{peer.host(), "Work:DEPLOY.TXT", "Work:deploy.txt", "x"}};
    auto result = deploy(device, "bytes", "Apollo");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Apollo: the program would overwrite the deploy marker")) << result.error();
    EXPECT_EQ(peer.log(), "");
}

// The payload is stored and then the marker fails. The message has to say so, because the user's
// program is on the machine although nothing will start it.
TEST(Deploy, ApolloMarkerFailureSaysThePayloadArrived) {
    transfer::testing::ApolloPeer peer;
    std::filesystem::create_directories(peer.root() / "Work" / "deploy.txt"); // a drawer in the marker's place
    const DeployDevice device{DeployDevice::ApolloUpload{peer.host(), "Work:prog", "Work:deploy.txt", "prog"}};
    EXPECT_EQ(deploy(device, "bytes", "Apollo"),
              DeployResult(std::unexpected(std::string(
                  "Apollo: executable arrived, but deployd was not notified: the Apollo refused Work:deploy.txt: it "
                  "already exists as a directory"))));
}

TEST(Deploy, ApolloUnreachable) {
    // The Apollo's server port, held without listening: the host alone reaches for it.
    const test_support::RefusedPort server(transfer::apollo::server_port);
    // The port number is fixed, so another process may already hold it; the test is then skipped,
    // as it could not tell a refusal from that process answering.
    if (!server.held())
        GTEST_SKIP() << server.why_not_held();
    const DeployDevice device{DeployDevice::ApolloUpload{"127.0.0.1", "Work:prog", "Work:deploy.txt", "prog"}};
    auto result = deploy(device, "bytes", "Apollo");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Apollo: cannot reach 127.0.0.1:30302: ")) << result.error();
}

// A stand-in for etherload: records its arguments and prints what the test gives it.
std::string stand_in(const TempDir& dir, std::string_view body) {
    // printf repeats its format for each argument, so argv gets one argument per line, and ">"
    // empties the file on each run. Each call rewrites the same script, so a returned path must be
    // used before the next call changes what it does.
    const auto path = dir.write(
        "etherload", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{}'\n{}\n", (dir / "argv").string(), body));
    ::chmod(path.c_str(), 0755);
    return path.string();
}

TEST(Deploy, EtherloadOutcomes) {
    TempDir dir;
    const auto ok = stand_in(dir, "exit 0");
    EXPECT_EQ(deploy(DeployDevice{DeployDevice::Etherload{ok, {"-i", "10.0.0.9", "-r", "/b/g.prg"}, 5s}}, "", "MEGA65"),
              DeployResult("sent to MEGA65"));
    EXPECT_EQ(testing::read_all(dir / "argv"), "-i\n10.0.0.9\n-r\n/b/g.prg\n");

    // The tool's own error output becomes the message after the label, so the user sees the actual
    // cause.
    const auto failing = stand_in(dir, "echo 'cannot open socket' >&2; exit 1");
    EXPECT_EQ(deploy(DeployDevice{DeployDevice::Etherload{failing, {"-r", "/b/g.prg"}, 5s}}, "", "MEGA65"),
              DeployResult(std::unexpected(std::string("MEGA65: cannot open socket"))));

    // exec lets sleep take over the shell's process, so ending that one process leaves no sleep
    // running behind it.
    const auto hanging = stand_in(dir, "exec sleep 30");
    auto result = deploy(DeployDevice{DeployDevice::Etherload{hanging, {"-r", "/b/g.prg"}, 500ms}}, "", "MEGA65");
    ASSERT_FALSE(result);
    // The limit is shown in whole seconds, so 500 ms reads as 0s.
    EXPECT_EQ(result.error(),
              "MEGA65: " + hanging + " did not finish within 0s — is the machine on, on the network, and armed?");
}

// The same clash is caught here while planning, before any contact with the machine, and the
// advice is to rename the file. Deploy.TXT matches the marker's name without regard to case.
TEST(ApolloPlan, ProgramNamedLikeTheMarkerIsRefused) {
    testing::TableContext context;
    context.machine_settings[{"apollo", "host"}] = std::string("apollo");
    context.machine_settings[{"apollo", "drawer"}] = std::string("Work:");
    const context::RunRequest request{"/b/Deploy.TXT", "amiga-exe", "apollo", "/b", "", std::nullopt};
    EXPECT_EQ(apollo::plan(context, request).error().message(),
              "the Apollo cannot take a program named Deploy.TXT: that is the deploy marker's name — rename the "
              "entry file");
}

} // namespace
} // namespace run
