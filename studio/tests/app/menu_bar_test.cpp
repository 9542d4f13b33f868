// The studio's menu bar inside the running state: the bar built from the real editor's menus, the keys
// that drive it, and what a visible menu holds back.

#include "app/app_fixture.hpp"

#include <studio/app/dialogs/internal.hpp>
#include <studio/app/menu_bar.hpp>

#include <thread>

namespace studio::app::testing {
namespace {

using Item = ui::menu::Item<Message>;
using Menus = std::vector<ui::menu::Menu<Message>>;

// Three targets that differ in how they run. `u64` is both the default and the first listed, so a
// test that opens this project starts on a `c64-ultimate` run target. It is the only target for
// which the Pause and Resume labels are checked. The walk through the targets below counts to
// three, so a target added here needs that count raised too.
constexpr std::string_view machines_project = R"({"version": 1, "name": "boards", "default_target": "u64",
 "targets": [
  {"name": "u64", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme", "toolchain": "acme",
   "run_target": "c64-ultimate", "entry": "main.asm"},
  {"name": "m65", "machine": "mega65", "language": "45gs02-assembly", "dialect": "acme", "toolchain": "acme",
   "run_target": "mega65-etherload", "entry": "main.asm"},
  {"name": "vice", "machine": "c64", "language": "6502-acme-assembly", "dialect": "acme", "toolchain": "acme",
   "run_target": "vice-x64sc", "entry": "main.asm"}]})";

std::vector<std::string> titles(const Menus& menus) {
    std::vector<std::string> out;
    for (const auto& menu : menus)
        out.push_back(menu.title);
    return out;
}

// Anything that is not an item becomes "-", so a test can look for a separator by text and check
// what stands next to it.
std::vector<std::string> labels(const ui::menu::Menu<Message>& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu.entries) {
        const auto* item = std::get_if<Item>(&entry);
        out.push_back(item ? item->label : "-");
    }
    return out;
}

// Gives the first match in bar order, or null when no menu holds the label. The pointer leads into
// the vector passed in, so callers keep the menus in a local variable for as long as they read the
// item.
const Item* find(const Menus& menus, std::string_view label) {
    for (const auto& menu : menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<Item>(&entry); item && item->label == label)
                return item;
    return nullptr;
}

// Counts over the whole bar, not one menu, so an entry offered both by the editor's menus and by
// the studio's own shows up as 2.
std::size_t count(const Menus& menus, std::string_view label) {
    std::size_t n = 0;
    for (const auto& menu : menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<Item>(&entry); item && item->label == label)
                ++n;
    return n;
}

// A press with no modifiers: the key and the modified key are the same.
gui::Event key(gui::NamedKey named) {
    gui::keyboard::KeyPressed press;
    press.key = gui::Key::named(named);
    press.modified_key = press.key;
    return gui::keyboard::Event{press};
}

class MenuBar : public StudioFixture {
  protected:
    // Writes the manifest and the `main.asm` that all three targets name as their entry, and
    // returns the folder, which is what `start` is given.
    std::filesystem::path make_project() {
        home_.write("boards/tamlore-project.json", std::string(machines_project));
        home_.write("boards/main.asm", "; main\n");
        return home_ / "boards";
    }

    // The key goes in as an event message, so the bar's state changes through the studio's own
    // update and not by the test writing it.
    void press(gui::NamedKey named) { send(msg::Event{key(named)}); }
};

TEST_F(MenuBar, WithoutAProjectTheBarIsTheSmallFileMenuAndTheStudiosMenus) {
    start();
    auto menus = menu_bar::studio_menus(*app_);
    EXPECT_EQ(titles(menus), (std::vector<std::string>{"File", "Build", "Machine", "Window", "Help"}));
    EXPECT_EQ(labels(menus[0]).back(), "Quit");
    EXPECT_EQ(find(menus, "Quit")->shortcut, "Ctrl+Shift+Q");
    // These entries stay in the bar without a project and are only disabled: each must be found
    // before its flag is read.
    for (const char* disabled : {"Build", "Build and Run", "Create Distribution Image", "Use Active File as Entry",
                                 "Put Assets on MEGA65", "Reset", "Reboot", "Pause", "File Manager", "Source Control",
                                 "Search in Files…", "Close Project", "Switch Target"})
        EXPECT_FALSE(find(menus, disabled)->enabled) << disabled;
    // Every item sends MenuChosen around its own message.
    for (const auto& menu : menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<Item>(&entry)) {
                // The wrapper matters because a bare message such as `SidebarToggled` is held back
                // while a menu is open, whereas `MenuChosen` closes the bar first and then runs
                // what it carries.
                EXPECT_TRUE(std::holds_alternative<msg::MenuChosen>(item->message)) << item->label;
            }
}

