// Control with "," in the studio's window, in both key profiles, wherever the editor area has the keyboard: over
// a document the File Manager is writing, over the start page, over the File Manager's tab and over a plain
// document. No row of the studio's menus shows that chord, so it does nothing; the editor's own settings dialog
// (which the studio never shows) does not open. Control+Shift+"," is the chord the Settings… row shows, and it
// opens the studio's Settings.

#include "app/editor_window.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/services/gate.hpp>

namespace studio::app::testing {
namespace {

using editor::app::KeymapProfile;

enum class Place { LockedDocument, StartPage, FileManagerTab, Document };

struct Case {
    KeymapProfile profile;
    Place place;
    std::string_view name;
};

const Case kCases[] = {
    {KeymapProfile::Standard, Place::LockedDocument, "standard, a document the File Manager writes"},
    {KeymapProfile::Standard, Place::StartPage, "standard, the start page"},
    {KeymapProfile::Standard, Place::FileManagerTab, "standard, the File Manager tab"},
    {KeymapProfile::Standard, Place::Document, "standard, a document"},
    {KeymapProfile::Vim, Place::LockedDocument, "vim, a document the File Manager writes"},
    {KeymapProfile::Vim, Place::StartPage, "vim, the start page"},
    {KeymapProfile::Vim, Place::FileManagerTab, "vim, the File Manager tab"},
    {KeymapProfile::Vim, Place::Document, "vim, a document"},
};

class WindowSettingsChord : public EditorWindowFixture {
  public:
    // A fresh window in the profile with the editor area's keyboard at the place.
    void go_to(const Case& c) {
        ASSERT_NO_FATAL_FAILURE(open_window("; main\n        rts\n"));
        studio().editor.keymap_profile = c.profile;
        studio().focus = Region::Editor;
        switch (c.place) {
        case Place::LockedDocument: {
            // An approved File Manager operation on the open file, as while its copy onto it runs.
            const auto identity = services::gate::identity(root_ / "main.asm");
            ASSERT_TRUE(identity);
            studio().file_gate.approvals[1] = {*identity};
            ASSERT_TRUE(pump_until([&] { return studio().editor.active_document_locked(); }));
            break;
        }
        case Place::StartPage:
            ASSERT_TRUE(choose("Window", "Open Start Page"));
            ASSERT_TRUE(studio().editor.is_start_page_active());
            break;
        case Place::FileManagerTab:
            ASSERT_TRUE(choose("Window", "File Manager"));
            ASSERT_TRUE(pump_until([&] { return file_manager_tab::active(studio()); }));
            break;
        case Place::Document:
            break;
        }
        ui().render();
    }

    // The rows of the studio's menus that show the chord.
    std::vector<std::string> rows_showing(std::string_view shortcut) {
        std::vector<std::string> rows;
        for (const auto& menu : menu_bar::studio_menus(studio()))
            for (const auto& entry : menu.entries)
                if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry); item && item->shortcut == shortcut)
                    rows.push_back(menu.title + " ▸ " + item->label);
        return rows;
    }
};

TEST_F(WindowSettingsChord, ControlCommaDoesNothingAndTheSettingsRowsChordOpensTheStudiosSettings) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ui_.reset();
        app_.reset();
        go_to(c);
        if (HasFatalFailure())
            continue;
        EXPECT_EQ(rows_showing("Ctrl+,"), std::vector<std::string>{}) << "a row would say what the chord does";
        const std::string before = all_texts();

        key(gui::Key::character(","), ctrl());
        EXPECT_FALSE(studio().editor.settings_shown) << "the editor's own settings dialog is never shown";
        EXPECT_FALSE(shows("Tab Groups")) << all_texts();
        EXPECT_FALSE(studio().dialogs.settings.has_value());
        EXPECT_EQ(all_texts(), before) << "nothing changes";

        const auto settings_rows = rows_showing("Ctrl+Shift+,");
        ASSERT_EQ(settings_rows.size(), 1u);
        EXPECT_TRUE(settings_rows.front().ends_with(" ▸ Settings…")) << settings_rows.front();
        key(gui::Key::character(","), ctrl(true));
        // The dialog opens once its job has read the set-up and the settings.
        EXPECT_TRUE(pump_until([&] { return studio().dialogs.settings.has_value(); })) << all_texts();
        EXPECT_FALSE(studio().editor.settings_shown);
    }
}

} // namespace
} // namespace studio::app::testing
