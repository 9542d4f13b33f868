// What the window says about this build and about itself, read where the user reads it: the set-up chooser's
// help and the User's Manual say the build downloads nothing, Settings ▸ General says it asks no server, the file
// manager's About card names the tool as its menu row does with the program's version and its maker, Connections
// names where saved machines are seen again, the start page says what the ACME sample shows, a refused Close
// Project says why in the dock's status row with the chord the editor answers, and a new project's Search panel
// holds no hits of the project before it.

#include "app/editor_window.hpp"
#include "build/support.hpp"

#include <studio/app/dialogs/internal.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/product.hpp>

#include <file_manager/app/app.hpp>

namespace studio::app::testing {
namespace {

class WindowBuildTexts : public EditorWindowFixture {
  public:
    // Whether some drawn text holds the part.
    bool shows_part(std::string_view part) { return all_texts().find(part) != std::string::npos; }
};

TEST_F(WindowBuildTexts, TheChoosersHelpSaysTheBuildDownloadsNothing) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("File", "Set Up Machines…"));
    ASSERT_TRUE(pump_until([&] { return shows("Set Up Machines"); })) << all_texts();
    // The "?" marker stands 8 pixels after the title; a click on it pins its card open.
    const auto title = where("Set Up Machines");
    ASSERT_TRUE(title);
    const float s = dialogs::dialog_scale(studio().font_size);
    ui().click(QPointF(title->right() + 8 + 8 * s, title->center().y()));
    ui().render();
    EXPECT_TRUE(shows_part("this build downloads nothing")) << all_texts();
    EXPECT_FALSE(shows_part("Download")) << all_texts();
}

TEST_F(WindowBuildTexts, TheUsersManualOffersNoDownload) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    press_chord("⇧⌘D");
    ASSERT_EQ(studio().sidebar_panel, SidebarPanel::Docs);
    std::optional<QRectF> search;
    for (const auto& [bounds, text] : texts())
        if (text == "Search" && (!search || bounds.top() < search->top()))
            search = bounds;
    ASSERT_TRUE(search) << all_texts();
    ui().click(QPointF(search->left() - 40, search->center().y()));
    type("User's Manual");
    // The result row, however narrow the panel shortens it.
    std::optional<QRectF> row;
    for (const auto& [bounds, text] : texts())
        if (text.starts_with("User's Manual · "))
            row = bounds;
    ASSERT_TRUE(row) << all_texts();
    ui().click(row->center());
    ui().render();
    ASSERT_TRUE(pump_until([&] { return !studio().editor.io_pending(); }));
    const std::string page = text_of_editor();
    ASSERT_NE(page.find("# Tamlore Corvana — User's Manual"), std::string::npos) << page.substr(0, 200);
    EXPECT_NE(page.find("This build offers no downloads."), std::string::npos);
    EXPECT_NE(page.find("the wizard never downloads a tool"), std::string::npos);
    EXPECT_EQ(page.find("verified download"), std::string::npos);
    EXPECT_EQ(page.find("Download & build"), std::string::npos);
}

TEST_F(WindowBuildTexts, TheFileManagersAboutCardNamesTheToolAsItsMenuRowDoes) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("Window", "File Manager"));
    ASSERT_TRUE(pump_until([&] { return file_manager_tab::active(studio()); }));
    ASSERT_TRUE(choose("Help", "About Tamlore File Manager"));
    ASSERT_TRUE(pump_until([&] { return shows("About"); })) << all_texts();
    EXPECT_TRUE(shows("Tamlore File Manager")) << all_texts();
    EXPECT_FALSE(shows_part("Corvana File Manager")) << all_texts();
    // The tool inside the studio is the studio's build: the version its window's title gives, and its maker's
    // rights.
    const std::string_view title = window_title;
    ASSERT_TRUE(title.starts_with(std::string(product_name) + " "));
    EXPECT_TRUE(shows("Version " + std::string(title.substr(product_name.size() + 1)))) << all_texts();
    EXPECT_TRUE(shows("© 2026 Tamlore Labs")) << all_texts();
}

TEST_F(WindowBuildTexts, GeneralSettingsSayTheUpdateCheckAsksNoServer) {
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("File", "Settings…"));
    ASSERT_TRUE(pump_until([&] { return shows("Check for updates"); })) << all_texts();
    EXPECT_TRUE(shows("This build asks no server, so no check leaves this computer.")) << all_texts();
    // The "?" marker stands 6 s after the label; a click on its middle pins its help open.
    const auto updates = where("Updates");
    ASSERT_TRUE(updates) << all_texts();
    const float s = dialogs::dialog_scale(studio().font_size);
    ui().click(QPointF(updates->right() + 6 * s + 8 * s, updates->center().y()));
    ui().render();
    EXPECT_TRUE(shows_part("no update server")) << all_texts();
    EXPECT_FALSE(shows_part("our server")) << all_texts();
}

