/*
 * Sends key presses to an editor whose active tab belongs to the host instead of showing a
 * document. Chords for font size, settings, closing and switching tabs still act there, while
 * other keys must leave the text tab's document alone. In the Vim profile a colon also opens a
 * command line, held in host_command_line. Closing goes through a queue of requests that the test
 * collects with take_host_requests.
 */
#include "app/app_fixtures.hpp"
#include "modes/key_fixture.hpp"

#include <gtest/gtest.h>

namespace editor::testing {
namespace {

using namespace app;
using gui::NamedKey;

// An editor with a text tab followed by the File Manager's page, which is active.
EditorApp with_file_manager(KeymapProfile profile) {
    EditorApp editor = editor_with("text", profile);
    (void)editor.open_or_activate_host_tab("studio-file-manager", "Files");
    EXPECT_TRUE(editor.active_is_host_tab());
    return editor;
}

TEST(HostPageKeys, ChordsWorkAndEverythingElseIsSwallowed) {
    for (auto profile : {KeymapProfile::Standard, KeymapProfile::Vim}) {
        EditorApp editor = with_file_manager(profile);
        // The two profiles reach the same chords with different modifiers, so one loop body can
        // check both.
        const gui::Modifiers command = profile == KeymapProfile::Standard ? ctrl() : ctrl(true);
        press(editor, char_press("s", command));
        press(editor, named_press(NamedKey::ArrowLeft));
        press(editor, char_press("x"));
        EXPECT_TRUE(editor.active_is_host_tab());
        for (const auto& [id, document] : editor.documents)
            EXPECT_EQ(document.text()->buffer().text().to_string(), "text") << "nothing reaches a document";
        EXPECT_TRUE(editor.take_host_requests().empty());

        press(editor, char_press("=", command));
        EXPECT_EQ(editor.font_size, 16.0f);
        press(editor, char_press("0", command));
        EXPECT_EQ(editor.font_size, 15.0f);
        press(editor, char_press(",", command));
        EXPECT_TRUE(editor.settings_shown);
        press(editor, named_press(NamedKey::Escape));
        EXPECT_FALSE(editor.settings_shown);

        // The editor does not close a host tab by itself: the chord queues one request carrying
        // the id the tab was opened with.
        press(editor, char_press("w", command));
        auto requests = editor.take_host_requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], HostRequest(host_request::CloseHostTab{"studio-file-manager"}));
        EXPECT_TRUE(editor.active_is_host_tab()) << "the tab stays until the host agrees";

        // This chord takes plain ctrl() in both profiles, and it works while the close request is
        // still unanswered.
        press(editor, named_press(NamedKey::Tab, ctrl()));
        EXPECT_FALSE(editor.active_is_host_tab());
    }
}

TEST(HostPageKeys, VimTabCommandLine) {
    EditorApp editor = with_file_manager(KeymapProfile::Vim);
    press(editor, char_press(":"));
    ASSERT_TRUE(editor.host_command_line);
    EXPECT_EQ(*editor.host_command_line, "");
    press(editor, named_press(NamedKey::Backspace));
    ASSERT_TRUE(editor.host_command_line) << "Backspace on an empty line leaves it open";
    // No tab command has this name, so Enter closes the line and leaves the same tab active.
    type_text(editor, "tabx");
    EXPECT_EQ(*editor.host_command_line, "tabx");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_FALSE(editor.host_command_line);
    EXPECT_TRUE(editor.active_is_host_tab());

    press(editor, char_press(":"));
    // The extra "q" gives Backspace something to remove: "tabnq" becomes "tabn", which Enter then
    // runs.
    type_text(editor, "tabnq");
    press(editor, named_press(NamedKey::Backspace));
    EXPECT_EQ(*editor.host_command_line, "tabn");
    press(editor, named_press(NamedKey::Enter));
    EXPECT_FALSE(editor.host_command_line);
    EXPECT_FALSE(editor.active_is_host_tab()) << "':tabn' goes to the next tab (wrapping to the text tab)";
}

TEST(HostPageKeys, StandardProfileHasNoCommandLine) {
    EditorApp editor = with_file_manager(KeymapProfile::Standard);
    press(editor, char_press(":"));
    // Unset means no line is open; an open line with nothing typed holds an empty string instead.
    EXPECT_FALSE(editor.host_command_line);
}

} // namespace
} // namespace editor::testing
