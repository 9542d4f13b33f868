// Window ▸ Open Start Page with a project open: the studio's own start page under the editor's tab strip,
// with no document status line, and typing there leaves it the start page.

#include "app/editor_window.hpp"

namespace studio::app::testing {
namespace {

class WindowProjectStartPage : public EditorWindowFixture {};

TEST_F(WindowProjectStartPage, ShowsTheStudiosPageUnderTheTabStripAndIgnoresTyping) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("Window", "Open Start Page"));
    ASSERT_TRUE(studio().editor.is_start_page_active());

    // The studio's page, not the editor's, and the strip with both tabs above it.
    EXPECT_TRUE(shows("TAMLORE CORVANA")) << all_texts();
    EXPECT_TRUE(shows("Recent projects")) << all_texts();
    EXPECT_FALSE(shows("TAMLORE EDITOR")) << all_texts();
    EXPECT_TRUE(shows("Start Page")) << all_texts();
    EXPECT_TRUE(shows("main.asm")) << all_texts();
    // No document status line: no key map mode, no line ending, no caret position.
    for (const char* status : {"STANDARD", "NORMAL", "LF", "UTF-8", "1:1"})
        EXPECT_FALSE(shows(status)) << status << ": " << all_texts();

    type("abc");
    named(gui::NamedKey::Enter);
    EXPECT_TRUE(studio().editor.is_start_page_active());
    EXPECT_EQ(text_of_editor(), "");
    EXPECT_TRUE(shows("TAMLORE CORVANA")) << all_texts();

    // The editor's tab chords still work from the page: the next tab is the file again.
    key(gui::Key::named(gui::NamedKey::Tab), ctrl());
    EXPECT_FALSE(studio().editor.is_start_page_active());
    EXPECT_EQ(studio().editor.active_document().path, (root_ / "main.asm").string());
    EXPECT_FALSE(shows("TAMLORE CORVANA")) << all_texts();
}

} // namespace
} // namespace studio::app::testing
