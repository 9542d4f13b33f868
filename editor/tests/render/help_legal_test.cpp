/*
 * Checks the help dialog's content, its size and when it covers the editor. Rows and sizes are
 * computed from the editor state passed in, so the tests change the key map profile or region size
 * between calls and ask again. The modal test sets the open flags directly, then opens a page by
 * message.
 */
#include "render_fixtures.hpp"

#include <editor/help/help.hpp>
#include <editor/render/dialog_frame.hpp>
#include <editor/render/view.hpp>

#include <gtest/gtest.h>

namespace editor::help {
namespace {

using testing::editor_with_text;

TEST(HelpPages, KeysAreExactAndEveryPageHasRows) {
    EXPECT_EQ(page_from_key("vim"), HelpPage::Vim);
    EXPECT_EQ(page_from_key("Vim"), std::nullopt);
    EXPECT_EQ(page_from_key("tab"), std::nullopt);
    EXPECT_EQ(scroll_id(HelpPage::Tabs), "editor-help-tabs");
    auto editor = editor_with_text("x");
    // The bound is written by hand: a page with value 7 or above goes unchecked until it is
    // raised.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(page_rows(editor, static_cast<HelpPage>(i)).empty());
    EXPECT_EQ(page_rows(editor, HelpPage::Standard).size(), 38u);
    // A ⌘ chord reads as the profile in use presses it; the Standard and Vim pages keep their own profile's.
    editor.keymap_profile = app::KeymapProfile::Vim;
    // Rows are looked up by position, so inserting or reordering rows above these breaks the
    // expectations.
    EXPECT_EQ(page_rows(editor, HelpPage::General)[1], (Row{"Ctrl+Shift+O", "Open file"}));
    EXPECT_EQ(page_rows(editor, HelpPage::Standard)[6], (Row{"Ctrl+A", "Select all"}));
    editor.keymap_profile = app::KeymapProfile::Standard;
    EXPECT_EQ(page_rows(editor, HelpPage::General)[1], (Row{"Ctrl+O", "Open file"}));
}

TEST(HelpPages, ReviewKeysFollowTheKeyMap) {
    auto editor = editor_with_text("x");
    editor.keymap_profile = app::KeymapProfile::Vim;
    EXPECT_EQ(page_rows(editor, HelpPage::Review)[0].keys, ":compare");
    editor.keymap_profile = app::KeymapProfile::Standard;
    EXPECT_EQ(page_rows(editor, HelpPage::Review)[0].keys, "Compare Against… (View menu)");
}

TEST(HelpPages, DialogSizeFollowsTheArea) {
    auto editor = editor_with_text("x");
    editor.region_size.reset();
    auto size = render::dialog_size(editor);
    EXPECT_EQ(size.width, 868);
    EXPECT_EQ(size.height, 668);
    // Each side gives up 32: 400 by 300 leaves 368 by 268. The rail is a share of the dialog's
    // width, not the area's: 117.76, not 128.
    editor.region_size = std::pair{400.0f, 300.0f};
    size = render::dialog_size(editor);
    EXPECT_EQ(size.width, 368);
    EXPECT_EQ(size.height, 268);
    EXPECT_FLOAT_EQ(size.rail, 0.32f * 368);
}

TEST(HelpPages, HelpAndLegalAreModalLayers) {
    auto editor = editor_with_text("x");
    editor.help_open = true;
    EXPECT_TRUE(render_host::has_modal(editor));
    EXPECT_TRUE(render_host::modal_overlay(editor));
    // Help is closed first, so that the overlay below can only come from the legal page.
    editor.help_open = false;
    editor.legal_page = app::LegalPage::Licences;
    EXPECT_TRUE(render_host::modal_overlay(editor));
    testing::send(editor, app::msg::ShowHelpPage{"vim"});
    EXPECT_TRUE(editor.help_open);
    EXPECT_EQ(editor.help_page, "vim");
}

} // namespace
} // namespace editor::help
