/*
 * Follows preferences from the file into the editor and back: a test may write a file, adopts it
 * into a fresh editor, changes a setting and then looks at the editor, the status and the file.
 * Adoption must come before the change, as it decides whether later setters may write. The last
 * test leaves files aside and checks how many rows fit in the window.
 */
#include "app/app_fixtures.hpp"
#include "support/run_program.hpp"
#include "config/home_fixture.hpp"

#include <editor/settings/preferences.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace editor::testing {
namespace {

using namespace app;

using Preferences = OwnHome;

TEST_F(Preferences, AnInvalidFileIsNeverOverwrittenAndSaysSoOnce) {
    // The profile name is matched by case: a saved file holds vim in lower case, so Vim makes the
    // whole file invalid.
    std::string broken = R"({"keymap_profile": "Vim", "font_size": 20.0})";
    write(broken);
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    EXPECT_EQ(editor.font_size, 15.0f); // defaults: the whole file is invalid
    config::set_font_size(editor, 18);
    EXPECT_EQ(read(), broken);
    ASSERT_TRUE(editor.status);
    EXPECT_EQ(editor.status->tone, io::Tone::Attention);
    editor.status.reset();
    config::set_font_size(editor, 19);
    EXPECT_FALSE(editor.status) << "the skipped write is reported once";
    EXPECT_EQ(read(), broken);
}

TEST_F(Preferences, SavingKeepsForeignKeysAndDropsLayouts) {
    // Out of range values are brought to the nearest limit, 100 to 40 and 0 to 1, and an empty
    // extension list leaves the built-in one in place.
    write(R"({"windows": [{"tabs": [], "active_tab": 0}], "show_menu_bar": false, "font_size": 100,
              "indent_width": 0, "asm_extensions": [], "unknown": {"a": 1}})");
    EditorApp editor = fresh_editor();
    auto before = editor.syntax_rules.asm_extensions;
    config::adopt_user_preferences(editor);
    EXPECT_EQ(editor.font_size, 40.0f);
    EXPECT_EQ(editor.indent_width, 1u);
    EXPECT_EQ(editor.syntax_rules.asm_extensions, before);
    config::set_font_size(editor, 15);
    // Python serves as a second, independent JSON reader, and its dictionaries keep the order of
    // the keys in the file.
    auto python = run_program({"python3", "-c", R"(
import json, sys
d = json.load(open(sys.argv[1]))
print(",".join(d.keys()))
print(d["show_menu_bar"], d["font_size"], d["theme"], d["keymap_profile"])
)",
                               file()},
                              "", {"LC_ALL=C"});
    ASSERT_EQ(python.exit_status, 0) << python.err;
    // The windows and unknown keys are gone after the save, while show_menu_bar keeps the false it
    // was loaded with.
    EXPECT_EQ(python.out, "font_size,keymap_profile,theme,indent_width,wrap,asm_extensions,basic_auto_line_numbers,"
                          "show_menu_bar,recent_files,settings_page,help_page\nFalse 15.0 neon-retro vim\n");
    EXPECT_NE(read().find("\"font_size\": 15.0"), std::string::npos) << read();
}

TEST_F(Preferences, SettersThatChangeNothingWriteNothing) {
    EditorApp editor = fresh_editor();
    config::adopt_user_preferences(editor);
    // 15 is already the size in use, so nothing is saved and no file appears.
    config::set_font_size(editor, 15);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // 3 is raised to 8, which still differs from 15, so this change is saved.
    config::set_font_size(editor, 3);
    EXPECT_EQ(editor.font_size, 8.0f);
    EXPECT_TRUE(std::filesystem::exists(file()));
}

TEST_F(Preferences, VisibleRowsFollowTheChrome) {
    EditorApp editor = fresh_editor();
    struct Case {
        float font;
        bool menu;
        float chrome;
    };
    for (Case c : {Case{15, false, 86}, Case{30, false, 121}, Case{8, false, 54}, Case{15, true, 112},
                   Case{30, true, 160}, Case{8, true, 67.87f}}) {
        editor.font_size = c.font;
        // With cells one unit high the row count equals the height left over: 1000 - 67.87 =
        // 932.13 gives 932 rows.
        editor.cell_size.second = 1.0f;
        editor.menu_bar_shown = c.menu;
        editor.window_height = 1000.0f;
        config::recompute_visible_lines(editor);
        EXPECT_EQ(editor.active_pane().visible_lines, static_cast<std::size_t>(std::floor(1000.0f - c.chrome)))
            << c.font << " " << c.menu;
    }
    // The window is smaller than its chrome, yet one row must remain.
    editor.window_height = 10.0f;
    config::recompute_visible_lines(editor);
    EXPECT_EQ(editor.active_pane().visible_lines, 1u);
}

} // namespace
} // namespace editor::testing
