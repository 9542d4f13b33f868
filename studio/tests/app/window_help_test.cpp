// The editor's help inside the studio: the keys its hint names work, and its rows say what the studio's
// keys do there.

#include "app/editor_window.hpp"

#include <studio/shortcuts/registry.hpp>

#include <editor/help/help.hpp>

namespace studio::app::testing {
namespace {

class WindowHelp : public EditorWindowFixture {
  public:
    void open_help() {
        ASSERT_TRUE(choose("View", "Help"));
        ASSERT_TRUE(studio().editor.help_open) << all_texts();
    }
    std::string title(std::string_view page) { return std::string(page) + " — Tamlore Corvana 1.5.0-beta.7"; }

    // How far the scrollable with this id is scrolled down now, as last laid out.
    double scrolled_by(const std::string& id) {
        struct Finder : gui::Operation {
            std::string wanted;
            std::optional<double> offset;
            void scrollable(const std::optional<gui::Id>& id, const QRectF&, const QRectF&, QPointF at,
                            gui::ScrollTarget&) override {
                if (id == gui::Id(wanted))
                    offset = at.y();
            }
        };
        auto finder = std::make_shared<Finder>();
        finder->wanted = id;
        ui().runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
        EXPECT_TRUE(finder->offset) << id << " is not drawn";
        return finder->offset.value_or(-1);
    }
};

TEST_F(WindowHelp, TheHintsKeysChangeTheCategoryAndScroll) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_NO_FATAL_FAILURE(open_help());
    ASSERT_TRUE(shows("← / → or Tab: category · ↑ / ↓: scroll · Esc: close")) << all_texts();
    ASSERT_TRUE(shows(title("General"))) << all_texts();

    // Right and Tab go on round the rail, Left and Shift+Tab go back, and the choice is remembered.
    struct Step {
        gui::NamedKey key;
        bool shift;
        const char* page;
    };
    const Step steps[] = {
        {gui::NamedKey::ArrowRight, false, "Tab strip"}, {gui::NamedKey::Tab, false, "Windows"},
        {gui::NamedKey::Tab, true, "Tab strip"},         {gui::NamedKey::ArrowLeft, false, "General"},
        {gui::NamedKey::ArrowLeft, false, "Vim"},        {gui::NamedKey::ArrowRight, false, "General"}};
    for (const Step& step : steps) {
        gui::Modifiers held;
        held.shift = step.shift;
        named(step.key, held);
        EXPECT_TRUE(shows(title(step.page))) << step.page << ": " << all_texts();
        EXPECT_TRUE(studio().editor.help_open);
    }

    // The Vim page is long: Down scrolls it, Up scrolls it back.
    named(gui::NamedKey::ArrowLeft);
    ASSERT_TRUE(shows(title("Vim"))) << all_texts();
    const std::string page_id = editor::help::scroll_id(editor::help::HelpPage::Vim);
    ASSERT_EQ(scrolled_by(page_id), 0.0);
    named(gui::NamedKey::ArrowDown);
    named(gui::NamedKey::ArrowDown);
    EXPECT_GT(scrolled_by(page_id), 40.0);
    named(gui::NamedKey::ArrowUp);
    named(gui::NamedKey::ArrowUp);
    EXPECT_EQ(scrolled_by(page_id), 0.0);
    EXPECT_EQ(studio().editor.help_page, "vim");

    named(gui::NamedKey::Escape);
    EXPECT_FALSE(studio().editor.help_open);
    EXPECT_FALSE(shows(title("Vim")));
}

TEST_F(WindowHelp, InTheStudioItsRowsSayWhatTheStudiosKeysDo) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_NO_FATAL_FAILURE(open_help());
    const auto words = [](std::string_view action) {
        const auto* row = shortcuts::find_action(action);
        EXPECT_NE(row, nullptr) << action;
        return row ? *row->label_for(shortcuts::LabelStyle::Words) : std::string();
    };

    // General: Settings is the studio's dialog, on the studio's chord.
    EXPECT_TRUE(shows(words("Settings…"))) << all_texts();
    EXPECT_FALSE(shows("Ctrl+,")) << all_texts();

    // Windows: the studio's window, not the editor's new windows.
    named(gui::NamedKey::ArrowRight);
    named(gui::NamedKey::ArrowRight);
    ASSERT_TRUE(shows(title("Windows"))) << all_texts();
    EXPECT_FALSE(shows("New window - its own tabs and layout")) << all_texts();
    EXPECT_TRUE(shows(words("Show Files"))) << all_texts();
    EXPECT_TRUE(shows(words("Focus Terminal"))) << all_texts();

    // Workspace: the Explorer, not the Workspace menu the studio does not have.
    named(gui::NamedKey::ArrowRight);
    ASSERT_TRUE(shows(title("Workspace"))) << all_texts();
    EXPECT_FALSE(shows("Workspace menu")) << all_texts();
    EXPECT_TRUE(shows("Show Files - the project's Explorer")) << all_texts();

    // On every page a key the studio keeps for itself is named by what the studio does with it.
    for (int i = 0; i < 7; ++i) {
        const auto page = static_cast<editor::help::HelpPage>(i);
        for (const auto& row : editor::help::page_rows(studio().editor, page))
            for (const auto& shortcut : shortcuts::registry())
                if (shortcut.works_everywhere && row.keys == *shortcut.label_for(shortcuts::LabelStyle::Words)) {
                    std::string_view action = shortcut.action;
                    if (action.ends_with("…"))
                        action.remove_suffix(std::string_view("…").size());
                    EXPECT_NE(row.description.find(action), std::string::npos)
                        << editor::help::page_label(page) << ": " << row.keys << " " << row.description;
                }
    }
}

// The Keyboard Shortcuts dialog's note points at the editor's help: the menu row it names is there, and the chord
// it names opens the help, in either key profile.
TEST_F(WindowHelp, TheShortcutsNoteNamesARowAndAChordThatOpenTheHelp) {
    using editor::app::KeymapProfile;
    const struct {
        KeymapProfile profile;
        const char* chord;
        gui::Modifiers held;
    } cases[] = {{KeymapProfile::Vim, "Ctrl+Shift+/", ctrl(true)}, {KeymapProfile::Standard, "Ctrl+/", ctrl()}};
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        studio().editor.keymap_profile = c.profile;
        ASSERT_TRUE(choose("Help", "Keyboard Shortcuts…"));
        const std::string note =
            std::string("Editor keys (motions, editing, search): View ▸ Help, or ") + c.chord + " with a project open.";
        EXPECT_TRUE(shows(note)) << all_texts();
        EXPECT_TRUE(menu_item("View", "Help"));
        named(gui::NamedKey::Escape);
        ASSERT_FALSE(studio().dialogs.shortcuts);
        key(gui::Key::character("/"), c.held);
        EXPECT_TRUE(studio().editor.help_open);
        EXPECT_TRUE(shows("General — Tamlore Corvana 1.5.0-beta.7")) << all_texts();
        named(gui::NamedKey::Escape);
        EXPECT_FALSE(studio().editor.help_open);
    }
}

} // namespace
} // namespace studio::app::testing