TEST_F(MenuBar, WithTheEditorInFrontTheEditorsMenusLeadWithTheProjectEntriesInside) {
    start(make_project().string());
    ASSERT_TRUE(app_->has_project());
    auto menus = menu_bar::studio_menus(*app_);
    const auto names = titles(menus);
    EXPECT_EQ(std::ranges::count(names, "Workspace"), 0);
    // Exactly one of each: the studio's menus are neither lost nor doubled when they are joined to
    // the editor's.
    for (const char* own : {"Build", "Machine", "Window", "Help"})
        EXPECT_EQ(std::ranges::count(names, own), 1) << own;
    EXPECT_EQ(count(menus, "New Window"), 0u);
    EXPECT_EQ(count(menus, "Settings…"), 1u);
    EXPECT_EQ(find(menus, "Settings…")->shortcut, "Ctrl+Shift+,");
    // The project entries follow the editor's first separator and end with one of their own.
    const auto first = labels(menus[0]);
    // Positions are found by label, not by fixed index, so the editor may gain entries above its
    // first separator without breaking this test.
    auto separator = std::ranges::find(first, "-");
    ASSERT_NE(separator, first.end());
    EXPECT_EQ(*(separator + 1), "New Project…");
    auto last = std::ranges::find(first, "Remove Folder from Explorer");
    ASSERT_NE(last, first.end());
    EXPECT_EQ(*(last + 1), "-");
    EXPECT_TRUE(find(menus, "Build")->enabled);
    EXPECT_TRUE(find(menus, "Switch Target")->enabled);
    EXPECT_TRUE(find(menus, "Reset")->enabled);
    EXPECT_FALSE(find(menus, "Reset → C64 Mode")->enabled);
}

// The program keeps the closed bar's titles on the thread that makes the state, before the window's first view.
TEST_F(MenuBar, TitlesKeptWhileTheStateIsMadeAreTheClosedBarsTitlesForEachKindOfBar) {
    for (const bool project : {false, true}) {
        // The optional is spelled out because a string and `nullopt` have no common type for the
        // conditional.
        start(project ? std::optional<std::string>(make_project().string()) : std::nullopt);
        ASSERT_EQ(app_->has_project(), project);
        // Joined at once, so nothing else touches the state meanwhile. Running on another thread
        // shows that the titles are kept where the test's thread can read them; a store private to
        // each thread would fail here.
        std::thread([&] { menu_bar::keep_titles(*app_); }).join();
        // The closed bar's model carries titles alone, while `studio_menus` builds the entries
        // too; the titles of both must agree in text and order.
        const auto shown = menu_bar::menu_model(*app_).menus;
        EXPECT_EQ(titles(shown), titles(menu_bar::studio_menus(*app_))) << project;
        for (const auto& menu : shown)
            EXPECT_TRUE(menu.entries.empty()) << menu.title;
    }
}

