/*
 * Checks the state an App is built with and how its notice list and dock react to `notify`. Each
 * test that needs an App makes its own AppHarness over new temporary folders, some with a Config
 * prepared for the case, and reads the App's public fields directly. No message is sent and the
 * build's first task is never fed back, so the notices seen come from the build itself or from the
 * test's own calls. The last test works on Message values alone.
 */
#include "app_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::app {
namespace {

using testing::AppHarness;
using testing::notice_texts;

// Every notice joins the list; only attention and failure bring the dock out on its Notices tab, from
// whichever state it was in.
TEST(AppStateTest, EachNoticeToneJoinsTheListAndOnlyNonNeutralOnesShowTheDock) {
    struct Case {
        const char* name;
        NoticeTone tone;
        bool hidden_before;
        DockTab tab_before;
        bool hidden_after;
        DockTab tab_after;
    };
    const Case cases[] = {
        {"neutral, dock hidden on the queue", NoticeTone::Neutral, true, DockTab::Queue, true, DockTab::Queue},
        {"neutral, dock shown on the queue", NoticeTone::Neutral, false, DockTab::Queue, false, DockTab::Queue},
        {"neutral, dock hidden on the notices", NoticeTone::Neutral, true, DockTab::Notices, true, DockTab::Notices},
        {"attention, dock hidden on the queue", NoticeTone::Attention, true, DockTab::Queue, false, DockTab::Notices},
        {"attention, dock shown on the queue", NoticeTone::Attention, false, DockTab::Queue, false, DockTab::Notices},
        {"attention, dock hidden on the notices", NoticeTone::Attention, true, DockTab::Notices, false,
         DockTab::Notices},
        {"failure, dock hidden on the queue", NoticeTone::Failure, true, DockTab::Queue, false, DockTab::Notices},
        {"failure, dock shown on the queue", NoticeTone::Failure, false, DockTab::Queue, false, DockTab::Notices},
        {"failure, dock hidden on the notices", NoticeTone::Failure, true, DockTab::Notices, false, DockTab::Notices},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        App& app = harness.app();
        // Replaces whatever the build reported with one known failure. The neutral cases thereby
        // also show that the dock reacts to the notice just raised and not to a failure already in
        // the list.
        app.notices = {Notice{"earlier", NoticeTone::Failure}};
        app.dock_hidden = c.hidden_before;
        app.dock_tab = c.tab_before;
        app.notify("now", c.tone);
        EXPECT_EQ(app.notices, (std::vector<Notice>{{"earlier", NoticeTone::Failure}, {"now", c.tone}}));
        EXPECT_EQ(app.dock_hidden, c.hidden_after);
        EXPECT_EQ(app.dock_tab, c.tab_after);
    }
}

TEST(AppStateTest, NoticesKeepTheLatest200) {
    AppHarness harness;
    App& app = harness.app();
    app.notices.clear();
    // Fills the list with "0" to "199". Reaching 200 drops nothing; the next notice pushes out
    // only the oldest, "0", which leaves "1" in front.
    for (int i = 0; i < 200; ++i) {
        app.notify(std::to_string(i), NoticeTone::Neutral);
    }
    ASSERT_EQ(app.notices.size(), 200u);
    app.notify("201st", NoticeTone::Failure);
    ASSERT_EQ(app.notices.size(), 200u);
    EXPECT_EQ(app.notices.front().text, "1");
    EXPECT_EQ(app.notices.back(), (Notice{"201st", NoticeTone::Failure}));
}

TEST(AppStateTest, AThemeNameThatDoesNotLoadFallsBackWithOneNotice) {
    Config config;
    config.theme = "no-such-theme";
    AppHarness harness(config);
    const App& app = harness.app();
    EXPECT_EQ(app.theme.name, core::theme::Theme::neon_retro().name);
    ASSERT_EQ(app.notices.size(), 1u) << ::testing::PrintToString(notice_texts(app));
    EXPECT_EQ(app.notices.front().tone, NoticeTone::Failure);
    // Start and end are checked apart because the loader's own error text stands between them.
    EXPECT_TRUE(app.notices.front().text.starts_with("Could not load the selected theme: "))
        << app.notices.front().text;
    EXPECT_TRUE(app.notices.front().text.ends_with(". Using 'neon-retro'.")) << app.notices.front().text;
}

TEST(AppStateTest, TextSizeStartsFromTheSettingsWithinItsBounds) {
    struct Case {
        std::optional<float> configured;
        float expected;
    };
    // A configured size is held between 8 and 40, so 3 becomes 8 and 55 becomes 40, while 21
    // passes unchanged. With none configured the size is 15. These whole numbers are exact as
    // floats, so plain equality holds.
    for (const auto& c : {Case{3.0f, 8.0f}, Case{55.0f, 40.0f}, Case{std::nullopt, 15.0f}, Case{21.0f, 21.0f}}) {
        Config config;
        config.font_size = c.configured;
        AppHarness harness(config);
        EXPECT_EQ(harness.app().text_size, c.expected);
    }
}

TEST(AppStateTest, AnUnreadableSettingsFileIsReportedFirstAndSkipsTheMigration) {
    // The second argument is the reason the settings could not be read; the Config beside it holds
    // only defaults.
    AppHarness harness(Config{}, "bad JSON at line 1");
    const App& app = harness.app();
    ASSERT_FALSE(app.notices.empty());
    EXPECT_EQ(app.notices.front().tone, NoticeTone::Failure);
    EXPECT_TRUE(app.notices.front().text.starts_with("Config could not be read and will not be written: \""))
        << app.notices.front().text;
    EXPECT_TRUE(app.notices.front().text.ends_with("config.json\" (bad JSON at line 1)"));
    EXPECT_FALSE(app.migration_error);
    // The settings file was never created by the migration.
    EXPECT_FALSE(std::filesystem::exists(app.config_path));
}

TEST(AppStateTest, BuildStartsEmptyAndListsBothPanesWithSerialZero) {
    AppHarness harness;
    // The files are written after the build but before its jobs run. A listing reads its folder
    // when the job runs, so they still appear.
    std::ofstream(harness.left_folder() / "a.txt") << "a";
    std::ofstream(harness.right_folder() / "b.txt") << "b";
    const App& app = harness.app();
    EXPECT_EQ(app.card, Card::None);
    EXPECT_EQ(app.active, PaneId::Left);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(app.mega65_warning, 2);
    EXPECT_EQ(app.window_size, (Size{1100.0f, 780.0f}));

    // Runs the jobs here, in the order of the task's actions, without handing the results to the
    // App. That order puts the left pane first.
    const auto results = AppHarness::results_of(harness.first_task);
    ASSERT_EQ(results.size(), 2u);
    const auto& first = std::get<msg::Refreshed>(results[0]);
    const auto& second = std::get<msg::Refreshed>(results[1]);
    EXPECT_EQ(first.pane, PaneId::Left);
    EXPECT_EQ(second.pane, PaneId::Right);
    EXPECT_EQ(first.serial, 0u);
    ASSERT_TRUE(first.result);
    ASSERT_EQ(first.result->size(), 1u);
    EXPECT_EQ(first.result->front().name, "a.txt");
}

TEST(AppMessageTest, ClonedMessagesAreIndependent) {
    Entry entry;
    entry.name = "x.prg";
    Message original = msg::Listed{PaneId::Right, 4, LocationListing{Location{}, {entry}}};
    Message copy = original;
    // Emptying the listing inside the original would show in the copy if the two shared it; giving
    // the original another message type afterwards must not touch the copy either.
    std::get<msg::Listed>(original).result->entries.clear();
    original = msg::HostTick{};
    const auto& kept = std::get<msg::Listed>(copy);
    ASSERT_TRUE(kept.result);
    ASSERT_EQ(kept.result->entries.size(), 1u);
    EXPECT_EQ(kept.result->entries.front().name, "x.prg");
    // The index is the type's position in the variant, so adding, removing or moving a type ahead
    // of one of these three changes its number here.
    EXPECT_EQ(Message(msg::OperationFinished{}).index(), 102u);
    EXPECT_EQ(Message(msg::Key{}).index(), 20u);
    EXPECT_EQ(Message(msg::Created{}).index(), 92u);
}

} // namespace
} // namespace file_manager::app
