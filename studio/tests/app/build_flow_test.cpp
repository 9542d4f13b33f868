// The main road with the real ACME: documents saved through the editor's bridge, then built, then run on a
// recording stand-in for VICE's x64sc (VICE is not packaged for Debian 12).

#include "app/app_fixture.hpp"
#include "build/support.hpp"
#include "build/ultimate_peer.hpp"
#include "project/child_process.hpp"

#include <studio/app/build_and_run/build_flow.hpp>

#include <test_support/refused_port.hpp>

namespace studio::app::testing {
namespace {

constexpr std::string_view main_source = "* = $0801\n"
                                         "!byte $0c,$08,$0a,$00,$9e,$32,$30,$36,$34,$00,$00,$00\n"
                                         "* = $0810\n"
                                         "    jsr setup\n"
                                         "    rts\n"
                                         "!source \"lib.asm\"\n";
// Holds the setup label that main.asm calls, so a build works only when both files are read. It
// ends in a newline, as main_source does, so text typed at the end starts a line of its own and
// the saved file is exactly the source plus the typed text.
constexpr std::string_view lib_source = "setup:\n    lda #0\n    sta $d020\n    rts\n";

class BuildFlow : public StudioFixture {
  protected:
    // The sources replace the template's before the studio starts, so it never reads the
    // template's own text. The wrapper around make_demo_project is needed because a failed ASSERT
    // leaves only the function it stands in; without it the set-up would go on with an empty
    // root_.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        project::testing::write_file(root_ / "main.asm", std::string(main_source));
        project::testing::write_file(root_ / "lib.asm", std::string(lib_source));
        start(root_.string());
        settle();
    }

    // Leaves the named file open, active and modified, with the typed text at its end. The read
    // finishes on later ticks, so settle has to come before typing, and the path check stops the
    // helper from typing into some other tab.
    void open_and_edit(const std::string& name, std::string_view typed) {
        app_->editor.open_file_in_new_tab((root_ / name).string());
        settle();
        ASSERT_EQ(app_->editor.active_document().path, (root_ / name).string());
        type_into_active(typed);
    }

    // True once a build has both started and ended. Idle counts as unsettled because a build still
    // waiting for its saves has that status. When a save fails the status stays Idle, so this
    // never turns true and such a test has to wait on pending_build instead.
    bool build_settled() {
        auto status = app_->build.status();
        return !app_->pending_build && status != build::BuildStatus::Running && status != build::BuildStatus::Idle;
    }

    // A program that writes its arguments, one per line, into the file named by its first line.
    std::filesystem::path recording_emulator() {
        const auto record = home_ / "x64sc-arguments.txt";
        // The script writes to a .part file and renames it when complete. The tests wait for the
        // record merely to exist, so writing it in place could let them read it half filled.
        return home_.write("bin/x64sc",
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                               ".part'\nmv '" + record.string() + ".part' '" + record.string() + "'\n",
                           true);
    }
};

TEST_F(BuildFlow, TwoModifiedDocumentsAreSavedThenBuiltLikeAcmeItself) {
    open_and_edit("main.asm", "; checked\n");
    open_and_edit("lib.asm", "    nop\n");
    ASSERT_TRUE(app_->editor.has_unsaved_changes());

    send(msg::Build{});
    // Nothing is built before the save-all has reported.
    EXPECT_TRUE(app_->pending_build);
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Idle);
    EXPECT_TRUE(app_->output_visible);
    EXPECT_EQ(app_->bottom_tab, BottomTab::Build);

    ASSERT_TRUE(tick_until([&] { return build_settled(); }));
    ASSERT_EQ(app_->build.status(), build::BuildStatus::Succeeded) << app_->build.output();
    EXPECT_EQ(read_file(root_ / "main.asm"), std::string(main_source) + "; checked\n");
    EXPECT_EQ(read_file(root_ / "lib.asm"), std::string(lib_source) + "    nop\n");
    EXPECT_FALSE(app_->editor.has_unsaved_changes());