// A saved C64 Ultimate in the shared set-up, seen in the File Manager's Connections and asked to be removed.
TEST_F(WindowBuildTexts, ConnectionsNameWhereSavedMachinesAreSeenAgain) {
    // The file manager reads the shared set-up where HOME puts it.
    const build::testing::ScopedEnv home("HOME", (home_ / "user").c_str());
    std::filesystem::create_directories(home_ / "user/.config/tamlore-labs");
    project::testing::write_file(
        home_ / "user/.config/tamlore-labs/config.json",
        R"({"machines": [{"id": "u", "name": "C64U.LAN", "kind": "c64u", "address": "127.0.0.1"}],)"
        R"( "defaults": {"c64u": "u"}})");
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    ASSERT_TRUE(choose("Window", "File Manager"));
    ASSERT_TRUE(pump_until([&] { return file_manager_tab::active(studio()); }));
    ASSERT_TRUE(choose("Go", "Connections…"));
    using ::file_manager::app::ConnectionsSection;
    // The rail's entry for the section; its name may be drawn elsewhere too.
    const auto open_section = [&](std::string_view rail, ConnectionsSection want) {
        for (const auto& [bounds, text] : texts())
            if (text == rail && studio().file_manager.app->connections_section != want) {
                ui().click(bounds.center());
                ui().render();
            }
        return studio().file_manager.app->connections_section == want;
    };
    for (const auto& [rail, want] :
         {std::pair{"Apollo", ConnectionsSection::Apollo}, std::pair{"C64 Ultimate", ConnectionsSection::Ultimate}}) {
        ASSERT_TRUE(open_section(rail, want)) << rail << ": " << all_texts();
        EXPECT_TRUE(shows_part("Saved machines are the ones Settings ▸ Machine lists;")) << rail << ": " << all_texts();
        EXPECT_FALSE(shows_part("shared with Corvana")) << rail << ": " << all_texts();
    }
    ASSERT_TRUE(pump_until([&] { return shows_part("C64U.LAN"); })) << all_texts();
    click_text("Remove…");
    ASSERT_TRUE(pump_until([&] { return shows("Remove “C64U.LAN”?"); })) << all_texts();
    EXPECT_TRUE(shows("Removes “C64U.LAN” from the saved machines, here and in Settings ▸ Machine.")) << all_texts();
    EXPECT_FALSE(shows_part("File Manager and Corvana")) << all_texts();
}

// With no project, once the first start's chooser is closed, the start page lists the samples with their lessons.
TEST_F(WindowBuildTexts, TheStartPageSaysWhatTheAcmeSampleShows) {
    start();
    ui_ = std::make_unique<gui::Headless<WindowOf, Message>>(WindowOf{app_.get()}, window_of_application(),
                                                             QSize(1024, 768));
    send(msg::Event{gui::window::Resized{QSize(1024, 768)}});
    ui().render();
    named(gui::NamedKey::Escape);
    ASSERT_TRUE(pump_until([&] { return shows_part("Sample projects"); })) << all_texts();
    EXPECT_TRUE(shows("C64 · assembly (ACME) — the BASIC upstart (10 SYS 2061) laid out by hand, byte by byte"))
        << all_texts();
    EXPECT_FALSE(shows_part("KickAssembler writes")) << all_texts();
}

// The refusal reads in the dock's status row whichever tab it showed, with ⌘S as each profile presses it.
TEST_F(WindowBuildTexts, ARefusedCloseProjectSaysWhyWhereverTheDockIs) {
    using editor::app::KeymapProfile;
    const struct {
        KeymapProfile profile;
        const char* refusal;
    } cases[] = {{KeymapProfile::Vim, "unsaved changes — save first (:w / Ctrl+Shift+S)"},
                 {KeymapProfile::Standard, "unsaved changes — save first (:w / Ctrl+S)"}};
    ASSERT_NO_FATAL_FAILURE(open_window("        rts\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        studio().editor.keymap_profile = c.profile;
        studio().focus = Region::Editor;
        ASSERT_TRUE(choose("Window", "Source Control"));
        ASSERT_EQ(studio().bottom_tab, BottomTab::SourceControl);
        if (c.profile == KeymapProfile::Vim) {
            type("ix");
            named(gui::NamedKey::Escape);
        } else {
            type("x");
        }
        ASSERT_TRUE(studio().editor.has_unsaved_changes());
        ASSERT_TRUE(choose("File", "Close Project"));
        EXPECT_TRUE(studio().has_project());
        // The Build tab, whose status row holds the studio's notices, comes to the front to say it.
        EXPECT_EQ(studio().bottom_tab, BottomTab::Build);
        EXPECT_TRUE(shows(c.refusal)) << all_texts();
        // What the refusal names saves, and the project then closes.
        const auto press = ui::keys::chord_keys(c.profile == KeymapProfile::Vim ? 1 : 0, "⌘S");
        key(gui::Key::character(press.key == "S" ? "s" : press.key), press.modifiers);
        ASSERT_TRUE(pump_until([&] { return !studio().editor.has_unsaved_changes(); })) << all_texts();
    }
}

TEST_F(WindowBuildTexts, ANewProjectsSearchPanelHoldsNoHitsOfTheOneBefore) {
    ASSERT_NO_FATAL_FAILURE(open_window("zebra_label\n        rts\n"));
    press_chord("⇧⌘F");
    ASSERT_EQ(studio().bottom_tab, BottomTab::Search);
    type("zebra_label");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return studio().search.last && !studio().search.running; })) << all_texts();
    ASSERT_TRUE(shows_part("1 hit for zebra_label")) << all_texts();
    const auto old_root = studio().project->root;

    // New projects go to a folder of the test's own.
    studio().projects_dir = home_ / "projects";
    std::filesystem::create_directories(*studio().projects_dir);
    press_chord("⇧⌘N");
    ASSERT_TRUE(studio().dialogs.new_project);
    type("second");
    named(gui::NamedKey::Enter);
    ASSERT_TRUE(pump_until([&] { return studio().has_project() && studio().project->root != old_root; }))
        << all_texts();
    ASSERT_EQ(studio().bottom_tab, BottomTab::Search);
    EXPECT_FALSE(studio().search.last);
    EXPECT_FALSE(shows_part("zebra_label:")) << all_texts();
    EXPECT_FALSE(shows_part("hit for zebra_label")) << all_texts();
}

} // namespace
} // namespace studio::app::testing
