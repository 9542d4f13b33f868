// Every chord the editor's help shows inside the studio, page by page, in the key profile each page is read in:
// the chord pressed in a fresh window leaves what its row says, which is what the menu row doing that leaves
// from the same start (nothing, when that row is disabled there), or, for the keys no menu row has, the change
// the row names. A chord shown on a page and not checked here fails the test, so a new row needs its check.

#include "app/editor_window.hpp"
#include "app/menu_walk.hpp"
#include "app/window_left.hpp"
#include "build/support.hpp"

#include <studio/app/editor_host/help_chords.hpp>

#include <editor/help/help.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

// Named apart: the unity build puts this file beside the menu chords test.
namespace studio::app::testing::help_chords {

namespace fs = std::filesystem;
using editor::app::KeymapProfile;
using editor::help::HelpPage;

// The key press a shown chord names ("Ctrl+Shift+O", "Alt+F7", "F2", "Del"), or none for what is not a chord
// (a plain arrow, "Mouse click", vim's "Ctrl-W" and "za", which the vim tests press).
std::optional<std::pair<gui::Key, gui::Modifiers>> press_of_chord(std::string_view label) {
    gui::Modifiers held;
    while (true) {
        const auto plus = label.find('+');
        if (plus == std::string_view::npos || plus + 1 == label.size())
            break;
        const auto word = label.substr(0, plus);
        if (word == "Ctrl")
            held.control = true;
        else if (word == "Shift")
            held.shift = true;
        else if (word == "Alt")
            held.alt = true;
        else
            return std::nullopt;
        label.remove_prefix(plus + 1);
    }
    if (label.empty())
        return std::nullopt;
    const bool modified = held.control || held.alt || held.shift;
    if (const auto named = ui::keys::named_key(label)) {
        const bool function_key = label.size() >= 2 && label[0] == 'F' && std::isdigit(label[1]);
        if (!modified && !function_key && label != "Del")
            return std::nullopt;
        return std::pair{gui::Key::named(*named), held};
    }
    const auto first = static_cast<unsigned char>(label.front());
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (label.size() != length || !modified)
        return std::nullopt;
    return std::pair{gui::Key::character(std::string(label)), held};
}

struct Fixture;

using testing::Way;

// The other way to what one chord does: a menu row, or a check of what the chord left.
struct OtherWay {
    std::string title;
    std::string label;
    std::function<bool(const StudioApp&, std::string_view chord)> holds;
    // Done before either way, from the same start.
    std::function<void(Fixture&)> before;
};

OtherWay row(std::string title, std::string label, std::function<void(Fixture&)> before = {}) {
    return {std::move(title), std::move(label), {}, std::move(before)};
}
OtherWay check(std::function<bool(const StudioApp&)> holds, std::function<void(Fixture&)> before = {}) {
    return {{},
            {},
            [holds = std::move(holds)](const StudioApp& app, std::string_view) { return holds(app); },
            std::move(before)};
}
OtherWay check_chord(std::function<bool(const StudioApp&, std::string_view)> holds,
                     std::function<void(Fixture&)> before = {}) {
    return {{}, {}, std::move(holds), std::move(before)};
}

const editor::app::EditorPane& pane(const StudioApp& app) {
    return app.editor.active_pane();
}
std::size_t caret(const StudioApp& app) {
    return pane(app).caret().value;
}
std::size_t length(const StudioApp& app) {
    return app.editor.active_document().text()->buffer().text().to_string().size();
}
std::size_t lines(const StudioApp& app) {
    const std::string text = app.editor.active_document().text()->buffer().text().to_string();
    return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}
std::size_t line_of_caret(const StudioApp& app) {
    return app.editor.active_document().text()->buffer().position_at(pane(app).caret())->line.value;
}

// The source every window starts from, the caret placed inside "lda" on line 3 of five.
constexpr std::string_view kSource = "; main\n* = $c000\n        lda #$01\n        sta $d020\n        rts\n";
constexpr std::size_t kCaret = 26;

struct Fixture : EditorWindowFixture {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        project::testing::write_file(root_ / "main.asm", std::string(kSource));
        project::testing::write_file(root_ / "second.asm", "; second\n        rts\n");
        project::testing::write_file(root_ / "third.asm", "; third\n        rts\n");
        fs::create_directories(home_ / "user");
        fs::copy(home_.path(), pristine_.path(), fs::copy_options::recursive);
    }

