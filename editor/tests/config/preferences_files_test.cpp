// The preferences file as the user may leave it: files the editor cannot use are kept byte for byte
// and said so once, and a write the disk refuses is said once too.

#include "app/app_fixtures.hpp"
#include "app/io_fixtures.hpp"
#include "config/home_fixture.hpp"

#include <editor/settings/preferences.hpp>

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace app;

using PreferencesFiles = OwnHome;

// Every case also holds a font size of 20 or 21, so reading even part of the file would show up as
// something other than the default 15.
TEST_F(PreferencesFiles, UnusableFilesLoadDefaultsAndAreNeverRewritten) {
    struct Case {
        std::string what;
        std::string text;
        // Looked up as a part of the status text, so the wording around it is free to differ.
        std::string reason; // what the status gives as the reason
    };
    const std::vector<Case> cases{
        {"a key given twice", R"({"font_size": 20.0, "indent_width": 2, "font_size": 21.0})", "font_size"},
        {"a number as text", R"({"indent_width": "2", "font_size": 20.0})", "invalid type: string \"2\""},
        {"a wrong type inside a saved window", R"({"font_size": 20.0, "windows": [{"tabs": 3}]})",
         "invalid type: integer `3`"},
        {"a wrong type inside a saved tab", R"({"font_size": 20.0, "tabs": [{"title": 7}]})",
         "invalid type: integer `7`"},
        {"a list for a flag", R"({"font_size": 20.0, "wrap": [true]})", "invalid type: sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        EditorApp editor = fresh_editor();
        config::adopt_user_preferences(editor);
        EXPECT_EQ(editor.font_size, 15.0f) << "the whole file is set aside";
        EXPECT_EQ(editor.indent_width, 4u);
        EXPECT_FALSE(editor.wrap);

        // Two changes that would each normally save: neither the first nor a repeated attempt may
        // touch the file.
        config::set_font_size(editor, 18);
        config::set_font_size(editor, 20);
        EXPECT_EQ(read(), c.text);
        ASSERT_TRUE(editor.status);
        EXPECT_EQ(editor.status->tone, io::Tone::Attention);
        EXPECT_TRUE(editor.status->text.starts_with("Preferences not saved: ")) << editor.status->text;
        EXPECT_NE(editor.status->text.find(c.reason), std::string::npos) << editor.status->text;
        // The status has to stay on one line, even when the parser's message does not.
        EXPECT_EQ(editor.status->text.find('\n'), std::string::npos) << editor.status->text;
    }
}

TEST_F(PreferencesFiles, AWriteTheDiskRefusesIsSaidOnce) {
    // Permission bits would not stop a test run as root, but a read-only mount refuses the write
    // for root too.
    ScratchMount read_only(home_ / "read-only", "ro,size=64k");
    ASSERT_TRUE(read_only.ok());
    EditorApp editor = fresh_editor();
    // The explicit path replaces the one under HOME, so the later saves go to the mount.
    config::adopt_user_preferences(editor, read_only / "config.json");

    config::set_font_size(editor, 18);
    EXPECT_EQ(editor.font_size, 18.0f) << "the change still holds in memory";
    ASSERT_TRUE(editor.status);
    EXPECT_EQ(editor.status->tone, io::Tone::Attention);
    EXPECT_TRUE(editor.status->text.starts_with("Preferences not saved: ")) << editor.status->text;
    EXPECT_NE(editor.status->text.find("Read-only file system"), std::string::npos) << editor.status->text;
    // Cleared so that a status found after the next two changes could only be a second report.
    editor.status.reset();
    config::set_font_size(editor, 19);
    config::set_font_size(editor, 20);
    // The streamed text is evaluated just when the check fails, so the empty status is not read on
    // success.
    EXPECT_FALSE(editor.status) << editor.status->text;
    EXPECT_FALSE(std::filesystem::exists(read_only / "config.json"));
}

} // namespace
} // namespace editor::testing
