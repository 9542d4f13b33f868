// The File Manager tab in the real window under Xvfb, as a user reaches it: Window ▸ File Manager from the
// keyboard opens the tab over the project folder and the home folder. Where the panes stand is read back
// from the session the studio saves when it quits.

#include "app/menu_keys.hpp"
#include "app/xvfb_studio.hpp"
#include "build/support.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/settings/file/settings_file.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/session.hpp>

#include <disk/cbm/image_service.hpp>

#include <test_support/run_program.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

// The studio built headless over the same home: where Window stands in the bar, and the left pane's
// rows once the File Manager listed the project.
struct Expected {
    std::size_t window_menu = 0;
    std::vector<std::string> left_rows;
    std::vector<std::string> right_rows;
    std::vector<ui::menu::Menu<Message>> menus; // the bar with the File Manager in front
};

Expected expected_for(const TempFolder& home, const fs::path& root) {
    Expected out;
    std::ostringstream errors;
    auto state = construct(options_in(home, root.string()), errors);
    const auto menus = menu_bar::studio_menus(*state);
    auto found = std::ranges::find(menus, "Window", &ui::menu::Menu<Message>::title);
    EXPECT_NE(found, menus.end());
    out.window_menu = static_cast<std::size_t>(found - menus.begin());
    std::vector<Message> queue{msg::MenuCommand{menus::Command::FileManager}};
    while (!queue.empty()) {
        Message next = std::move(queue.front());
        queue.erase(queue.begin());
        for (auto& produced : run_jobs(update(*state, std::move(next))))
            queue.push_back(std::move(produced));
    }
    EXPECT_TRUE(state->file_manager.app);
    out.menus = menu_bar::studio_menus(*state);
    if (state->file_manager.app) {
        for (const auto& row : state->file_manager.app->pane(::file_manager::PaneId::Left).rows())
            out.left_rows.push_back(row.entry->name);
        for (const auto& row : state->file_manager.app->pane(::file_manager::PaneId::Right).rows())
            out.right_rows.push_back(row.entry->name);
    }
    return out;
}

TEST(StudioWindowFileManager, WindowMenuOpensTheTabOverTheProjectAndTheHome) {
    TempFolder home;
    const build::testing::ScopedEnv home_env("HOME", home.path().c_str());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    const Expected expected = expected_for(home, root);
    ASSERT_FALSE(expected.left_rows.empty());

    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    std::vector<std::string> keys{"key", "--delay", "50", "F10"};
    for (std::size_t i = 0; i < expected.window_menu; ++i)
        keys.push_back("Right");
    keys.push_back("Return"); // opens Window with File Manager, its first item, highlighted
    keys.push_back("Return");
    ASSERT_EQ(x.xdotool(keys).status, 0);
    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    ASSERT_EQ(x.wait_studio(), 0) << read_file(x.log());

    auto settings = settings::load_at(home / ".config" / "tamlore-corvana" / "config.json");
    ASSERT_FALSE(settings.reason) << *settings.reason;
    auto project = settings.value.projects.find(settings::project_key(root));
    ASSERT_NE(project, settings.value.projects.end());
    ASSERT_TRUE(project->second.file_manager_session);
    auto session = ::file_manager::app::session_from_value(*project->second.file_manager_session);
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE(session->left);
    EXPECT_EQ(session->left->path, root.string());
    ASSERT_TRUE(session->right);
    EXPECT_EQ(session->right->path, home.path().string());
}

