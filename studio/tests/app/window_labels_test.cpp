// What the studio's window says about itself agrees with what it shows: Settings offers no switch for a menu
// bar the studio always draws, a documentation tab is named by its page in the status line, and the bottom
// panel's status speaks for the tab selected in it.

#include "app/editor_window.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/shortcuts/registry.hpp>

#include <ui/keys/control_chords.hpp>

namespace studio::app::testing {
namespace {

class WindowLabels : public EditorWindowFixture {
  public:
    // The texts on the row of the editor's status line: the row of the key map's mode (a read-only page shows
    // its own mode).
    DrawnTexts status_line() {
        DrawnTexts out;
        const auto drawn = texts();
        const auto mode =
            std::ranges::find_if(drawn, [](const auto& t) { return t.second == "STANDARD" || t.second == "NORMAL"; });
        if (mode == drawn.end())
            return out;
        for (const auto& [bounds, text] : drawn)
            if (bounds.top() < mode->first.bottom() && bounds.bottom() > mode->first.top())
                out.emplace_back(bounds, text);
        return out;
    }

    // Presses the lowest of the texts equal to `wanted`: the bottom panel's, where the menu bar or the sidebar
    // draw the same word.
    void click_lowest(std::string_view wanted) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : texts())
            if (text == wanted && (!at || bounds.top() > at->top()))
                at = bounds;
        ASSERT_TRUE(at) << wanted << " is not drawn: " << all_texts();
        ui().click(at->center());
        ui().render();
    }

    // The text drawn in the bottom panel's status.
    std::string dock_status() {
        const auto status = ui().bounds_of(gui::Id("studio-dock-status"));
        if (!status)
            return "(no status)";
        for (const auto& [bounds, text] : texts())
            if (status->contains(bounds.center()))
                return text;
        return "(empty)";
    }
};

TEST_F(WindowLabels, SettingsEditorPageOffersNoSwitchForTheMenuBarTheStudioAlwaysShows) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    press_chord("⌘,");
    ASSERT_TRUE(ui().wait_until([&] { return studio().dialogs.settings.has_value(); }, std::chrono::seconds(30)));
    ui().render();
    named(gui::NamedKey::ArrowDown);
    ASSERT_EQ(dialogs::selected_page(studio()), dialogs::Page::Editor);
    // The editor's rows are there, but not its menu bar switch; the studio's own bar is drawn above.
    for (const char* row : {"Font size", "Keymap", "Indent", "Long lines", "Syntax", "BASIC line numbers"})
        EXPECT_TRUE(shows(row)) << row << " is missing: " << all_texts();
    EXPECT_FALSE(shows("Menu bar")) << all_texts();
    const auto file = where("File");
    ASSERT_TRUE(file) << all_texts();
    EXPECT_LT(file->top(), 30.0);
}

TEST_F(WindowLabels, TheUsersManualOpenedFromTheDocsPanelIsNamedInTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    // The typed title finds the page as a whole.
    ASSERT_NO_FATAL_FAILURE(search_docs("User's Manual"));
    ASSERT_NO_FATAL_FAILURE(click_text("User's Manual · Studio"));
    ASSERT_TRUE(pump_until([&] { return !studio().editor.io_pending(); }));

    const auto line = status_line();
    EXPECT_TRUE(std::ranges::any_of(line, [](const auto& t) { return t.second == "User's Manual"; })) << all_texts();
    EXPECT_FALSE(shows("[Untitled]")) << all_texts();
}

TEST_F(WindowLabels, TheBottomPanelsStatusSpeaksForItsSelectedTab) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_EQ(studio().build.status(), build::BuildStatus::Idle);
    // The Source Control tab, pressed in the panel or chosen from the Window menu, expanded or collapsed.
    click_lowest("Source Control");
    ASSERT_EQ(studio().bottom_tab, BottomTab::SourceControl);
    ASSERT_TRUE(pump_until([&] { return !studio().git.busy(); }));
    EXPECT_EQ(dock_status(), studio().git.summary());
    EXPECT_NE(dock_status(), "no build yet");
    click_lowest("▾");
    ASSERT_FALSE(studio().output_visible);
    EXPECT_EQ(dock_status(), studio().git.summary());
    click_lowest("Build");
    EXPECT_EQ(dock_status(), "no build yet");
    ASSERT_TRUE(choose("Window", "Source Control"));
    ASSERT_EQ(studio().bottom_tab, BottomTab::SourceControl);
    ASSERT_TRUE(pump_until([&] { return !studio().git.busy(); }));
    EXPECT_EQ(dock_status(), studio().git.summary());

    // The Search tab shows the search panel's summary, collapsed too.
    click_lowest("Search");
    ASSERT_EQ(studio().bottom_tab, BottomTab::Search);
    EXPECT_EQ(dock_status(), studio().search.summary());
    click_lowest("▾");
    ASSERT_FALSE(studio().output_visible);
    EXPECT_EQ(dock_status(), studio().search.summary());
}

} // namespace
} // namespace studio::app::testing
