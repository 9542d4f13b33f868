/*
 * Tests the control of real machines at two levels. The C64uRemote tests send requests to a local
 * UltimatePeer, whose log shows which requests were made and in what order. The Machine tests
 * drive the state behind the menu: update starts an action in the background or explains why not,
 * and poll later hands over its report as a notice. Most of them replace the network by a runner
 * that waits on a channel, so the test decides when an action ends. One runs a shell script in
 * place of etherload to see its arguments.
 */
#include "app/no_threads.hpp"
#include "support.hpp"
#include "ultimate_peer.hpp"

#include <studio/build/c64u_remote.hpp>
#include <studio/build/notice_chords.hpp>
#include <studio/build/machine.hpp>

#include <core/process.hpp>

#include <test_support/refused_port.hpp>

#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace studio::build {
namespace {

using c64u_remote::Action;
using testing::make_context;
using testing::read_file;
using testing::settings_from;
using testing::setup_from;
using testing::TempFolder;
using testing::UltimatePeer;

// Gives the peer's log as one string per request, in order, so that a test can compare a whole
// exchange or search it.
std::vector<std::string> log_lines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    std::istringstream text(read_file(log));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST(C64uRemote, ThePowerOnPatternFlipsEveryOtherPage) {
    // The same offset gives different bytes in different pages: offset 02 is FF in page 0 but 00
    // in page 1, where offset 0A is FF.
    EXPECT_EQ(c64u_remote::power_on_byte(0x0002), 0xFF);
    EXPECT_EQ(c64u_remote::power_on_byte(0x0008), 0xFF);
    EXPECT_EQ(c64u_remote::power_on_byte(0x010A), 0xFF);
    EXPECT_EQ(c64u_remote::power_on_byte(0x0102), 0x00);
    // Both ends of a range are included: CFFF - 0002 + 1 is CFFE bytes, and E000 to FFFF is 2000.
    // The gap from D000 to DFFF is where a C64 has its I/O registers.
    const auto made = c64u_remote::fills({{0x0002, 0xCFFF}, {0xE000, 0xFFFF}});
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].start, 0x0002);
    EXPECT_EQ(made[0].bytes.size(), 0xCFFEu);
    EXPECT_EQ(made[1].bytes.size(), 0x2000u);
}

TEST(C64uRemote, CleanStartRepairsAByteThatReadsWrongOnce) {
    TempFolder folder;
    // The peer's faults go by position, as the tests here use them: an address that reads wrong
    // once, then one that stays wrong, with "-" for none.
    const UltimatePeer peer(folder / "log", {"1234"});
    const auto outcome = c64u_remote::run(peer.host(), std::nullopt, Action::CleanStart);
    const auto report = c64u_remote::report(Action::CleanStart, peer.host(), outcome);
    EXPECT_EQ(report, (c64u_remote::Report{"C64 Ultimate clean start (" + peer.host() +
                                               "): power-on RAM written and verified, then reset",
                                           Tone::Good, 0}));
    // Pausing comes first, so that no running program changes memory during the fill, and the
    // reset comes before the resume, so the old program does not run on. The first read covers
    // 40958 bytes, 0002 to 9FFF; address 1234 lies in it, so that range is filled and read once
    // more. The second read covers C000 to CFFF. The ranges from A000 to BFFF and from E000 up,
    // where a C64 maps its ROMs, are written but not read back.
    EXPECT_EQ(
        log_lines(folder / "log"),
        (std::vector<std::string>{
            "PUT /v1/machine:pause", "POST /v1/machine:writemem?address=0002", "POST /v1/machine:writemem?address=E000",
            "GET /v1/machine:readmem?address=0002&length=40958", "POST /v1/machine:writemem?address=0002",
            "GET /v1/machine:readmem?address=0002&length=40958", "GET /v1/machine:readmem?address=C000&length=4096",
            "PUT /v1/machine:reset", "PUT /v1/machine:resume"}));
}

TEST(C64uRemote, CleanStartLeavesTheMachinePausedOnAByteThatStaysWrong) {
    TempFolder folder;
    // Address C123 lies in the second block that is read back, so the first block passes before
    // the fault shows.
    const UltimatePeer peer(folder / "log", {"-", "C123"});
    const auto report = c64u_remote::report(Action::CleanStart, peer.host(),
                                            c64u_remote::run(peer.host(), std::nullopt, Action::CleanStart));
    EXPECT_EQ(report.text,
              "C64 Ultimate (" + peer.host() +
                  ") refused Clean Start: $C123 read back 5A, not 00, after a second fill — not reset; the "
                  "machine is paused — Reset or Clean Start again");
    EXPECT_EQ(report.tone, Tone::Failure);
    // 1 tells the menu that the machine is still paused; the good reports in this test file that
    // end a pause carry 0.
    EXPECT_EQ(report.paused, 1);
    // Memory that could not be put right must not be followed by a reset, so no request in the log
    // may mention one.
    for (const auto& line : log_lines(folder / "log"))
        EXPECT_EQ(line.find("reset"), std::string::npos) << line;
}

