// Where the keys go in the studio's window, headless, as a user presses and points: into what just opened,
// back to what was pressed, to the innermost thing open on Escape; and every chord a menu row shows does
// what that row says, each chord shown once.

#include "app/editor_window.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/wizard/flow.hpp>

#include <map>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class WindowKeysGo : public EditorWindowFixture {
  public:
    // Every row of the bar that shows a chord, as "Title ▸ Label" by the chord it shows.
    std::multimap<std::string, std::string> shown_chords() {
        std::multimap<std::string, std::string> out;
        for (const auto& menu : menu_bar::studio_menus(studio()))
            for (const auto& entry : menu.entries)
                if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry); item && item->shortcut)
                    out.emplace(*item->shortcut, menu.title + " ▸ " + item->label);
        return out;
    }
    void expect_each_chord_once() {
        const auto shown = shown_chords();
        for (auto at = shown.begin(); at != shown.end(); at = shown.upper_bound(at->first)) {
            const auto [first, last] = shown.equal_range(at->first);
            std::string rows;
            for (auto row = first; row != last; ++row)
                rows += row->second + "; ";
            EXPECT_EQ(std::distance(first, last), 1) << at->first << " is shown on " << rows;
        }
    }
    std::optional<std::string> shortcut_of(std::string_view title, std::string_view label) {
        const auto item = menu_item(title, label);
        EXPECT_TRUE(item) << title << " ▸ " << label;
        return item ? item->shortcut : std::nullopt;
    }
};

TEST_F(WindowKeysGo, NewProjectOpensWithTheKeysInItsNameAndReturnCreates) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n"));
    studio().projects_dir = home_ / "projects";
    fs::create_directories(home_ / "projects");
    press_chord("⇧⌘N");
    ASSERT_TRUE(studio().dialogs.new_project);
    type("space-game");
    EXPECT_EQ(studio().dialogs.new_project->name, "space-game") << "the Name field did not have the keys";
    named(gui::NamedKey::Enter);
    EXPECT_TRUE(pump_until([&] { return fs::exists(home_ / "projects" / "space-game" / "tamlore-project.json"); }))
        << all_texts();
}

TEST_F(WindowKeysGo, APressOnAnEditorTabGivesTheEditorTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n", {{"other.asm", "; other\n"}}));
    studio().editor.keymap_profile = editor::app::KeymapProfile::Standard;
    studio().editor.open_file_at((root_ / "other.asm").string(), 1, 1);
    ASSERT_TRUE(pump_until([&] { return studio().editor.active_document().path == (root_ / "other.asm").string(); }));
    // The Explorer takes the keyboard with its chord, as it does with a click in it.
    press_chord("⇧⌘E");
    if (studio().focus != Region::Sidebar)
        press_chord("⇧⌘E");
    ASSERT_EQ(studio().focus, Region::Sidebar);
    // A press on the first tab's name in the strip, above the text.
    std::optional<QRectF> tab;
    for (const auto& [bounds, text] : texts())
        if (text == "main.asm" && bounds.left() > studio().layout().editor().x &&
            bounds.top() < studio().layout().editor().y + 40)
            tab = bounds;
    ASSERT_TRUE(tab) << all_texts();
    ui().click(tab->center());
    ui().render();
    ASSERT_EQ(studio().editor.active_document().path, (root_ / "main.asm").string());
    EXPECT_EQ(studio().focus, Region::Editor);
    type("x");
    EXPECT_EQ(text_of_editor(), "x; main\n");
}

TEST_F(WindowKeysGo, EscapeOnAHelpCardInTheSetUpWizardClosesTheCardOnly) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n"));
    ASSERT_TRUE(choose("File", "Set Up Commodore 64…"));
    // Its first page once it has looked for the tools, with a help marker beside each need.
    ASSERT_TRUE(pump_until([&] { return wizard_flow::any_open(studio()) && shows("Needs: Java runtime"); }))
        << all_texts();
    const auto need = where("Needs: Java runtime");
    ASSERT_TRUE(need);
    std::optional<QPointF> marker;
    for (double x = need->right() + 1; !marker && x < need->right() + 80; x += 2) {
        ui().move_to(QPointF(x, need->center().y()));
        if (ui().host().cursor_shape() == gui::CursorShape::Pointer)
            marker = QPointF(x + 3, need->center().y());
    }
    ASSERT_TRUE(marker) << "no help marker beside the need";
    const auto before = texts().size();
    ui().click(*marker);
    ui().render();
    ASSERT_GT(texts().size(), before) << "the help card did not open";
    named(gui::NamedKey::Escape);
    EXPECT_TRUE(wizard_flow::any_open(studio())) << "Escape closed the wizard under its help card";
    EXPECT_EQ(texts().size(), before) << "the help card stayed open";
    // The next Escape is the wizard's.
    named(gui::NamedKey::Escape);
    EXPECT_FALSE(wizard_flow::any_open(studio()));
}

TEST_F(WindowKeysGo, EachChordAMenuShowsDoesWhatItsRowSaysAndShowsOnce) {
    ASSERT_NO_FATAL_FAILURE(open_window("; main\n"));
    for (auto profile : {editor::app::KeymapProfile::Standard, editor::app::KeymapProfile::Vim}) {
        SCOPED_TRACE(profile == editor::app::KeymapProfile::Vim ? "vim" : "standard");
        studio().editor.keymap_profile = profile;
        expect_each_chord_once();
        // The studio answers ⇧⌘D with the Docs panel, so the editor's Git Diff row does not show it; vim's
        // command for it stays.
        EXPECT_EQ(shortcut_of("View", "Git Diff"),
                  profile == editor::app::KeymapProfile::Vim ? std::optional<std::string>(":gdiff") : std::nullopt);
        EXPECT_EQ(shortcut_of("File", "Quit"), "Ctrl+Shift+Q");
    }
    // In the vim profile plain Control is vim's: the editor's own chords show, and are, Control+Shift ones.
    ASSERT_EQ(studio().editor.keymap_profile, editor::app::KeymapProfile::Vim);
    EXPECT_EQ(shortcut_of("File", "Open…"), "Ctrl+Shift+O");
    EXPECT_EQ(shortcut_of("View", "Help"), "Ctrl+Shift+/");
    const auto dialogs_before = ui().host().dialogs().size();
    key(gui::Key::character("o"), ctrl(true));
    EXPECT_TRUE(pump_until([&] { return ui().host().dialogs().size() == dialogs_before + 1; }))
        << "Ctrl+Shift+O opened no file dialog";
    key(gui::Key::character("/"), ctrl(true));
    EXPECT_TRUE(studio().editor.help_open) << "Ctrl+Shift+/ opened no help";

    // With a MEGA65 target the reset chord is the MEGA65-mode reset's, shown there only.
    studio().editor.help_open = false;
    for (const char* target : {"mega65-etherload", "c64-ultimate"}) {
        SCOPED_TRACE(target);
        for (auto& each : studio().project->manifest.targets)
            each.run_target = target;
        expect_each_chord_once();
        const bool mega65 = std::string_view(target) == "mega65-etherload";
        EXPECT_EQ(shortcut_of("Machine", "Reset"), mega65 ? std::nullopt : std::optional<std::string>("Ctrl+Alt+R"));
        EXPECT_EQ(shortcut_of("Machine", "Reset → MEGA65 Mode"),
                  mega65 ? std::optional<std::string>("Ctrl+Alt+R") : std::nullopt);
    }
}

} // namespace
} // namespace studio::app::testing
