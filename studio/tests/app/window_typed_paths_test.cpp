// Paths typed on vim's command line in the studio's window: a relative name after ":tabe" or ":e" is the
// project's file, wherever the studio was started from, and ":w" saves it back there.

#include "app/editor_window.hpp"

#include <filesystem>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class TypedPaths : public EditorWindowFixture {
  protected:
    void command(std::string_view line) {
        type(":");
        type(line);
        named(gui::NamedKey::Enter);
        ASSERT_TRUE(
            pump_until([&] { return !app_->editor.io_pending() && !app_->editor.active_document().is_loading(); }));
    }
    std::string active_path() const { return app_->editor.active_document().path.value_or(""); }
};

TEST_F(TypedPaths, RelativeNamesAfterTabeAndEAreTheProjectsFiles) {
    fs::create_directories(root_ / "lib");
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n", {{"notes.md", "# Notes\n"}, {"lib/io.asm", "; io\n"}}));
    app_->editor.keymap_profile = editor::app::KeymapProfile::Vim;
    // The studio runs from a folder that is not the project's, as it does when started from a menu.
    ASSERT_NE(fs::weakly_canonical(fs::current_path()), fs::weakly_canonical(root_));
    ASSERT_FALSE(fs::exists(fs::current_path() / "notes.md"));

    // ":tabe notes.md" shows the project's notes in a tab of their own.
    ASSERT_NO_FATAL_FAILURE(command("tabe notes.md"));
    EXPECT_EQ(active_path(), (root_ / "notes.md").string());
    EXPECT_EQ(text_of_editor(), "# Notes\n");
    EXPECT_TRUE(shows("notes.md")) << all_texts();

    // An edit and ":w" go back to that file, and nothing is written where the studio was started.
    type("iMy ");
    named(gui::NamedKey::Escape);
    ASSERT_NO_FATAL_FAILURE(command("w"));
    ASSERT_TRUE(pump_until([&] { return read_file(root_ / "notes.md") == "My # Notes\n"; }))
        << read_file(root_ / "notes.md");
    EXPECT_FALSE(fs::exists(fs::current_path() / "notes.md"));

    // ":e" with a name inside a folder of the project opens it in this pane.
    ASSERT_NO_FATAL_FAILURE(command("e lib/io.asm"));
    EXPECT_EQ(active_path(), (root_ / "lib/io.asm").string());
    EXPECT_EQ(text_of_editor(), "; io\n");

    // A new name is a new file of the project once saved.
    ASSERT_NO_FATAL_FAILURE(command("tabe fresh.asm"));
    EXPECT_EQ(active_path(), (root_ / "fresh.asm").string());
    type("i; fresh");
    named(gui::NamedKey::Escape);
    ASSERT_NO_FATAL_FAILURE(command("w"));
    ASSERT_TRUE(pump_until([&] { return read_file(root_ / "fresh.asm") == "; fresh"; }))
        << read_file(root_ / "fresh.asm");
    EXPECT_FALSE(fs::exists(fs::current_path() / "fresh.asm"));
}

} // namespace
} // namespace studio::app::testing