// Goes through 3 targets with 32 bit patterns each, 96 bars in all. Bits 0 to 3 send the toggles,
// bit 3 also sets the maximized terminal, and bit 4 is the paused machine. Pattern 5, for example,
// toggles the sidebar and the dock.
TEST_F(MenuBar, TogglesAndMachineStatesWalkedThroughTheStateNeverMissAShortcut) {
    start(make_project().string());
    const std::vector<Message> toggles{msg::SidebarToggled{}, msg::TerminalToggled{}, msg::DockToggled{},
                                       msg::TerminalManagerToggled{}};
    for (std::size_t target = 0; target < 3; ++target) {
        for (int bits = 0; bits < 32; ++bits) {
            // Toggles add up from one pattern to the next, since nothing resets them. That is why
            // the labels below are compared with the live visibility flags and not with the bits.
            for (std::size_t t = 0; t < toggles.size(); ++t)
                if (bits & (1 << t))
                    send(toggles[t]);
            // Paused and maximized are assigned afresh for each pattern, so their labels can be
            // checked against the bits directly.
            app_->machine.paused = bits & 16;
            app_->tool_rows_before_maximize.reset();
            if (bits & 8)
                app_->tool_rows_before_maximize = 12;
            auto menus = menu_bar::studio_menus(*app_);
            EXPECT_NE(find(menus, app_->sidebar_visible ? "Hide Files" : "Show Files"), nullptr);
            EXPECT_NE(find(menus, app_->terminal_visible ? "Hide Terminal" : "Show Terminal"), nullptr);
            EXPECT_NE(find(menus, app_->output_visible ? "Hide Bottom Panel" : "Show Bottom Panel"), nullptr);
            EXPECT_NE(find(menus, app_->terminal_manager_visible ? "Hide Terminal Manager" : "Show Terminal Manager"),
                      nullptr);
            EXPECT_NE(find(menus, (bits & 8) ? "Restore Terminal Height" : "Maximize Terminal"), nullptr);
            if (app_->active_target().run_target == "c64-ultimate") {
                EXPECT_NE(find(menus, (bits & 16) ? "Resume" : "Pause"), nullptr);
            }
        }
        send(msg::NextTarget{});
    }
}

TEST_F(MenuBar, F10ArrowsAndEnterPickBuild) {
    start(make_project().string());
    settle();
    press(gui::NamedKey::F10);
    // Armed means a title is selected with no menu dropped down; Enter is what opens it.
    ASSERT_EQ(app_->menu_bar, ui::menu::MenuBarState(ui::menu::bar_state::Armed{0}));
    const auto names = titles(menu_bar::studio_menus(*app_));
    // Looked up rather than written as a number, because the editor's menus come before Build when
    // a project is open.
    const auto build = static_cast<std::size_t>(std::ranges::find(names, "Build") - names.begin());
    for (std::size_t i = 0; i < build; ++i)
        press(gui::NamedKey::ArrowRight);
    press(gui::NamedKey::Enter);
    ASSERT_EQ(app_->menu_bar, ui::menu::MenuBarState(ui::menu::bar_state::Open{build, 0}));
    press(gui::NamedKey::Enter);
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app_->menu_bar));
    // The build may still be waiting or may already have left Idle when this is read, so either
    // one proves that the item ran.
    EXPECT_TRUE(app_->pending_build.has_value() || app_->build.status() != build::BuildStatus::Idle);
}

// The menu entry and the dialog read one filtered view of the recent list, so the entry is never offered
// over an empty dialog nor hidden while the dialog would list a project.
TEST_F(MenuBar, OpenRecentIsOfferedExactlyWhenTheDialogListsAProject) {
    start(make_project().string());
    ASSERT_TRUE(app_->has_project());
    home_.write("other/tamlore-project.json", std::string(machines_project));
    // Writing a file beneath it makes `tamlore-project.json` a folder here, so a project must not
    // be recognised by that name existing alone.
    home_.write("folder-only/tamlore-project.json/keep", "");
    // F10 and Enter open the first menu, and it stays open through all the cases, so the recent
    // list is checked again even under an open menu.
    press(gui::NamedKey::F10);
    press(gui::NamedKey::Enter);
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
    // The project already open does not count as a recent one: alone in the list it leaves the
    // entry disabled, and beside `other` only `other` makes it enabled.
    const auto open_root = app_->project->root;
    const struct {
        std::vector<std::filesystem::path> recent;
        bool offered;
    } cases[] = {
        {{}, false},
        {{open_root}, false},
        {{home_ / "gone"}, false},
        {{home_ / "folder-only"}, false},
        {{open_root, home_ / "other"}, true},
        {{home_ / "gone", home_ / "other"}, true},
    };
    for (const auto& c : cases) {
        app_->recent_projects = c.recent;
        // A job checks the new list's folders at the end of the next update.
        send(Message(msg::Noop{}));
        const auto menus = menu_bar::studio_menus(*app_);
        const auto* entry = find(menus, "Open Recent Project…");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->enabled, c.offered) << c.recent.size();
        EXPECT_EQ(!dialogs::openable_recent_projects(*app_).empty(), c.offered) << c.recent.size();
    }
}