// The keys that put a pane's cursor on a row: to the top, then down to it.
std::vector<std::string> keys_down_to_row(const std::vector<std::string>& rows, const std::string& name) {
    const auto found = std::ranges::find(rows, name);
    EXPECT_NE(found, rows.end()) << name;
    std::vector<std::string> keys{"Home"};
    keys.insert(keys.end(), static_cast<std::size_t>(found - rows.begin()), "Down");
    return keys;
}

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// As a new user would, by keys alone: a disk image made by cc1541 in a fresh home and a program assembled by
// ACME in the project. The File Manager opens the image in the right pane and F5 copies the program into it;
// cc1541 lists it there and cbmconvert gives back its bytes.
TEST(StudioWindowFileManager, KeysAloneCopyAProgramIntoADiskImage) {
    TempFolder home;
    const build::testing::ScopedEnv home_env("HOME", home.path().c_str());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    TempFolder scratch;
    ::test_support::write_file(scratch / "hello.a", "* = $0801\n!byte $0b,$08,$0a,$00,$9e,$32,$30,$36,$31,$00,$00,$00\n"
                                                    " lda #1\n sta $d020\n rts\n");
    const auto assembled =
        ::test_support::run_program({"acme", "-f", "cbm", "-o", (root / "hello.prg").string(), "hello.a"},
                                    {.cwd = scratch.path(), .env = {"LC_ALL=C"}});
    ASSERT_TRUE(assembled.success()) << assembled.start_error << assembled.err;
    const fs::path image = home / "game.d64";
    const auto formatted =
        ::test_support::run_program({"cc1541", "-n", "GAME", "-i", "01", image.string()}, {.env = {"LC_ALL=C"}});
    ASSERT_TRUE(formatted.success()) << formatted.start_error << formatted.out << formatted.err;

    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    // Each step waits until the window holds still, so the next keys meet the listing they aim at.
    TempFolder shots;
    const auto press = [&](std::vector<std::string> keys, const char* step) {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        if (x.xdotool(keys).status != 0)
            return false;
        const QImage shot = settled_screenshot(x.display(), window, shots / "shot.ppm");
        if (const char* keep = std::getenv("TAMLORE_KEEP_SCREENSHOTS"))
            shot.save(QString::fromStdString((fs::path(keep) / (std::string(step) + ".png")).string()));
        return !shot.isNull();
    };
    const Expected expected = expected_for(home, root);
    std::vector<std::string> open_tab{"F10"};
    open_tab.insert(open_tab.end(), expected.window_menu, "Right");
    open_tab.insert(open_tab.end(), {"Return", "Return"});
    ASSERT_TRUE(press(open_tab, "1-tab")) << read_file(x.log());
    // Where the rows stand, as a studio over the same home lists them now that the window's files exist.
    const Expected listed = expected_for(home, root);
    auto to_image = keys_down_to_row(listed.right_rows, "game.d64");
    to_image.insert(to_image.begin(), "Tab");
    to_image.push_back("Return");
    ASSERT_TRUE(press(to_image, "2-image")) << read_file(x.log());
    auto to_program = keys_down_to_row(listed.left_rows, "hello.prg");
    to_program.insert(to_program.begin(), "Tab");
    to_program.push_back("F5");
    ASSERT_TRUE(press(to_program, "3-copy-question")) << read_file(x.log());
    ASSERT_TRUE(press({"Return"}, "4-copied")) << read_file(x.log());

    ASSERT_TRUE(eventually_true([&] {
        const auto listing = ::test_support::run_program({"cc1541", image.string()}, {.env = {"LC_ALL=C"}});
        return listing.success() && lower(listing.out).find("\"hello\"") != std::string::npos;
    })) << read_file(x.log());
    TempFolder extracted;
    const auto unpacked = ::test_support::run_program({"cbmconvert", "-N", "-d", image.string()},
                                                      {.cwd = extracted.path(), .env = {"LC_ALL=C"}});
    ASSERT_TRUE(unpacked.success()) << unpacked.start_error << unpacked.out << unpacked.err;
    std::string bytes;
    for (const auto& item : fs::directory_iterator(extracted.path()))
        if (lower(item.path().filename().string()).starts_with("hello"))
            bytes = read_file(item.path());
    EXPECT_EQ(bytes, read_file(root / "hello.prg"));

    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
}

// File ▸ New Disk Image… reached by F10 and the arrows with the File Manager in front: a name, Tab, a disk name
// and Enter make a D64 in the project folder that the disk library opens, cc1541 writes into and cbmconvert
// extracts from.
TEST(StudioWindowFileManager, NewDiskImageFromTheMenuBarByKeys) {
    TempFolder home;
    const build::testing::ScopedEnv home_env("HOME", home.path().c_str());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    const Expected expected = expected_for(home, root);
    auto to_new_image = menu_keys(expected.menus, "File", "New Disk Image…");
    ASSERT_FALSE(to_new_image.empty());

    XvfbStudio x(home);
    ASSERT_TRUE(x.display_started());
    const std::string window = x.start({root.string()});
    ASSERT_FALSE(window.empty()) << read_file(x.log());
    TempFolder shots;
    const auto press = [&](std::vector<std::string> keys) {
        keys.insert(keys.begin(), {"key", "--delay", "60"});
        return x.xdotool(keys).status == 0 && !settled_screenshot(x.display(), window, shots / "shot.ppm").isNull();
    };
    std::vector<std::string> open_tab{"F10"};
    open_tab.insert(open_tab.end(), expected.window_menu, "Right");
    open_tab.insert(open_tab.end(), {"Return", "Return"});
    ASSERT_TRUE(press(open_tab)) << read_file(x.log());
    to_new_image.push_back("Return");
    ASSERT_TRUE(press(to_new_image)) << read_file(x.log());
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "game.d64"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Tab"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "GAME"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    const fs::path image = root / "game.d64";
    ASSERT_TRUE(eventually_true([&] { return fs::exists(image) && fs::file_size(image) == 174848; }))
        << read_file(x.log());
    const auto opened = disk::cbm::open_image(image);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, "GAME");

    TempFolder scratch;
    const std::string program("\x01\x08\x60", 3);
    ::test_support::write_file(scratch / "hello.prg", program);
    const auto written = ::test_support::run_program({"cc1541", "-V", "-f", "hello", "-w", "hello.prg", image.string()},
                                                     {.cwd = scratch.path(), .env = {"LC_ALL=C"}});
    ASSERT_TRUE(written.success()) << written.start_error << written.out << written.err;
    TempFolder extracted;
    const auto unpacked = ::test_support::run_program({"cbmconvert", "-N", "-d", image.string()},
                                                      {.cwd = extracted.path(), .env = {"LC_ALL=C"}});
    ASSERT_TRUE(unpacked.success()) << unpacked.start_error << unpacked.out << unpacked.err;
    std::string bytes;
    for (const auto& item : fs::directory_iterator(extracted.path()))
        if (lower(item.path().filename().string()).starts_with("hello"))
            bytes = read_file(item.path());
    EXPECT_EQ(bytes, program);

    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(x.wait_studio(), 0) << read_file(x.log());
}

} // namespace
} // namespace studio::app::testing