TEST(C64uRemote, PowerOffWithTheConnectionClosedIsDone) {
    TempFolder folder;
    // The third entry makes the peer close the connection instead of answering. A machine that
    // loses power cannot finish its reply, so for PowerOff this counts as success.
    const UltimatePeer peer(folder / "log", {"-", "-", "close"});
    const auto report = c64u_remote::report(Action::PowerOff, peer.host(),
                                            c64u_remote::run(peer.host(), std::nullopt, Action::PowerOff));
    EXPECT_EQ(report, (c64u_remote::Report{"C64 Ultimate powered off (" + peer.host() +
                                               ") — switching it on again takes the rocker",
                                           Tone::Good, 0}));
}

TEST(C64uRemote, AMachineThatDoesNotAnswerIsRefused) {
    const test_support::RefusedPort refused;
    const auto report = c64u_remote::report(Action::Reboot, refused.address(),
                                            c64u_remote::run(refused.address(), std::nullopt, Action::Reboot));
    EXPECT_EQ(report.tone, Tone::Failure);
    // Nothing answered, so the report carries neither 0 nor 1, the values that the Machine tests
    // see as running and paused.
    EXPECT_EQ(report.paused, 2);
    // Only the start is compared, since the rest of the sentence gives the reason for the failed
    // connection.
    EXPECT_TRUE(report.text.starts_with("C64 Ultimate (" + refused.address() + ") refused Reboot: ")) << report.text;
}

// Makes an active target whose context is built only when asked for. The function holds copies of
// the path and the target, so it may outlive this call, but the folder itself must still exist.
// The setup names a c64u machine even when another run target is passed.
machine::Active ultimate_target(const TempFolder& folder, std::string run_target = "c64-ultimate") {
    auto target = testing::acme_target();
    target.run_target = run_target;
    const auto root = folder.path();
    return machine::Active{run_target, [root, target] {
                               return std::expected<BuildContext, Notice>(make_context(
                                   root, target, setup_from(R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u",
                                                  "address": "192.168.1.64"}], "defaults": {"c64u": "u"}})")));
                           }};
}

// Runners that report whatever the test sends, one report per action.
machine::Runners fixed_runner(std::shared_ptr<core::Receiver<machine::Report>> reports) {
    machine::Runners runners;
    // recv blocks until the test sends a report, so a started action stays busy for as long as the
    // test wants. The shared pointer lets copies of the runner read from the same channel.
    runners.ultimate = [reports](const std::string&, const std::optional<std::string>&, Action) {
        return reports->recv().value();
    };
    return runners;
}

// Waits until the running action has ended and leaves its notice behind. There is no time limit:
// call it only after an action has started and its report is sure to come, or the test hangs.
void settle(machine::State& state, std::optional<Notice>& notice) {
    while (!(notice = machine::poll(state)))
        std::this_thread::yield();
}

TEST(Machine, OneActionAtATimeAndThePausedFlagFollowsTheReports) {
    TempFolder folder;
    auto [send, receive] = core::channel<machine::Report>();
    const auto runners = fixed_runner(std::make_shared<core::Receiver<machine::Report>>(std::move(receive)));
    machine::State state;
    const auto active = ultimate_target(folder);

    // The runner is now waiting on the channel, so the state is certain to be busy when the Reset
    // arrives below; no timing is involved.
    auto started = machine::update(state, active, {machine::Message::Kind::PauseToggle, 0}, runners);
    EXPECT_TRUE(started.started);
    EXPECT_EQ(started.notice, (Notice{"pausing C64 Ultimate…", Tone::Attention}));
    const auto refused = machine::update(state, active, {machine::Message::Kind::Reset, 0}, runners);
    EXPECT_EQ(refused.notice, (Notice{"C64 Ultimate is still busy — pausing C64 Ultimate…", Tone::Attention}));
    EXPECT_FALSE(refused.started);

    // The last value, 1, is what sets the paused flag. The flag does not change when the action
    // starts.
    send.send({"C64 Ultimate paused (192.168.1.64)", Tone::Good, 1});
    std::optional<Notice> notice;
    settle(state, notice);
    EXPECT_EQ(notice, (Notice{"C64 Ultimate paused (192.168.1.64)", Tone::Good}));
    EXPECT_TRUE(state.paused);
    EXPECT_EQ(machine::menu(state, "c64-ultimate")[3].label, "Resume");

    // The same message now means resume, since its direction comes from the paused flag.
    const auto resumed = machine::update(state, active, {machine::Message::Kind::PauseToggle, 0}, runners);
    EXPECT_EQ(resumed.notice, (Notice{"resuming C64 Ultimate…", Tone::Attention}));
    // The report speaks of a reset although a resume was started. The flag must still clear, which
    // shows that it follows the 0 in the report and not the action.
    send.send({"C64 Ultimate reset (192.168.1.64)", Tone::Good, 0});
    settle(state, notice);
    EXPECT_FALSE(state.paused);
    EXPECT_EQ(machine::menu(state, "c64-ultimate")[3].label, "Pause");
}

