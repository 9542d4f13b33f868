/*
 * Checks how a MEGA65 reset is carried out and told to the user. The invocation turns settings
 * into a program and its arguments, the run captures what the tool prints, the verdict sorts that
 * capture into a kind with an optional detail, and the report turns the verdict into a success or
 * an error sentence. Most checks feed made-up captures to the pure functions; one goes through a
 * shell script that plays the tool.
 */
#include "run/network/mega65_remote.hpp"
#include "support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace run::mega65_remote {
namespace {

using namespace std::chrono_literals;
using Kind = ResetVerdict::Kind;

// The second status field stays empty, which stands for a tool that exited by itself and was not
// ended by a signal.
Captured output(std::string out, std::string err, int code) {
    return Captured{std::move(out), std::move(err), {code, std::nullopt}};
}

TEST(Mega65Reset, Verdicts) {
    struct Case {
        const char* name;
        Mode mode;
        Captured captured;
        ResetVerdict verdict;
    };
    // The rows fix which evidence wins. A "not found" line beats both exit code 0 and a reset
    // line, and "No response" beats a failing exit code. After that a non-zero code means Failed.
    // With code 0, an ERRO or CRIT line prevents confirmation even if the reset line follows it,
    // and the reset line must name the mode that was asked for. In the "failed" row the detail
    // comes from standard error, "b" and "c" joined, while "a" from standard output is left out.
    const std::vector<Case> cases = {
        {"not found wins", Mode::C64, output("Unable to find a mega65\nReset to C64 mode\n", "", 0), {Kind::Missing}},
        {"discover", Mode::Mega65, output("", "Unable to discover MEGA65 on eth0\n", 1), {Kind::Missing}},
        {"silent despite failure", Mode::C64, output("No response from MEGA65\n", "", 1), {Kind::Silent}},
        {"failed", Mode::C64, output("a\n", "10:00:00 WARN b\nc\n", 2), {Kind::Failed, "b · c"}},
        {"error line wins",
         Mode::Mega65,
         output("10:00:01 ERRO checksum mismatch\n10:00:02 INFO Reset to MEGA65 mode\n", "", 0),
         {Kind::Unconfirmed, "checksum mismatch"}},
        {"crit", Mode::C64, output("t CRIT  boom \n", "", 0), {Kind::Unconfirmed, "boom"}},
        {"confirmed",
         Mode::Mega65,
         output("10:00:01 INFO sending\n10:00:02 INFO Reset to MEGA65 mode\n", "", 0),
         {Kind::Confirmed}},
        {"other mode",
         Mode::C64,
         output("10:00:02 INFO Reset to MEGA65 mode\n", "", 0),
         {Kind::Unconfirmed, "Reset to MEGA65 mode"}},
        {"level not capitals",
         Mode::C64,
         output("10:00:02 Info hello\n", "", 0),
         {Kind::Unconfirmed, "10:00:02 Info hello"}},
        {"nothing said",
         Mode::C64,
         output("", "", 0),
         {Kind::Unconfirmed, "etherload failed (exit 0), with no message"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.mode, "etherload", c.captured), c.verdict);
    }
    // When the tool could not be run there is no capture to judge, and the error text becomes the
    // detail of a Failed verdict unchanged.
    EXPECT_EQ(verdict(Mode::C64, "etherload", std::unexpected(std::string("MEGA65: failed to start etherload"))),
              (ResetVerdict{Kind::Failed, "MEGA65: failed to start etherload"}));
}

TEST(Mega65Reset, Reports) {
    // Confirmed is the kind that gives a value; the other four give an error. The C64 sentence
    // also tells the way back, which the MEGA65 one does not need.
    EXPECT_EQ(report(Mode::Mega65, {Kind::Confirmed}), DeployResult("MEGA65 reset into MEGA65 mode — still listening"));
    EXPECT_EQ(report(Mode::C64, {Kind::Confirmed}),
              DeployResult("MEGA65 reset into C64 mode — still listening; Reset → MEGA65 Mode brings it back"));
    EXPECT_EQ(report(Mode::C64, {Kind::Missing}).error(),
              "no MEGA65 found: DIP switch 2 ON · SHIFT+£ (LED blinks green/yellow) · firewall: UDP 4510");
    EXPECT_EQ(report(Mode::C64, {Kind::Silent}).error(),
              "MEGA65 did not answer: armed (SHIFT+£, LED blinks green/yellow)? ETHLOAD.M65 on its SD card?");
    EXPECT_EQ(report(Mode::Mega65, {Kind::Unconfirmed, "x"}).error(),
              "Reset → MEGA65 Mode unconfirmed — etherload said: x");
    EXPECT_EQ(report(Mode::C64, {Kind::Failed, "y"}).error(), "Reset → C64 Mode failed: y");
    EXPECT_EQ(in_flight(Mode::C64), "resetting MEGA65 into C64 mode…");
    EXPECT_EQ(in_flight(Mode::Mega65), "resetting MEGA65 into MEGA65 mode…");
}

TEST(Mega65Reset, InvocationAndAStandInTool) {
    testing::TableContext context;
    EXPECT_EQ(invocation(context, Mode::C64).error().message(),
              "no etherload configured — set it in Settings ▸ Machine, e.g. /usr/local/bin/etherload");
    testing::TempDir dir;
    // The script writes its arguments to a file, one per line, and then prints the line that
    // confirms a C64 reset. That lets the test check both what was passed and how the answer was
    // judged.
    const auto tool = dir.write("etherload", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{}'\n"
                                                         "echo '10:00:02 INFO Reset to C64 mode'\n",
                                                         (dir / "argv").string()));
    ::chmod(tool.c_str(), 0755);
    context.tools[{"mega65-etherload", "program"}] = tool.string();
    auto without = invocation(context, Mode::C64);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->second, (std::vector<std::string>{"-4"}));
    // The blanks around the address must be gone from the arguments. The address pair goes in
    // front of the mode switch, and without an address the pair is left out altogether.
    context.machine_settings[{"mega65-etherload", "address"}] = std::string(" 10.0.0.7 ");
    auto with = invocation(context, Mode::Mega65);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->second, (std::vector<std::string>{"-i", "10.0.0.7", "-5"}));

    // The tool's exit ends the run: a run that waited out its own minute would not be confirmed.
    EXPECT_EQ(run(without->first, without->second, Mode::C64), (ResetVerdict{Kind::Confirmed}));
    EXPECT_EQ(testing::read_all(dir / "argv"), "-4\n");
}

// The time and level are cut off when the second word is a level in capitals and text follows it.
// "Info" is not in capitals, a bare "ERRO" has no text after it, and two spaces before the level
// break the pattern, so those three lines come back whole.
TEST(Mega65Reset, Words) {
    EXPECT_EQ(words("10:00:01 ERRO checksum mismatch "), "checksum mismatch");
    EXPECT_EQ(words("10:00:01 Info kept"), "10:00:01 Info kept");
    EXPECT_EQ(words("10:00:01 ERRO"), "10:00:01 ERRO");
    EXPECT_EQ(words("10:00:01  ERRO x"), "10:00:01  ERRO x");
}

} // namespace
} // namespace run::mega65_remote