    // The reference is assembled from the files the studio has just saved, in the same folder, so
    // it contains both edits. cmp exits with 0 only when the two programs match byte for byte; a
    // build made from the text before the edits would be caught if it changed the output.
    auto acme = project::testing::run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root_.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    auto cmp = project::testing::run_program({"cmp", "build/main.prg", "reference.prg"}, root_.string());
    EXPECT_EQ(cmp.status, 0) << cmp.output;
}

TEST_F(BuildFlow, AFailedSaveBuildsNothing) {
    open_and_edit("lib.asm", "    nop\n");
    // The file's place is taken by a folder: the save cannot replace it.
    std::filesystem::remove(root_ / "lib.asm");
    std::filesystem::create_directory(root_ / "lib.asm");

    send(msg::Build{});
    // Waits for the pending build to be dropped, not for build_settled, since no build starts and
    // the status remains Idle.
    ASSERT_TRUE(tick_until([&] { return !app_->pending_build; }));
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_TRUE(app_->notice->text.starts_with("not built: the save failed (")) << app_->notice->text;
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Idle);
    EXPECT_FALSE(std::filesystem::exists(root_ / "build/main.prg"));
}

TEST_F(BuildFlow, RunGivesTheEmulatorExactlyThePrgPath) {
    // Stays in scope for the whole test, because both the first studio and the one started later
    // must find the recording program.
    build::testing::ScopedEnv emulator("X64SC", recording_emulator().c_str());
    send(msg::Run{});
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "no runnable artifact — build first (Ctrl+Shift+B)");

    send(msg::BuildAndRun{});
    const auto record = home_ / "x64sc-arguments.txt";
    ASSERT_TRUE(tick_until([&] { return std::filesystem::exists(record); })) << app_->build.output();
    // One line in the record means one argument. An extra option would add a line and fail the
    // comparison.
    EXPECT_EQ(read_file(record), (root_ / "build/main.prg").string() + "\n");
    EXPECT_EQ(app_->after_build, AfterBuild::Nothing);

    // A program built by an earlier run is found on disk.
    std::filesystem::remove(record);
    // A new studio has no build of its own to remember, so the program can only come from the
    // build folder. The old record is removed first, or the wait below would end at once on the
    // first run's file.
    start(root_.string());
    send(msg::Run{});
    ASSERT_TRUE(tick_until([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(read_file(record), (root_ / "build/main.prg").string() + "\n");
}

// A target that runs on a C64 Ultimate: Build & Run sends the fresh PRG to the machine the set-up names, off the
// interface thread, and the notice reports what the machine said.
TEST_F(BuildFlow, BuildAndRunSendsTheProgramToTheC64UltimateOfTheSetUp) {
    const auto log = home_ / "ultimate.log";
    const build::testing::UltimatePeer peer(log);
    ASSERT_FALSE(peer.host().empty());
    // The studio made in SetUp began without this file, so the set-up is written first and the
    // studio started again over the same home.
    home_.write("setup.json", R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" +
                                  peer.host() + R"("}], "defaults": {"c64u": "u"}})");
    start(root_.string());
    settle();
    // Changes only the manifest held in memory. A restart loads the project afresh, which is why
    // the loop is repeated after the second start.
    for (auto& target : app_->project->manifest.targets)
        target.run_target = "c64-ultimate";

    send(msg::BuildAndRun{});
    ASSERT_TRUE(tick_until([&] { return app_->notice && app_->notice->text.starts_with("running on"); }))
        << (app_->notice ? app_->notice->text : "no notice") << app_->build.output();
    EXPECT_EQ(app_->notice->text, "running on C64 Ultimate (" + peer.host() + ")");
    EXPECT_EQ(app_->notice->tone, Tone::Good);
    EXPECT_NE(read_file(log).find("POST /v1/runners:run_prg"), std::string::npos) << read_file(log);
    // The peer keeps the body of the request beside its log. Comparing it with the file on disk
    // shows that the whole program was sent, not just that a request arrived.
    EXPECT_EQ(read_file(log.string() + ".body"), read_file(root_ / "build/main.prg"));

    // A machine that does not answer is a failure notice, never a success.
    const test_support::RefusedPort refused;
    home_.write("setup.json", R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" +
                                  refused.address() + R"("}], "defaults": {"c64u": "u"}})");
    start(root_.string());
    settle();
    for (auto& target : app_->project->manifest.targets)
        target.run_target = "c64-ultimate";
    // Run is enough here, as the build above left build/main.prg on disk. The wait then asks for
    // the deploy to be over as well as for a notice, so the tone is read after the attempt has
    // ended.
    send(msg::Run{});
    ASSERT_TRUE(tick_until([&] { return app_->notice && !app_->run.deploy_pending(); }));
    EXPECT_EQ(app_->notice->tone, Tone::Failure) << app_->notice->text;
    EXPECT_TRUE(app_->notice->text.starts_with("C64 Ultimate: ")) << app_->notice->text;
}