TEST(Machine, AWorkerThatEndsWithoutAReportIsNamed) {
    TempFolder folder;
    machine::Runners runners;
    // An exception that left a thread would end the whole program. Here it must turn into a notice
    // that the request had no result.
    runners.ultimate = [](const std::string&, const std::optional<std::string>&, Action) -> machine::Report {
        throw std::runtime_error("gone");
    };
    machine::State state;
    EXPECT_TRUE(
        machine::update(state, ultimate_target(folder), {machine::Message::Kind::Ultimate, 1}, runners).started);
    std::optional<Notice> notice;
    settle(state, notice);
    EXPECT_EQ(notice, (Notice{"C64 Ultimate: the request ended without a result", Tone::Failure}));
    // The slot must be free again, or later actions would be told that the machine is still busy.
    EXPECT_FALSE(state.running());
}

TEST(Machine, AnActionWhoseThreadCannotStartFailsAndHoldsNoSlot) {
    TempFolder folder;
    auto [send, receive] = core::channel<machine::Report>();
    const auto runners = fixed_runner(std::make_shared<core::Receiver<machine::Report>>(std::move(receive)));
    machine::State state;
    const auto active = ultimate_target(folder);
    machine::Effect refused;
    {
        // Threads cannot start while this object lives. The inner braces end it before the second
        // update, which has to start one.
        app::testing::NoThreads none;
        refused = machine::update(state, active, {machine::Message::Kind::Reset, 0}, runners);
    }
    EXPECT_FALSE(refused.started);
    // The reason comes from strerror, so the expected text follows the wording of the platform.
    EXPECT_EQ(refused.notice,
              (Notice{"could not start a background task: " + std::string(std::strerror(EAGAIN)), Tone::Failure}));
    EXPECT_FALSE(state.running());

    // The same action starts now, which it could not do if the failed attempt had kept the slot.
    EXPECT_TRUE(machine::update(state, active, {machine::Message::Kind::Reset, 0}, runners).started);
    send.send({"C64 Ultimate reset (192.168.1.64)", Tone::Good, 0});
    std::optional<Notice> notice;
    settle(state, notice);
    EXPECT_EQ(notice, (Notice{"C64 Ultimate reset (192.168.1.64)", Tone::Good}));
}

TEST(Machine, PowerOffAsksFirstAndTargetsOtherThanTheUltimateAreTold) {
    TempFolder folder;
    machine::State state;
    auto [send, receive] = core::channel<machine::Report>();
    const auto runners = fixed_runner(std::make_shared<core::Receiver<machine::Report>>(std::move(receive)));
    // Message 5 is Power Off. It returns a question instead of starting, so nothing is sent on the
    // channel and nothing has to be waited for.
    const auto asked = machine::update(state, ultimate_target(folder), {machine::Message::Kind::Ultimate, 5}, runners);
    ASSERT_TRUE(asked.confirm);
    EXPECT_EQ(asked.confirm->title, "Power off C64 Ultimate (192.168.1.64)?");
    EXPECT_EQ(asked.confirm->button, "Power Off");
    EXPECT_FALSE(state.running());

    const auto vice =
        machine::update(state, ultimate_target(folder, "vice-x64sc"), {machine::Message::Kind::Reset, 0}, runners);
    EXPECT_EQ(vice.notice, (Notice{"Machine ▸ Reset needs a C64 Ultimate or MEGA65 hardware target — switch to one "
                                   "with Switch Target (" +
                                       studio_chord("⇧⌘T") + ")",
                                   Tone::Attention}));
    // There is no project, and the function that would build a context is null, so the notice has
    // to be made without calling it.
    const auto no_project =
        machine::update(state, machine::Active{std::nullopt, nullptr}, {machine::Message::Kind::Ultimate, 1}, runners);
    EXPECT_EQ(no_project.notice,
              (Notice{"Machine ▸ Reboot needs a project with a C64 Ultimate target (" + studio_chord("⇧⌘O") + ")",
                      Tone::Attention}));
    // The refusal works the other way round too: a reset meant for the MEGA65 does not start on a
    // C64 Ultimate target.
    const auto mega =
        machine::update(state, ultimate_target(folder), {machine::Message::Kind::Mega65Reset, 0}, runners);
    EXPECT_EQ(mega.notice, (Notice{"Machine ▸ Reset → C64 Mode needs a MEGA65 hardware target — switch to one with "
                                   "Switch Target (" +
                                       studio_chord("⇧⌘T") + ")",
                                   Tone::Attention}));
}