TEST_F(MenuBar, AVisibleMenuHoldsBackUserInputButNotTicks) {
    start(make_project().string());
    send(msg::MenuOpen{1});
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
    const bool sidebar = app_->sidebar_visible;
    // Dropped, not put off until the bar closes: a second toggle run later would cancel the chosen
    // one at the end of this test and leave the sidebar as it was.
    send(msg::SidebarToggled{});
    EXPECT_EQ(app_->sidebar_visible, sidebar);
    EXPECT_FALSE(menu_bar::swallowed_by_menu(*app_, msg::Tick{}));
    EXPECT_FALSE(menu_bar::swallowed_by_menu(*app_, msg::CursorBlink{}));
    EXPECT_TRUE(menu_bar::swallowed_by_menu(*app_, msg::Editor{editor::app::msg::ClearSearchHighlight{}}));
    // The answers of jobs go through: a settings save that answers while the menu is open lets the next one
    // start, and Settings opens once its read has answered.
    app_->settings_saves.job_running = true;
    send(msg::SettingsWritten{{}});
    EXPECT_FALSE(app_->settings_saves.job_running);
    // A failed read is an answer as well, and passes like a successful one.
    EXPECT_FALSE(menu_bar::swallowed_by_menu(
        *app_, msg::ProjectRead{std::unexpected(project::ProjectError{project::Fault::Open, "gone"})}));
    EXPECT_FALSE(menu_bar::swallowed_by_menu(*app_, dialogs::wrap(dialogs::SettingsRead{})));
    // Both dialog messages travel in the same wrapper, so the decision has to look inside it: the
    // answer to a read passes, the user's request to save waits.
    EXPECT_TRUE(menu_bar::swallowed_by_menu(*app_, dialogs::wrap(dialogs::SaveSettings{})));
    // A chosen item closes the bar and then runs.
    send(msg::MenuChosen{std::make_shared<const Message>(msg::SidebarToggled{})});
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app_->menu_bar));
    EXPECT_NE(app_->sidebar_visible, sidebar);
}

// The answer of a job that fails while the user has a menu open still reaches the status line: the release
// notes could not be opened, and the notice says so with the menu still open. A menu's own input still waits.
TEST_F(MenuBar, AFailureToOpenTheReleaseNotesWhileAMenuIsOpenIsTold) {
    start(make_project().string());
    settle();
    press(gui::NamedKey::F10);
    press(gui::NamedKey::Enter);
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
    // Cleared so that a notice left over from starting up cannot pass for the one expected here.
    app_->notice.reset();
    send(msg::Update{updates::NotesOpened{"no program here opens web pages"}});
    ASSERT_TRUE(app_->notice.has_value()) << "the failure was dropped while the menu was open";
    EXPECT_EQ(app_->notice->text, "could not open the release notes: no program here opens web pages");
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app_->menu_bar));
    // Asking for the notes is the user's: the open menu holds it back.
    EXPECT_TRUE(menu_bar::swallowed_by_menu(*app_, msg::Update{updates::OpenNotes{}}));
}

TEST_F(MenuBar, AMousePressClosesAnArmedBarAndIsHandled) {
    start();
    press(gui::NamedKey::F10);
    ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Armed>(app_->menu_bar));
    // The press is left at its defaults and aims at no particular title. The bar is armed again
    // afterwards to show that Escape closes it too.
    send(msg::Event{gui::mouse::Event{gui::mouse::ButtonPressed{}}});
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app_->menu_bar));
    press(gui::NamedKey::F10);
    press(gui::NamedKey::Escape);
    EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app_->menu_bar));
}

} // namespace
} // namespace studio::app::testing