TEST_F(BuildFlow, AFailedBuildAndRunShowsTheBuildTabAndRunsNothing) {
    build::testing::ScopedEnv emulator("X64SC", recording_emulator().c_str());
    // The missing operand is in the included file, so the build of main.asm fails through its
    // !source line.
    project::testing::write_file(root_ / "lib.asm", "setup:\n    lda #\n");
    send(msg::BuildAndRun{});
    ASSERT_TRUE(tick_until([&] { return build_settled(); }));
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Failed);
    EXPECT_TRUE(app_->output_visible);
    EXPECT_EQ(app_->bottom_tab, BottomTab::Build);
    EXPECT_EQ(app_->after_build, AfterBuild::Nothing);
    // One more tick gives a run that was wrongly left queued the chance to start before the record
    // is looked for.
    send(msg::Tick{});
    EXPECT_FALSE(std::filesystem::exists(home_ / "x64sc-arguments.txt"));
    EXPECT_FALSE(app_->build.diagnostics().empty());
}

TEST_F(BuildFlow, RefusalsAreNotices) {
    // Takes the project away directly, so the command meets a studio with nothing open. The notice
    // has the Attention tone, where a failed save or run has Failure.
    app_->project.reset();
    app_->session.reset();
    send(msg::Build{});
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "open a project first (Ctrl+Shift+Alt+O)");
    EXPECT_EQ(app_->notice->tone, Tone::Attention);
}

TEST_F(BuildFlow, SwitchingAwayFromUnsavedChangesIsRefused) {
    // The other project is real and can be opened, which leaves the unsaved edit as the reason for
    // the refusal.
    auto other = project::Project::create_in(home_ / "other", "other", template_named("c64-acme"), false);
    ASSERT_TRUE(other);
    open_and_edit("lib.asm", "    nop\n");
    send(msg::ProjectPicked{(home_ / "other").string()});
    ASSERT_TRUE(app_->notice);
    // ⌘S as the vim profile presses it.
    EXPECT_EQ(app_->notice->text, "unsaved changes — save first (:w / Ctrl+Shift+S)");
    EXPECT_EQ(app_->project->root, root_);

    // No project exists at this path. A switch that cannot be made must also leave the current
    // project in place.
    send(msg::ProjectPicked{(home_ / "nowhere").string()});
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_EQ(app_->project->root, root_);
}

TEST_F(BuildFlow, SwitchingOpensTheOtherProjectsEntry) {
    auto other = project::Project::create_in(home_ / "other", "other", template_named("c64-acme"), false);
    ASSERT_TRUE(other);
    send(msg::ProjectPicked{(home_ / "other").string()});
    ASSERT_TRUE(app_->has_project());
    EXPECT_EQ(app_->project->root, other->root);
    // The project has changed by the time send returns, but its entry file is read over later
    // ticks, so the editor is checked only after settling.
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (other->root / "main.asm").string());
    // The newest project comes first and the one just left moves to second place.
    EXPECT_EQ(app_->recent_projects.front(), other->root);
    EXPECT_EQ(app_->recent_projects.at(1), root_);

    send(msg::CloseProject{});
    EXPECT_FALSE(app_->project);
}

} // namespace
} // namespace studio::app::testing
