#include "app_harness.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace file_manager::app {
namespace {

using testing::AppHarness;
using testing::notice_texts;

TEST(AppStateTest, NoticesKeepTheLatest200AndOnlyNonNeutralOnesShowTheDock) {
    AppHarness harness;
    App& app = harness.app();
    app.notices.clear();
    app.dock_hidden = true;
    app.dock_tab = DockTab::Queue;
    app.notify("done", NoticeTone::Neutral);
    EXPECT_TRUE(app.dock_hidden);
    EXPECT_EQ(app.dock_tab, DockTab::Queue);
    app.notify(attention("look"));
    EXPECT_FALSE(app.dock_hidden);
    EXPECT_EQ(app.dock_tab, DockTab::Notices);

    for (int i = 2; i < 200; ++i) {
        app.notify(std::to_string(i), NoticeTone::Neutral);
    }
    ASSERT_EQ(app.notices.size(), 200u);
    app.notify("201st", NoticeTone::Failure);
    ASSERT_EQ(app.notices.size(), 200u);
    EXPECT_EQ(app.notices.front().text, "look");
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
    EXPECT_TRUE(app.notices.front().text.starts_with("Could not load the selected theme: "))
        << app.notices.front().text;
    EXPECT_TRUE(app.notices.front().text.ends_with(". Using 'neon-retro'.")) << app.notices.front().text;
}

TEST(AppStateTest, TextSizeStartsFromTheSettingsWithinItsBounds) {
    struct Case {
        std::optional<float> configured;
        float expected;
    };
    for (const auto& c : {Case{3.0f, 8.0f}, Case{55.0f, 40.0f}, Case{std::nullopt, 15.0f}, Case{21.0f, 21.0f}}) {
        Config config;
        config.font_size = c.configured;
        AppHarness harness(config);
        EXPECT_EQ(harness.app().text_size, c.expected);
    }
}

TEST(AppStateTest, AnUnreadableSettingsFileIsReportedFirstAndSkipsTheMigration) {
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
    std::ofstream(harness.left_folder() / "a.txt") << "a";
    std::ofstream(harness.right_folder() / "b.txt") << "b";
    const App& app = harness.app();
    EXPECT_EQ(app.card, Card::None);
    EXPECT_EQ(app.active, PaneId::Left);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(app.mega65_warning, 2);
    EXPECT_EQ(app.window_size, (Size{1100.0f, 780.0f}));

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
    std::get<msg::Listed>(original).result->entries.clear();
    original = msg::HostTick{};
    const auto& kept = std::get<msg::Listed>(copy);
    ASSERT_TRUE(kept.result);
    ASSERT_EQ(kept.result->entries.size(), 1u);
    EXPECT_EQ(kept.result->entries.front().name, "x.prg");
    EXPECT_EQ(Message(msg::OperationFinished{}).index(), 102u);
    EXPECT_EQ(Message(msg::Key{}).index(), 20u);
    EXPECT_EQ(Message(msg::Created{}).index(), 92u);
}

} // namespace
} // namespace file_manager::app