    // A fresh studio over the pristine home in the profile: three files open, main.asm in front with the caret
    // inside line 3.
    void fresh(KeymapProfile profile) {
        ui_.reset();
        app_.reset();
        for (const auto& entry : fs::directory_iterator(home_.path()))
            fs::remove_all(entry.path());
        fs::copy(pristine_.path(), home_.path(), fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(open_window(kSource));
        studio().editor.keymap_profile = profile;
        for (const char* name : {"second.asm", "third.asm"}) {
            studio().editor.open_file_at((root_ / name).string(), 1, 1);
            ASSERT_TRUE(pump_until([&] { return studio().editor.active_document().path == (root_ / name).string(); }));
        }
        studio().editor.open_file_at((root_ / "main.asm").string(), 1, 1);
        ASSERT_TRUE(
            pump_until([&] { return studio().editor.active_document().path == (root_ / "main.asm").string(); }));
        studio().editor.context().select(text::CharOffset{kCaret}, text::CharOffset{kCaret});
        settled();
    }

    bool idle() { return ui().runtime().pending_jobs() == 0 && !studio().editor.io_pending() && !studio().io->busy(); }

    Left settled() {
        return testing::settled(
            *this, [&] { return idle(); }, root_, FileLook::Sizes);
    }

    void press(std::string_view chord) {
        const auto keys = press_of_chord(chord);
        key(keys->first, keys->second);
    }

    // Empty when the chord leaves what the other way does.
    std::string compare(KeymapProfile profile, const std::string& chord, const OtherWay& way) {
        fresh(profile);
        if (::testing::Test::HasFatalFailure())
            return "the window did not open";
        if (way.before)
            way.before(*this);
        if (way.holds) {
            press(chord);
            settled();
            return way.holds(studio(), chord) ? std::string() : "the chord did not do what its row says";
        }
        // A row disabled there: the chord does nothing either.
        const auto item = bar_row(studio(), way.title, way.label);
        if (!item)
            return "the menus have no row " + way.title + " ▸ " + way.label;
        if (item->enabled && !pick(*ui_, studio(), way.title, way.label, Way::Keys))
            return "the row could not be chosen";
        const Left other = settled();
        fresh(profile);
        if (::testing::Test::HasFatalFailure())
            return "the window did not open";
        if (way.before)
            way.before(*this);
        press(chord);
        const Left by_chord = settled();
        return other == by_chord ? std::string() : difference(other, by_chord, "other way");
    }

    TempFolder pristine_;
    const build::testing::ScopedEnv quiet_shell_{"SHELL", "/bin/cat"};
    const build::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    const build::testing::ScopedEnv user_home_{"HOME", (home_ / "user").c_str()};
};

// The Explorer holding the focus, its cursor on an entry below the project folder.
void explorer_entry(Fixture& f) {
    f.studio().sidebar_visible = true;
    f.studio().sidebar_panel = SidebarPanel::Explorer;
    f.studio().focus = Region::Sidebar;
    ASSERT_TRUE(f.pump_until([&] { return f.studio().sidebar.explorer->tree.rows().size() > 1; }));
    f.named(gui::NamedKey::ArrowDown);
    f.named(gui::NamedKey::ArrowDown);
}

// The find bar open with its replace row, "rts" to find and "nop" to put in its place.
void replace_bar(Fixture& f) {
    ASSERT_TRUE(f.choose("Find", "Replace…"));
    f.type("rts");
    f.named(gui::NamedKey::Tab);
    f.type("nop");
}

void find_bar(Fixture& f) {
    ASSERT_TRUE(f.choose("Find", "Find…"));
}

// A typed edit for the undo rows to take back.
void typed_edit(Fixture& f) {
    if (f.studio().editor.keymap_profile == KeymapProfile::Vim) {
        f.type("ix");
        f.named(gui::NamedKey::Escape);
    } else {
        f.type("x");
    }
}

bool sidebar_shows(const StudioApp& app, SidebarPanel panel) {
    return app.sidebar_visible && app.sidebar_panel == panel;
}

// The other way to each chord of a row, by the row's description.
const std::map<std::string, std::vector<OtherWay>>& ways() {
    static const std::map<std::string, std::vector<OtherWay>> table{
        {"Menu bar - arrows navigate, Enter fires, Esc closes",
         {check([](const StudioApp& a) { return !std::holds_alternative<ui::menu::bar_state::Closed>(a.menu_bar); })}},
        {"Open file", {row("File", "Open…")}},
        {"Save", {row("File", "Save", typed_edit)}},
        {"New tab", {row("Tabs", "New Tab")}},
        {"Previous / next tab", {row("Tabs", "Previous Tab"), row("Tabs", "Next Tab")}},
        {"Next / previous tab", {row("Tabs", "Next Tab"), row("Tabs", "Previous Tab")}},
        {"Settings - keymap, indent, wrap, syntax", {row("File", "Settings…")}},
        {"This help", {row("View", "Help")}},
        {"Zoom in / out / reset font size",
         {row("View", "Zoom In"), row("View", "Zoom Out"), row("View", "Reset Zoom")}},
        {"Studio: Zoom In / Zoom Out / Actual Size",
         {row("View", "Zoom In"), row("View", "Zoom Out"), row("View", "Reset Zoom")}},
        {"Studio: Focus Editor / Focus Terminal", {row("Window", "Focus Editor"), row("Window", "Focus Terminal")}},
        // From the second of three tabs: the first three chords pick their tab, the others none.
        {"Nth tab - a collapsed group counts as one",
         {check_chord(
             [](const StudioApp& a, std::string_view chord) {
                 const char n = chord.back();
                 return a.editor.tabs.active() == (n <= '3' ? static_cast<std::size_t>(n - '1') : 1u);
             },
             [](Fixture& f) { ASSERT_TRUE(f.choose("Tabs", "Next Tab")); })}},
        {"Rename the active tab's file", {row("Tabs", "Rename File…")}},
        {"Close pane, then tab", {row("File", "Close Pane")}},
        {"Show Files", {row("Window", "Hide Files")}},
        {"Show Files - the project's Explorer", {row("Window", "Hide Files")}},
        {"Show Docs", {check([](const StudioApp& a) { return sidebar_shows(a, SidebarPanel::Docs); })}},
        {"Studio: Show Docs", {check([](const StudioApp& a) { return sidebar_shows(a, SidebarPanel::Docs); })}},
        {"Show Outline", {check([](const StudioApp& a) { return sidebar_shows(a, SidebarPanel::Outline); })}},
        {"Search in Files…", {row("Window", "Search in Files…")}},
        {"Show Terminal", {row("Window", "Show Terminal")}},
        {"Show Bottom Panel", {row("Window", "Show Bottom Panel")}},
        {"Focus Editor", {row("Window", "Focus Editor")}},
        {"Focus Terminal", {row("Window", "Focus Terminal")}},
        {"Cycle Theme", {row("Window", "Cycle Theme")}},
        {"Quit - asks about unsaved work first", {row("File", "Quit", typed_edit)}},
        {"Keyboard Shortcuts… - every key of the studio", {row("Help", "Keyboard Shortcuts…")}},
        {"Rename… the selected entry", {row("File", "Rename…", explorer_entry)}},
        {"Delete… the selected entry", {row("File", "Move to Trash…", explorer_entry)}},
        {"Next / previous change", {row("View", "Next Change"), row("View", "Previous Change")}},
        // Outside a diff there is no change to take back: the text stays as it is.
        {"Revert one change - only where a live buffer can be edited",
         {check([](const StudioApp& a) { return length(a) == kSource.size(); })}},
        {"Next / previous diff hunk", {row("View", "Next Change"), row("View", "Previous Change")}},
        {"Word left / right",
         {check([](const StudioApp& a) { return caret(a) < kCaret && line_of_caret(a) == 2; }),
          check([](const StudioApp& a) { return caret(a) > kCaret && line_of_caret(a) == 2; })}},
        // Line 3 starts at 17, its text at 25, and ends at 33.
        {"Line start / end",
         {check([](const StudioApp& a) { return caret(a) == 17 || caret(a) == 25; }),
          check([](const StudioApp& a) { return caret(a) == 33; })}},
        {"Start / end of document",
         {check([](const StudioApp& a) { return caret(a) == 0; }),
          check([](const StudioApp& a) { return caret(a) == length(a); })}},
        {"Select all", {row("Selection", "Select All")}},
        {"Select the current line", {row("Selection", "Select Line")}},
        {"Column (rectangle) selection",
         {check([](const StudioApp& a) { return pane(a).vim_mode == editor::app::VimMode::VisualBlock; }),
          check([](const StudioApp& a) { return pane(a).vim_mode == editor::app::VimMode::VisualBlock; })}},
        {"Delete word back / forward",
         {check([](const StudioApp& a) { return length(a) < kSource.size() && caret(a) < kCaret; }),
          check([](const StudioApp& a) { return length(a) < kSource.size() && caret(a) == kCaret; })}},
        {"Delete line", {check([](const StudioApp& a) { return lines(a) == 4 && line_of_caret(a) == 2; })}},
        {"Open a line below", {check([](const StudioApp& a) { return lines(a) == 6 && line_of_caret(a) == 3; })}},
        {"Open a line above", {check([](const StudioApp& a) { return lines(a) == 6 && line_of_caret(a) == 2; })}},
        {"Undo (a typing run is one step)", {row("Edit", "Undo", typed_edit)}},
        {"Redo",
         {row("Edit", "Redo",
              [](Fixture& f) {
                  typed_edit(f);
                  ASSERT_TRUE(f.choose("Edit", "Undo"));
              })}},
        {"Copy / cut / paste (whole line if unselected)",
         {row("Edit", "Copy"), row("Edit", "Cut"), row("Edit", "Paste")}},
        {"Find bar", {row("Find", "Find…")}},
        {"Find bar with the replace row", {row("Find", "Replace…")}},
        {"Next match", {row("Find", "Find Next")}},
        {"Previous match", {row("Find", "Find Previous")}},
        {"Replace all of them",
         {check(
             [](const StudioApp& a) {
                 const std::string text = a.editor.active_document().text()->buffer().text().to_string();
                 return text.find("rts") == std::string::npos && text.find("nop") != std::string::npos;
             },
             replace_bar)}},
        {"Toggle case / whole word / in selection",
         {check([](const StudioApp& a) { return a.editor.find_bar && a.editor.find_bar->match_case; }, find_bar),
          check([](const StudioApp& a) { return a.editor.find_bar && a.editor.find_bar->whole_word; }, find_bar),
          check([](const StudioApp& a) { return a.editor.find_bar && a.editor.find_bar->in_selection; }, find_bar)}},
        {"Go to line", {row("Find", "Go to Line…")}},
        {"Set a mark — then type its letter", {row("Find", "Set Mark…")}},
        {"Jump to a mark — then type its letter", {row("Find", "Jump to Mark…")}},
        {"Save as", {row("File", "Save As…")}},
        {"Split left-right", {row("View", "Split Left/Right")}},
        {"Split top-bottom", {row("View", "Split Top/Bottom")}},
        {"Studio: Narrower Sidebar / Wider Sidebar",
         {check([](const StudioApp& a) { return a.sidebar_width < 240; }),
          check([](const StudioApp& a) { return a.sidebar_width > 240; })}},
        {"System clipboard: copy / cut / paste (p and P use Vim's own)",
         {row("Edit", "Copy"), row("Edit", "Cut"), row("Edit", "Paste")}},
        {"Select all / undo / find",
         {row("Selection", "Select All"), row("Edit", "Undo", typed_edit), row("Find", "Find…")}},
    };
    return table;
}

struct Reading {
    KeymapProfile profile;
    HelpPage page;
};

// The Standard and Vim pages tell their own profile's keys; every other page is read in both, but for the vim
// profile's Review page, which names vim's commands.
const std::vector<Reading>& readings() {
    static const std::vector<Reading> all = [] {
        std::vector<Reading> out;
        for (auto profile : {KeymapProfile::Standard, KeymapProfile::Vim})
            for (auto page :
                 {HelpPage::General, HelpPage::Tabs, HelpPage::Windows, HelpPage::Workspace, HelpPage::Review})
                if (profile == KeymapProfile::Standard || page != HelpPage::Review)
                    out.push_back({profile, page});
        out.push_back({KeymapProfile::Standard, HelpPage::Standard});
        out.push_back({KeymapProfile::Vim, HelpPage::Vim});
        return out;
    }();
    return all;
}

class WindowHelpChords : public Fixture, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WindowHelpChords, EachChordAPageShowsDoesWhatItsRowSays) {
    const Reading reading = readings()[GetParam()];
    ASSERT_NO_FATAL_FAILURE(fresh(reading.profile));
    // The rows as the open help draws them.
    ASSERT_TRUE(choose("View", "Help"));
    const auto rows = editor::help::page_rows(studio().editor, reading.page);
    std::size_t pressed = 0;
    for (const auto& shown : rows) {
        const auto chords = studio::app::help_chords(shown.keys);
        std::vector<std::string> pressable;
        for (const auto& chord : chords)
            if (press_of_chord(chord))
                pressable.push_back(chord);
        if (pressable.empty())
            continue;
        SCOPED_TRACE(shown.keys + " " + shown.description);
        const auto found = ways().find(shown.description);
        ASSERT_NE(found, ways().end()) << "no check for the row";
        ASSERT_EQ(pressable.size(), chords.size()) << "a part of the row is no chord";
        for (std::size_t i = 0; i < pressable.size(); ++i) {
            const OtherWay& way = found->second[std::min(i, found->second.size() - 1)];
            EXPECT_EQ(compare(reading.profile, pressable[i], way), "") << pressable[i];
            ++pressed;
        }
    }
    EXPECT_GT(pressed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowHelpChords, ::testing::Range<std::size_t>(0, readings().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const Reading r = readings()[info.param];
                             std::string name = r.profile == KeymapProfile::Vim ? "Vim" : "Standard";
                             for (char c : editor::help::page_label(r.page))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

} // namespace studio::app::testing::help_chords
