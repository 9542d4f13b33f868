// A system out of threads while the studio works: each job that needs a thread of its own says so in one
// sentence, holds no slot, keeps the unsaved edits, and starts as usual once threads are there again.

#include "app/app_fixture.hpp"
#include "app/no_threads.hpp"
#include "build/support.hpp"
#include "project/child_process.hpp"

#include <studio/app/build_and_run/build_flow.hpp>

#include <test_support/refused_port.hpp>
#include <studio/app/source_control/source_control.hpp>

#include <cstring>

namespace studio::app::testing {
namespace {

// What std::thread says when the system refuses a thread.
const std::string refused = std::strerror(EAGAIN);

// Each test makes the call that needs a thread inside a block holding a NoThreads, checks what the
// refusal left behind, then repeats the call after the block to show that nothing stayed occupied.
class ThreadRefusal : public StudioFixture {
  protected:
    // A fatal assertion inside a helper only returns from that helper, so the wrapper is needed to
    // stop the set-up here as well.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_demo_project());
        start(root_.string());
        settle();
    }

    // A document with edits that only the window holds.
    void edit_a_scratch_document() {
        // The file on disk holds "kept" before the typing starts, so the saved text and the
        // unsaved line can be told apart later.
        project::testing::write_file(root_ / "notes.txt", "kept\n");
        app_->editor.open_file_in_new_tab((root_ / "notes.txt").string());
        settle();
        type_into_active("unsaved line\n");
        ASSERT_TRUE(app_->editor.has_unsaved_changes());
    }

    // Checks both sides: the editor still counts the edits as unsaved, and the disk still has the
    // old text, so the refused job neither dropped the edits nor wrote them out.
    void expect_edits_kept() {
        EXPECT_TRUE(app_->editor.has_unsaved_changes());
        EXPECT_EQ(read_file(root_ / "notes.txt"), "kept\n");
    }

    // A pending request counts as unsettled whatever the status says, so a result left by an
    // earlier build does not end the wait. Success and failure both count as settled, so callers
    // check which one it was.
    bool build_settled() {
        const auto status = app_->build.status();
        return !app_->pending_build && status != build::BuildStatus::Running && status != build::BuildStatus::Idle;
    }

    // Gives readable text when there is no notice, so a prefix check fails with a message instead
    // of reading through an empty value.
    std::string notice_text() const { return app_->notice ? app_->notice->text : "no notice"; }
};

TEST_F(ThreadRefusal, ABuildThatCannotStartFailsInTheBuildTabAndTheNextOneRuns) {
    {
        NoThreads none;
        send(msg::Build{});
    }
    // Nothing waits between the send and these checks: the failure has to be recorded by the time
    // send returns.
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Failed);
    ASSERT_FALSE(app_->build.diagnostics().empty());
    EXPECT_EQ(app_->build.diagnostics().back().message, "could not start the build: " + refused);
    EXPECT_EQ(app_->bottom_tab, BottomTab::Build);
    EXPECT_TRUE(app_->output_visible);

    send(msg::Build{});
    ASSERT_TRUE(tick_until([&] { return build_settled(); }));
    EXPECT_EQ(app_->build.status(), build::BuildStatus::Succeeded) << app_->build.output();
    EXPECT_TRUE(std::filesystem::exists(root_ / "build/main.prg"));
}

TEST_F(ThreadRefusal, ADistributionImageThatCannotStartIsANoticeAndHoldsNoSlot) {
    // The build runs while threads can still be had, so the refusal further down meets the image
    // job alone.
    send(msg::Build{});
    ASSERT_TRUE(tick_until([&] { return build_settled(); }));
    ASSERT_EQ(app_->build.status(), build::BuildStatus::Succeeded) << app_->build.output();
    ASSERT_NO_FATAL_FAILURE(edit_a_scratch_document());
    {
        NoThreads none;
        build_flow::start_distribution_image(*app_);
    }
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "could not start a background task: " + refused);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_FALSE(app_->image_result);
    expect_edits_kept();

    // The slot is free: the next image is made.
    build_flow::start_distribution_image(*app_);
    ASSERT_TRUE(app_->image_result);
    // image_result is set while the image is being made and empty once it is done, so the outcome
    // is read from the notice. Its "created " prefix also tells it from the refusal's notice.
    ASSERT_TRUE(tick_until([&] { return !app_->image_result; }));
    EXPECT_TRUE(notice_text().starts_with("created ")) << notice_text();
}