TEST(Machine, AMega65ResetsThroughAStandInEtherload) {
    TempFolder folder;
    // The script writes its arguments one per line to a file beside itself, then prints a line
    // such as the tool logs after a reset.
    const auto tool = folder.write("bin/etherload",
                                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv\"\n"
                                   "echo '10:00:02 INFO Reset to MEGA65 mode'\n",
                                   true);
    auto target = testing::acme_target();
    target.run_target = "mega65-etherload";
    const auto root = folder.path();
    const auto setup = setup_from(R"({"tools": {"mega65-etherload": {"program": ")" + tool.string() +
                                  R"("}}, "machines": [{"id": "m", "name": "Mega", "kind": "mega65",
                                  "address": "10.0.0.7"}], "defaults": {"mega65": "m"}})");
    const machine::Active active{"mega65-etherload", [root, target, setup] {
                                     return std::expected<BuildContext, Notice>(make_context(root, target, setup));
                                 }};
    machine::State state;
    // No runners are passed, so the script is really started. The r chord means Reset, which on
    // this target is the reset into MEGA65 mode.
    const auto started = machine::update(state, active, *machine::chord("r"));
    ASSERT_TRUE(started.started) << (started.notice ? started.notice->text : "");
    EXPECT_EQ(started.notice, (Notice{"resetting MEGA65 into MEGA65 mode…", Tone::Attention}));
    std::optional<Notice> notice;
    settle(state, notice);
    EXPECT_EQ(notice, (Notice{"MEGA65 reset into MEGA65 mode — still listening", Tone::Good}));
    // The address comes from the machine that the setup names as the default, and -5 is the
    // argument that goes with MEGA65 mode. The script writes this file before it prints, so it is
    // there once the report has come.
    EXPECT_EQ(read_file(folder / "bin/etherload.argv"), "-i\n10.0.0.7\n-5\n");
}

// Chords ignore case and take exactly one letter or digit, so x, which has no action, and rr both
// give nothing. The menu is checked by position, so adding or moving a row means changing the
// indexes here and in the pause test.
TEST(Machine, ChordsAndMenu) {
    EXPECT_EQ(machine::chord("R"), (machine::Message{machine::Message::Kind::Reset, 0}));
    EXPECT_EQ(machine::chord("p"), (machine::Message{machine::Message::Kind::PauseToggle, 0}));
    EXPECT_EQ(machine::chord("4"), (machine::Message{machine::Message::Kind::Mega65Reset, 0}));
    EXPECT_EQ(machine::chord("o"), (machine::Message{machine::Message::Kind::Ultimate, 5}));
    EXPECT_EQ(machine::chord("x"), std::nullopt);
    EXPECT_EQ(machine::chord("rr"), std::nullopt);
    const auto items = machine::menu(machine::State{}, "mega65-etherload");
    ASSERT_EQ(items.size(), 10u);
    // On a MEGA65 the reset chord is the MEGA65-mode reset's, and only that row shows it.
    EXPECT_EQ(items[0].chord, "");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[8].label, "Reset → MEGA65 Mode");
    EXPECT_EQ(items[8].chord, "Ctrl+Alt+R");
    EXPECT_TRUE(items[8].enabled);
    // On other targets the chord moves back to row 0, so the two reset rows do not show it at the
    // same time.
    for (const char* target : {"c64-ultimate", "vice-x64sc"}) {
        const auto others = machine::menu(machine::State{}, target);
        EXPECT_EQ(others[0].chord, "Ctrl+Alt+R") << target;
        EXPECT_EQ(others[8].chord, "") << target;
    }
    EXPECT_TRUE(items[9].enabled);
    // This row carries no message, so choosing it cannot start an action.
    EXPECT_FALSE(items[5].message);
}

} // namespace
} // namespace studio::build
