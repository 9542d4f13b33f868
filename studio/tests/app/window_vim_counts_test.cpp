// Vim's counts typed into the studio's window as a vim user types them: "2$x" takes the next line's last
// character and "2oX" Escape opens two lines, as in vim; the status line follows the caret.

#include "app/editor_window.hpp"

namespace studio::app::testing {
namespace {

class VimCounts : public EditorWindowFixture {};

TEST_F(VimCounts, ACountBeforeDollarAndBeforeOpenDoesWhatVimDoes) {
    ASSERT_NO_FATAL_FAILURE(open_window("abc\ndef"));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;

    type("2$x");
    EXPECT_EQ(text_of_editor(), "abc\nde");
    EXPECT_EQ(caret_line(), 1u);
    EXPECT_TRUE(shows("2:3")) << all_texts();

    type("gg2oX");
    named(gui::NamedKey::Escape);
    EXPECT_EQ(text_of_editor(), "abc\nX\nX\nde");
    EXPECT_EQ(caret_line(), 2u);
    EXPECT_TRUE(shows("NORMAL")) << all_texts();

    // One undo takes both opened lines back.
    type("u");
    EXPECT_EQ(text_of_editor(), "abc\nde");
}

} // namespace
} // namespace studio::app::testing