TEST_F(ThreadRefusal, ADeployThatCannotStartIsANoticeAndTheNextOneIsSent) {
    // A C64 Ultimate nobody answers for: the deploy fails, but only once its thread ran.
    const test_support::RefusedPort nobody;
    home_.write("setup.json", R"({"machines": [{"id": "u", "name": "Desk", "kind": "c64u", "address": ")" +
                                  nobody.address() + R"("}], "defaults": {"c64u": "u"}})");
    // SetUp has already started the studio without this machine, so it is started again after
    // setup.json is written.
    start(root_.string());
    settle();
    // Every target is pointed at the machine, so Run leads to a deploy whichever target is chosen.
    // Only the manifest in memory changes.
    for (auto& target : app_->project->manifest.targets)
        target.run_target = "c64-ultimate";
    send(msg::Build{});
    ASSERT_TRUE(tick_until([&] { return build_settled(); }));
    ASSERT_EQ(app_->build.status(), build::BuildStatus::Succeeded) << app_->build.output();
    ASSERT_NO_FATAL_FAILURE(edit_a_scratch_document());
    {
        NoThreads none;
        send(msg::Run{});
    }
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "cannot start the deploy: " + refused);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_FALSE(app_->run.deploy_pending());
    expect_edits_kept();

    send(msg::Run{});
    // A run passes through starting or a pending deploy, and either may be seen here, so the wait
    // below needs both to be over.
    EXPECT_TRUE(app_->run.starting() || app_->run.deploy_pending());
    ASSERT_TRUE(tick_until([&] { return !app_->run.starting() && !app_->run.deploy_pending() && app_->notice; }));
    EXPECT_TRUE(notice_text().starts_with("C64 Ultimate: ")) << notice_text();
}

TEST_F(ThreadRefusal, ASearchThatCannotStartIsANoticeAndTheNextOneRuns) {
    ASSERT_NO_FATAL_FAILURE(edit_a_scratch_document());
    // The query is the text saved in notes.txt, so the later search has something to find. It is
    // set before threads are refused, which leaves Run as the only refused step.
    send(msg::Search{search_in_files::panel_msg::QueryChanged{"kept"}});
    {
        NoThreads none;
        send(msg::Search{search_in_files::panel_msg::Run{}});
    }
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "could not start the search: " + refused);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_FALSE(app_->search.running);
    expect_edits_kept();

    send(msg::Search{search_in_files::panel_msg::Run{}});
    ASSERT_TRUE(tick_until([&] { return !app_->search.running; }));
    ASSERT_TRUE(app_->search.last);
    EXPECT_FALSE(app_->search.last->results.hits.empty());
}

// Drives the git service directly, without the studio fixture, so the job is finished by the
// service's own wait and not by ticks.
TEST(ThreadRefusalGit, GitThatCannotStartIsSaidAndTheNextJobRuns) {
    TempFolder home;
    std::filesystem::create_directories(home / "repo");
    auto init = project::testing::run_program({"git", "init", "-q", "-b", "main", "."}, (home / "repo").string());
    ASSERT_EQ(init.status, 0) << init.output;
    home.write("repo/main.asm", "x\n");

    source_control::GitService service;
    service.set_folder(home / "repo");
    {
        NoThreads none;
        EXPECT_FALSE(service.start(source_control::action::Refresh{}));
    }
    // The text is fixed and names the job, unlike the other refusals, which end with the system's
    // own words.
    EXPECT_EQ(service.last_error(), "refreshing: no thread was free to run git");
    EXPECT_FALSE(service.busy());

    ASSERT_TRUE(service.start(source_control::action::Refresh{}));
    ASSERT_TRUE(service.wait(std::chrono::seconds(60)));
    // A job that succeeds clears the earlier error. The single entry is main.asm, which was
    // written after init and never added.
    EXPECT_EQ(service.last_error(), std::nullopt);
    EXPECT_EQ(service.entries().size(), 1u);
}

} // namespace
} // namespace studio::app::testing
