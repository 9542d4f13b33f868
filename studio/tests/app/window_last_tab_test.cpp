// Closing the studio's only tab in the headless window, with the tab's × or with ⌘W: the tab closes, the start page
// takes its place and the project stays open; the program never starts to quit. With unsaved edits the question is
// the tab's own, and Save writes the file before the tab closes.

#include "app/editor_window.hpp"

#include <ui/keys/control_chords.hpp>

namespace studio::app::testing {
namespace {

class WindowLastTab : public EditorWindowFixture {
  public:
    // The × the tab strip draws right of a tab's title, on its row.
    std::optional<QPointF> close_button_of(std::string_view title) {
        const auto all = texts();
        const auto region = app_->layout().editor();
        std::optional<QRectF> tab;
        for (const auto& [bounds, text] : all)
            if (text == title && bounds.left() >= region.x && (!tab || bounds.top() < tab->top()))
                tab = bounds;
        if (!tab)
            return std::nullopt;
        std::optional<QRectF> cross;
        for (const auto& [bounds, text] : all)
            if (text == "×" && std::abs(bounds.center().y() - tab->center().y()) < tab->height() &&
                bounds.left() > tab->right() && (!cross || bounds.left() < cross->left()))
                cross = bounds;
        return cross ? std::optional(cross->center()) : std::nullopt;
    }

    void close_with_cross() {
        const bool edited = studio().editor.has_unsaved_changes();
        const auto cross = close_button_of(edited ? "main.asm*" : "main.asm");
        ASSERT_TRUE(cross) << "no × beside main.asm: " << all_texts();
        ui().click(*cross);
        ui().render();
    }

    // ⌘W as the editor's key profile presses it.
    void close_with_chord() {
        const auto keys =
            ui::keys::chord_keys(studio().editor.keymap_profile == editor::app::KeymapProfile::Vim ? 1 : 0, "⌘W");
        key(gui::Key::character(keys.key), keys.modifiers);
    }

    // A single click on the Explorer's row previews main.asm in the start page's tab.
    void reopen_main() {
        ASSERT_NO_FATAL_FAILURE(click_text("main.asm"));
        ASSERT_TRUE(pump_until([&] {
            return studio().editor.active_file_path() == (root_ / "main.asm").string() && !studio().editor.io_pending();
        }));
        ASSERT_EQ(studio().editor.tabs.size(), 1u);
    }

    // The only tab is the start page, drawn by the studio, and nothing is on the way to ending the program.
    void expect_start_page_and_project(const char* how) {
        EXPECT_EQ(studio().editor.tabs.size(), 1u) << how;
        EXPECT_TRUE(studio().editor.is_start_page_active()) << how;
        EXPECT_TRUE(shows("Start Page")) << how << ": " << all_texts();
        EXPECT_TRUE(shows("TAMLORE CORVANA")) << how << ": " << all_texts();
        EXPECT_FALSE(shows("Save changes before closing this window?")) << how;
        EXPECT_TRUE(studio().has_project()) << how;
        EXPECT_FALSE(studio().pending_transition) << how << " started to quit";
        EXPECT_FALSE(ui().host().exit_requested()) << how << " ended the program";
    }
};

TEST_F(WindowLastTab, ClosingTheOnlyTabShowsTheStartPageAndAsksOnlyAboutTheTabsEdits) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_EQ(studio().editor.tabs.size(), 1u);

    // A clean tab closes at once, by its × or by the chord; the chord on the start page then changes nothing.
    struct Way {
        const char* name;
        void (WindowLastTab::*close)();
    };
    for (const Way& way :
         {Way{"the tab's ×", &WindowLastTab::close_with_cross}, Way{"⌘W", &WindowLastTab::close_with_chord}}) {
        SCOPED_TRACE(way.name);
        if (!studio().editor.has_open_document()) {
            ASSERT_NO_FATAL_FAILURE(reopen_main());
        }
        ASSERT_NO_FATAL_FAILURE((this->*way.close)());
        expect_start_page_and_project(way.name);
        close_with_chord();
        expect_start_page_and_project("⌘W on the start page");
    }

    // Unsaved edits: the tab's own question, for the × and for the chord alike; Cancel keeps the tab, Save writes
    // the file and then closes the tab.
    ASSERT_NO_FATAL_FAILURE(reopen_main());
    ui().click(cell_centre(0, 8));
    type("i; kept");
    named(gui::NamedKey::Escape);
    ASSERT_TRUE(studio().editor.has_unsaved_changes());
    const std::string question = "Save changes to main.asm before closing it?";
    ASSERT_NO_FATAL_FAILURE(close_with_cross());
    EXPECT_TRUE(shows(question)) << all_texts();
    EXPECT_FALSE(shows("Save changes before closing this window?")) << all_texts();
    ASSERT_NO_FATAL_FAILURE(click_text("Cancel"));
    EXPECT_FALSE(shows(question)) << all_texts();
    EXPECT_TRUE(studio().editor.has_open_document());

    const std::string edited = text_of_editor();
    ASSERT_NE(edited.find("; kept"), std::string::npos) << edited;
    close_with_chord();
    EXPECT_TRUE(shows(question)) << all_texts();
    ASSERT_NO_FATAL_FAILURE(click_text("Save"));
    ASSERT_TRUE(pump_until([&] { return studio().editor.pending_writes.empty() && !studio().editor.io_pending(); }));
    EXPECT_EQ(read_file(root_ / "main.asm"), edited);
    expect_start_page_and_project("Save, then close");
}

} // namespace
} // namespace studio::app::testing
