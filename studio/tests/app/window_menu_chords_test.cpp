// Every row of the studio's menu bar that shows a chord, in the Editor tab and in the File Manager tab, in both
// key profiles and for a C64 Ultimate and a MEGA65 target: the row chosen with the menu keys in one fresh
// window and its chord pressed in another, from the same start, and what each leaves compared once the window
// has settled: what is drawn, the file dialogs asked for, the clipboard, the keyboard focus, the project's files
// and whether the window is leaving.

#include "app/editor_window.hpp"
#include "app/menu_walk.hpp"
#include "app/window_left.hpp"
#include "build/support.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>

#include <file_manager/app/app.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <tuple>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

// The key press a shown shortcut names ("Ctrl+Shift+O", "Ctrl++", "Alt+F7", "F2", "Shift+Tab"), or none for
// what is not one chord (vim's ":w", "za", "m{letter}").
std::optional<std::pair<gui::Key, gui::Modifiers>> press_of_label(std::string_view label) {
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
    if (const auto named = ui::keys::named_key(label))
        return std::pair{gui::Key::named(*named), held};
    // One character, as the key's own text.
    const auto first = static_cast<unsigned char>(label.front());
    const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (label.size() != length)
        return std::nullopt;
    // Without a modifier a plain key is vim's command (n, u, V, /), which the walk leaves to the vim tests.
    if (!held.control && !held.alt)
        return std::nullopt;
    return std::pair{gui::Key::character(std::string(label)), held};
}

enum class Tab { Editor, FileManager };

// What the window holds before the row or its chord: a fresh project, or one with a second target, in the Editor
// tab a second file open and the Explorer's cursor on an entry, in the File Manager tab the cursor on an entry
// (the rows that step between them or act on the entry are then offered).
enum class Start { Fresh, Busy };

struct Setting {
    Tab tab;
    editor::app::KeymapProfile profile;
    std::string_view target;
    Start start = Start::Fresh;
};

std::string name_of(const Setting& s) {
    return std::string(s.tab == Tab::Editor ? "Editor tab, " : "File Manager tab, ") +
           (s.profile == editor::app::KeymapProfile::Vim ? "vim, " : "standard, ") + std::string(s.target) +
           (s.start == Start::Busy ? ", busy" : "");
}

struct MenuChordRow {
    std::string title;
    std::string label;
    std::string shortcut;
    auto operator<=>(const MenuChordRow&) const = default;
};

class WindowMenuChords : public EditorWindowFixture, public ::testing::WithParamInterface<std::size_t> {
  public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorWindowFixture::SetUp());
        project::testing::write_file(root_ / "main.asm", kSource);
        fs::create_directories(home_ / "user");
        // Each window starts from this home, as the first one found it.
        fs::copy(home_.path(), pristine_.path(), fs::copy_options::recursive);
    }

    // A fresh studio over the pristine home, in the setting's tab, profile and target, settled.
    void fresh(const Setting& s) {
        ui_.reset();
        app_.reset();
        for (const auto& entry : fs::directory_iterator(home_.path()))
            fs::remove_all(entry.path());
        fs::copy(pristine_.path(), home_.path(), fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(open_window(kSource));
        studio().editor.keymap_profile = s.profile;
        for (auto& each : studio().project->manifest.targets)
            each.run_target = std::string(s.target);
        if (s.start == Start::Busy) {
            auto second = studio().project->manifest.targets.front();
            second.name = "two";
            studio().project->manifest.targets.push_back(second);
        }
        if (s.start == Start::Busy && s.tab == Tab::Editor) {
            studio().editor.open_file_at((root_ / "other.asm").string(), 1, 1);
            ASSERT_TRUE(
                pump_until([&] { return studio().editor.active_document().path == (root_ / "other.asm").string(); }));
        }
        if (s.tab == Tab::FileManager) {
            ASSERT_TRUE(choose("Window", "File Manager"));
            ASSERT_TRUE(pump_until([&] { return file_manager_tab::active(studio()); }));
            if (s.start == Start::Busy) {
                const auto& files = *studio().file_manager.app;
                ASSERT_TRUE(pump_until([&] { return !files.pane(files.active).rows().empty(); }));
                named(gui::NamedKey::ArrowDown);
            }
        } else if (s.start == Start::Busy) {
            // An entry below the project folder selected with the keys, the Explorer holding the focus.
            studio().sidebar_visible = true;
            studio().sidebar_panel = SidebarPanel::Explorer;
            studio().focus = Region::Sidebar;
            ASSERT_TRUE(pump_until([&] { return studio().sidebar.explorer->tree.rows().size() > 1; }));
            named(gui::NamedKey::ArrowDown);
            named(gui::NamedKey::ArrowDown);
        }
        settled();
    }

    // The rows that show a chord and can be chosen now.
    std::vector<MenuChordRow> chord_rows() {
        std::vector<MenuChordRow> rows;
        for (const auto& menu : menu_bar::studio_menus(studio()))
            for (const auto& entry : menu.entries)
                if (const auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
                    item && item->enabled && item->shortcut && press_of_label(*item->shortcut))
                    rows.push_back({menu.title, item->label, *item->shortcut});
        return rows;
    }

    bool idle() {
        return ui().runtime().pending_jobs() == 0 && !studio().editor.io_pending() && !studio().io->busy() &&
               studio().build.status() != build::BuildStatus::Running && !studio().machine.running();
    }

    // What the window leaves once its jobs have answered and a further frame changes nothing.
    Left settled() {
        return testing::settled(
            *this, [&] { return idle(); }, root_, FileLook::SizesAndSmallTexts);
    }

    // Compares the row with its chord, each from a fresh window. Empty when they agree.
    std::string compare(const Setting& s, const MenuChordRow& row) {
        fresh(s);
        if (::testing::Test::HasFatalFailure())
            return "the window did not open";
        if (!pick(*ui_, studio(), row.title, row.label, Way::Keys))
            return "the row could not be chosen";
        const Left by_row = settled();
        fresh(s);
        if (::testing::Test::HasFatalFailure())
            return "the window did not open";
        const auto press = press_of_label(row.shortcut);
        key(press->first, press->second);
        const Left by_chord = settled();
        return by_row == by_chord ? std::string() : difference(by_row, by_chord, "row");
    }

    static constexpr std::string_view kSource = "; main\n* = $c000\n        rts\n";

    TempFolder pristine_;
    // The terminal's shell writes nothing of its own, so that only what the rows do changes what is drawn.
    const build::testing::ScopedEnv quiet_shell_{"SHELL", "/bin/cat"};
    const build::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (home_ / "config").c_str()};
    const build::testing::ScopedEnv user_home_{"HOME", (home_ / "user").c_str()};
};

