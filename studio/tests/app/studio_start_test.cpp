// Building the studio's state at start, and the update cycle's own behaviour, driven by messages.

#include "app/app_fixture.hpp"
#include "build/support.hpp"

#include <core/channel.hpp>

#include <latch>
#include <limits>

namespace studio::app::testing {
namespace {

using StudioStart = StudioFixture;

TEST_F(StudioStart, FirstStartHasNoProjectAndOneTerminal) {
    start();
    EXPECT_FALSE(app_->project);
    EXPECT_FALSE(app_->notice);
    EXPECT_EQ(app_->theme.name, "neon-retro");
    ASSERT_EQ(app_->terminals.sessions().size(), 1u);
    const auto& first = app_->terminals.sessions()[0];
    EXPECT_EQ(first.name, "Terminal 1");
    EXPECT_EQ(first.session.pty_cols, 80);
    EXPECT_EQ(first.session.pty_rows, 12);
    EXPECT_EQ(first.working_folder, std::nullopt);
    EXPECT_GT(app_->cell_width, 0);
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(StudioStart, ProjectArgumentOpensTheFolderAndItsEntry) {
    // A fatal failure inside a helper returns only from that helper, so the macro is needed to
    // stop the test before it starts on a half-made project.
    ASSERT_NO_FATAL_FAILURE(make_demo_project());
    start(root_.string());
    ASSERT_TRUE(app_->has_project());
    EXPECT_EQ(app_->session->active, "c64-acme");
    EXPECT_EQ(app_->terminals.sessions()[0].working_folder, app_->project->root.string());
    EXPECT_EQ(app_->recent_projects.front(), app_->project->root);
    // Project, session and recent list are right as soon as start returns; the entry's document is
    // checked only after settling.
    settle();
    EXPECT_EQ(app_->editor.active_document().path, (app_->project->root / "main.asm").string());
    EXPECT_NE(app_->editor.active_document().text()->buffer().text().to_string().find("*"), std::string::npos);
}

TEST_F(StudioStart, ABadProjectArgumentIsSaidOnStandardErrorAndAsTheNotice) {
    home_.write("broken/tamlore-project.json", "{ not json");
    start((home_ / "broken").string());
    EXPECT_FALSE(app_->project);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    // The whole stream is compared, so the error is said once, on a line that carries the notice's
    // own text.
    EXPECT_EQ(errors_.str(), "tamlore-corvana: " + app_->notice->text + "\n");
}

TEST_F(StudioStart, AFolderThatNeverAnswersDoesNotKeepTheWindowAway) {
    auto options = options_in(home_, "/net/dead/project");
    options.project_open_limit = std::chrono::milliseconds(50);
    // Shared with the opener, which may still be using the latch when this test's own handle goes.
    auto release = std::make_shared<std::latch>(1);
    options.opener =
        [release](const std::filesystem::path&) -> std::expected<project::Project, project::ManifestError> {
        release->wait();
        return std::unexpected(project::ManifestError::no_targets());
    };
    app_ = construct(std::move(options), errors_);
    // Counted down only after construct has returned, so the opener is still blocked when the 50
    // ms limit passes. A construct that waited for the opener would hang and never reach this
    // line.
    release->count_down();
    EXPECT_FALSE(app_->project);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->text, "/net/dead/project did not answer in time; starting without the project");
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
}

TEST_F(StudioStart, QuietTicksCountUpAndStopAtTheMaximum) {
    // A shell that prints no prompt: terminal output is activity and would reset the count whenever it lands.
    build::testing::ScopedEnv silent("SHELL", "/bin/cat");
    start();
    send(msg::Tick{});
    send(msg::Tick{});
    EXPECT_EQ(app_->idle, 2u);
    // One step past the maximum would wrap the unsigned count to 0 and make a long quiet window
    // look active, so the next tick must leave it as it is.
    app_->idle = std::numeric_limits<std::uint32_t>::max();
    send(msg::Tick{});
    EXPECT_EQ(app_->idle, std::numeric_limits<std::uint32_t>::max());
}

TEST_F(StudioStart, AWorkerEndingWithoutAResultIsAFailureAndFreesItsSlot) {
    start();
    {
        // The sender goes out of scope with nothing sent while the receiver lives on in the app,
        // so the tick finds a channel that can no longer deliver a result.
        auto [sender, receiver] = core::channel<WorkerResult>();
        app_->image_result = std::move(receiver);
    }
    send(msg::Tick{});
    EXPECT_FALSE(app_->image_result);
    ASSERT_TRUE(app_->notice);
    EXPECT_EQ(app_->notice->tone, Tone::Failure);
    EXPECT_EQ(app_->notice->text, "the background task ended without a result");
}

TEST_F(StudioStart, QuitWithoutChangesExitsAndWithChangesAsksFirst) {
    start();
    EXPECT_TRUE(sends_exit(msg::Quit{}));

    auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made);
    // The second start, now with a project, gives the unsaved text a document to go into.
    start((home_ / "demo").string());
    settle();
    type_into_active("; unsaved\n");
    EXPECT_FALSE(sends_exit(msg::Quit{}));
    EXPECT_TRUE(app_->editor.prompt);
}

TEST_F(StudioStart, CloseRequestWithoutAProjectQuits) {
    start();
    EXPECT_TRUE(sends_exit(msg::Event{gui::window::Event(gui::window::CloseRequested{})}));
}

} // namespace
} // namespace studio::app::testing
