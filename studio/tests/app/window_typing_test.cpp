// Typing into the editor in the real window under Xvfb, in both key maps, as a user would with xdotool:
// text with accents and CJK, the key map's own editing keys, the save chord; the file on disk and the X
// clipboard (read with xclip) are checked after each script.

#include "app/app_fixture.hpp"
#include "app/program_run.hpp"
#include "app/window_run.hpp"

namespace studio::app::testing {
namespace {

struct Script {
    std::string name;
    std::string keymap; // the editor's keymap_profile
    // xdotool commands, each one run ("key ...", "type ...")
    std::vector<std::vector<std::string>> steps;
    // The file's expected text from the original text.
    std::function<std::string(const std::string&)> expected;
    std::string clipboard; // "first line": the edited first line is expected there; empty: not checked
};

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n') + 1);
}

// The template's first line as the standard-map script leaves it.
std::string edited_first_line(const std::string& original) {
    std::string line = first_line(original);
    line.pop_back();
    const auto last_word = line.rfind(' ') + 1;
    return "\u00e9\u65e5\u672c " + line.substr(0, last_word) + "X" + line.substr(last_word) + "!";
}

TEST(StudioWindowTyping, ScriptsInBothKeyMapsLeaveTheExpectedFileAndClipboard) {
    const std::vector<Script> scripts{
        {"vim: open a line above, yank, paste, undo and redo",
         "vim",
         {{"key", "g", "g", "O"},
          {"type", "; \u00e9\u65e5\u672c"},
          {"key", "Escape", "y", "y", "j", "p", "u", "ctrl+r"},
          {"key", "ctrl+shift+s"}},
         [](const std::string& original) {
             const std::string mark = "; \u00e9\u65e5\u672c\n";
             const std::string first = first_line(original);
             return mark + first + mark + original.substr(first.size());
         },
         ""},
        {"vim: a block of two lines' first column deleted",
         "vim",
         {{"key", "g", "g", "ctrl+v", "j", "d"}, {"key", "ctrl+shift+s"}},
         [](const std::string& original) {
             std::string text = original;
             text.erase(0, 1);
             text.erase(text.find('\n') + 1, 1);
             return text;
         },
         ""},
        {"standard: typed text, a word back with Alt+Left, the line selected and copied",
         "standard",
         {{"type", "\u00e9\u65e5\u672c "},
          {"key", "End", "alt+Left"},
          {"type", "X"},
          {"key", "End"},
          {"type", "!"},
          // In the standard key map Control itself stands for the Command key: Ctrl+C copies, Ctrl+S saves.
          {"key", "Home", "shift+End", "ctrl+c", "ctrl+s"}},
         [](const std::string& original) {
             return edited_first_line(original) + "\n" + original.substr(first_line(original).size());
         },
         "first line"},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        TempFolder home;
        // A UTF-8 locale for the program and for xdotool, which reads the text it types in the locale's encoding.
        XDisplay x(home.path(), {"LC_ALL=C.UTF-8"});
        ASSERT_TRUE(x.started());
        auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
        ASSERT_TRUE(made) << made.error();
        const auto file = made->root / "main.asm";
        const std::string original = read_file(file);
        home.write(".config/tamlore-editor/config.json", "{\"keymap_profile\": \"" + script.keymap + "\"}\n");

        // Keys for the characters beyond the keyboard's layout, there before the program reads the layout:
        // xdotool would otherwise remap a key for each such character while typing, which races with the
        // program's own reading of the changed layout.
        const auto mapped = run_with_env({"/usr/bin/xmodmap", "-e", "keycode 247 = eacute", "-e", "keycode 248 = U65E5",
                                          "-e", "keycode 249 = U672C"},
                                         x.env(), std::chrono::seconds(20));
        ASSERT_EQ(mapped.status, 0) << mapped.err;
        auto started = start_studio(x, home.path(), {made->root.string()});
        ASSERT_TRUE(started.program.started()) << started.program.start_error();
        ASSERT_FALSE(started.window.empty()) << read_file(home / "studio.log");
        // As a user waits to see the file before typing.
        ASSERT_FALSE(settled_screenshot(x, started.window, home / "shot.ppm").isNull());
        for (auto step : script.steps) {
            step.insert(step.begin(), "/usr/bin/xdotool");
            const auto pressed = run_with_env(step, x.env(), std::chrono::seconds(20));
            ASSERT_EQ(pressed.status, 0) << step.back() << ": " << pressed.err;
        }
        const std::string expected = script.expected(original);
        EXPECT_TRUE(eventually_true([&] { return read_file(file) == expected; }))
            << read_file(file) << read_file(home / "studio.log");
        if (!script.clipboard.empty()) {
            const auto clip =
                run_with_env({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, x.env(), std::chrono::seconds(10));
            EXPECT_EQ(clip.out, edited_first_line(original));
        }
        // The file is on disk a moment before the window hears that its save is done, and a quit while a save
        // runs asks about the unsaved document: as a user sees the save finish, the window's picture holds still.
        ASSERT_FALSE(settled_screenshot(x, started.window, home / "saved.ppm").isNull());
        EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
        EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
    }
}

} // namespace
} // namespace studio::app::testing