using editor::app::KeymapProfile;

const std::vector<Setting>& chord_settings() {
    static const std::vector<Setting> settings{
        {Tab::Editor, KeymapProfile::Standard, "c64-ultimate"},
        {Tab::Editor, KeymapProfile::Vim, "c64-ultimate"},
        {Tab::Editor, KeymapProfile::Standard, "mega65-etherload"},
        {Tab::Editor, KeymapProfile::Vim, "mega65-etherload"},
        {Tab::FileManager, KeymapProfile::Standard, "c64-ultimate"},
        {Tab::FileManager, KeymapProfile::Vim, "c64-ultimate"},
        {Tab::FileManager, KeymapProfile::Standard, "mega65-etherload"},
        {Tab::FileManager, KeymapProfile::Vim, "mega65-etherload"},
        {Tab::Editor, KeymapProfile::Standard, "c64-ultimate", Start::Busy},
        {Tab::Editor, KeymapProfile::Vim, "c64-ultimate", Start::Busy},
        {Tab::FileManager, KeymapProfile::Standard, "c64-ultimate", Start::Busy},
    };
    return settings;
}

// Each setting walks only the rows no earlier setting of its tab and key profile walked: the target changes only
// the Machine rows, and a busy start adds the rows a fresh one leaves disabled.
TEST_P(WindowMenuChords, EachChordARowShowsDoesWhatChoosingTheRowDoes) {
    using Walked = std::set<std::tuple<Tab, MenuChordRow, KeymapProfile>>;
    const auto key_of = [](const Setting& s, const MenuChordRow& row) { return std::tuple(s.tab, row, s.profile); };
    Walked walked;
    for (std::size_t i = 0; i < GetParam(); ++i) {
        const Setting& earlier = chord_settings()[i];
        ASSERT_NO_FATAL_FAILURE(fresh(earlier));
        for (const auto& row : chord_rows())
            walked.insert(key_of(earlier, row));
    }
    const Setting& s = chord_settings()[GetParam()];
    SCOPED_TRACE(name_of(s));
    ASSERT_NO_FATAL_FAILURE(fresh(s));
    std::size_t compared = 0;
    for (const auto& row : chord_rows()) {
        if (!walked.insert(key_of(s, row)).second)
            continue;
        ++compared;
        const std::string differs = compare(s, row);
        EXPECT_EQ(differs, "") << row.title << " ▸ " << row.label << " shows " << row.shortcut;
    }
    // Every setting offers rows of its own: those of its profile, its Machine rows, or the rows a busy start
    // enables.
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, WindowMenuChords, ::testing::Range<std::size_t>(0, chord_settings().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (char c : name_of(chord_settings()[info.param]))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

} // namespace
} // namespace studio::app::testing
