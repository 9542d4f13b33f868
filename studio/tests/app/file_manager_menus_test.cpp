// The file manager's menus in the studio's bar while its tab is in front, tried headless as a user would: F10
// and the arrows, or the pointer on what the bar draws. The bar reads as the file manager's menus with the
// project entries and the studio's menus merged in; New Disk Image… makes D64 and D81 images that the disk
// library opens, cc1541 writes into and cbmconvert extracts; About and Licences open and close; with an editor
// tab in front again the editor's menus lead.

#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "services/workbench_fixture.hpp"

#include <studio/app/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>

#include <disk/cbm/image_service.hpp>

#include <test_support/run_program.hpp>

#include <gui/headless.hpp>

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;
namespace fs = std::filesystem;
using Item = ui::menu::Item<Message>;
using Menus = std::vector<ui::menu::Menu<Message>>;
using Ui = gui::Headless<Held, Message>;

std::vector<std::string> titles(const Menus& menus) {
    std::vector<std::string> out;
    for (const auto& menu : menus)
        out.push_back(menu.title);
    return out;
}

std::vector<std::string> labels(const Menus& menus, std::string_view title) {
    std::vector<std::string> out;
    const auto menu = std::ranges::find(menus, title, &ui::menu::Menu<Message>::title);
    if (menu == menus.end())
        return out;
    for (const auto& entry : menu->entries) {
        const auto* item = std::get_if<Item>(&entry);
        out.push_back(item ? item->label : "-");
    }
    return out;
}

const Item* find(const Menus& menus, std::string_view label) {
    for (const auto& menu : menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<Item>(&entry); item && item->label == label)
                return item;
    return nullptr;
}

// The message a chosen item runs, from inside its MenuChosen.
const Message* carried(const Item& item) {
    const auto* chosen = std::get_if<msg::MenuChosen>(&item.message);
    return chosen && chosen->message ? chosen->message.get() : nullptr;
}

gui::Key key_named(std::string_view name) {
    if (name == "F10")
        return gui::Key::named(gui::NamedKey::F10);
    if (name == "Right")
        return gui::Key::named(gui::NamedKey::ArrowRight);
    if (name == "Down")
        return gui::Key::named(gui::NamedKey::ArrowDown);
    return gui::Key::named(gui::NamedKey::Enter);
}

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class FileManagerMenus : public services::testing::Workbench {
  protected:
    void SetUp() override {
        // The file manager's own settings and its right pane live in this home.
        fs::create_directories(home_ / "user");
        ::setenv("HOME", (home_ / "user").c_str(), 1);
        Workbench::SetUp();
        app_->window_width = 1024;
        app_->window_height = 768;
    }

    // The studio in the headless window, its keys and pointer going the window's way.
    void show() { ui_.emplace(Held{std::move(app_)}, headless_application(true), QSize(1024, 768)); }
    StudioApp& app() { return *ui_->state().app; }
    fm::App& fm_app() { return *app().file_manager.app; }
    void TearDown() override {
        if (ui_)
            app_ = std::move(ui_->state().app);
        ui_.reset();
    }

    // Lets the window run (timers, finished jobs, approvals) until `done` holds, at most a minute.
    bool run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 1200 && !done(); ++i) {
            (*ui_)->advance(std::chrono::milliseconds(50));
            (*ui_)->wait_until(done, std::chrono::milliseconds(20));
        }
        (*ui_)->render();
        return done();
    }

    void press(gui::Key key, gui::Modifiers modifiers = {}) {
        (*ui_)->press_key(std::move(key), modifiers);
        (*ui_)->render();
    }

    // F10, the arrows and Enter to the entry `label` of the menu `title`, as the bar stands now.
    void choose_by_keys(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label << " is not an enabled entry";
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    // A press on the menu title as drawn, then on the entry as its dropdown draws it.
    void choose_by_pointer(std::string_view title, std::string_view label) {
        (*ui_)->render();
        const auto at_title = drawn_text(*ui_, title);
        ASSERT_TRUE(at_title) << title;
        (*ui_)->click(at_title->center());
        (*ui_)->render();
        ASSERT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(app().menu_bar)) << title;
        const auto at_entry = drawn_text(*ui_, label);
        ASSERT_TRUE(at_entry) << label;
        (*ui_)->click(at_entry->center());
        (*ui_)->render();
        EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Closed>(app().menu_bar));
    }

    void open_file_manager_by_keys() {
        choose_by_keys("Window", "File Manager");
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) && !fm_app().pane(PaneId::Left).loading &&
                   !fm_app().pane(PaneId::Right).loading;
        }));
    }

    bool shows(std::string_view text) {
        (*ui_)->render();
        return drawn_text(*ui_, text).has_value();
    }

    // New Disk Image… in the right pane (the home folder): the file name, the format by a press on its button,
    // the disk name after Tab, and Enter.
    void make_image(std::string_view file, std::string_view format, std::string_view disk_name) {
        press(gui::Key::named(gui::NamedKey::Tab)); // the right pane
        ASSERT_EQ(fm_app().active, PaneId::Right);
        choose_by_keys("File", "New Disk Image…");
        ASSERT_TRUE(fm_app().dialog);
        ASSERT_TRUE(shows("New disk image"));
        const auto button = drawn_text(*ui_, format);
        ASSERT_TRUE(button) << format;
        (*ui_)->click(button->center());
        (*ui_)->render();
        (*ui_)->type_text(file);
        press(gui::Key::named(gui::NamedKey::Tab));
        (*ui_)->type_text(disk_name);
        press(gui::Key::named(gui::NamedKey::Enter));
    }

    std::optional<Ui> ui_;
};

TEST_F(FileManagerMenus, WithItsTabInFrontTheFileManagersMenusLeadAndAnEditorTabBringsTheEditorsBack) {
    show();
    const auto editor_titles = titles(menu_bar::studio_menus(app()));
    open_file_manager_by_keys();
    const Menus menus = menu_bar::studio_menus(app());
    EXPECT_EQ(titles(menus),
              (std::vector<std::string>{"File", "Edit", "Go", "View", "Help", "Build", "Machine", "Window"}));
    // The project entries lead the File menu without the Explorer's own four, then the file manager's items.
    const auto file = labels(menus, "File");
    const auto own = std::ranges::find(file, "New File…");
    ASSERT_NE(own, file.end());
    const std::vector<std::string> inserted(file.begin(), own);
    EXPECT_EQ(inserted.front(), "New Project…");
    EXPECT_EQ(inserted[inserted.size() - 2], "Remove Folder from Explorer");
    EXPECT_EQ(inserted.back(), "-");
    for (const char* dropped : {"New Folder…", "Rename…", "Move to Trash…"})
        EXPECT_EQ(std::ranges::count(inserted, dropped), 0) << dropped;
    ASSERT_GE(file.end() - own, 3);
    EXPECT_EQ(std::vector<std::string>(own, own + 3),
              (std::vector<std::string>{"New File…", "New Folder…", "New Disk Image…"}));
    EXPECT_EQ(file.back(), "Quit");
    EXPECT_EQ(labels(menus, "Help"),
              (std::vector<std::string>{"Keyboard Shortcuts", "File Manager Preferences…", "-", "Third-Party Licences",
                                        "About Tamlore File Manager", "-", "Keyboard Shortcuts…", "-",
                                        "Report a Problem…", "About Tamlore Corvana"}));
    EXPECT_EQ(find(menus, "Next Theme"), nullptr);
    EXPECT_EQ(find(menus, "Hide Menu Bar"), nullptr);
    EXPECT_EQ(find(menus, "Settings…"), nullptr);
    // Shortcut texts: the file manager's stay but for four; the studio's Quit request keeps ⌘Q.
    EXPECT_EQ(find(menus, "New File…")->shortcut, "F4");
    EXPECT_EQ(find(menus, "Select All")->shortcut, "Ctrl+Shift+A");
    for (const char* bare : {"Run", "File Manager Preferences…", "Keyboard Shortcuts", "Go to Bookmark or Recent…"})
        EXPECT_EQ(find(menus, bare)->shortcut, std::nullopt) << bare;
    EXPECT_EQ(find(menus, "Quit")->shortcut, "Ctrl+Shift+Q");
    ASSERT_NE(carried(*find(menus, "Quit")), nullptr);
    EXPECT_TRUE(std::holds_alternative<msg::Quit>(*carried(*find(menus, "Quit"))));
    // The file manager's items go to this instance of it, as the file manager's own menu commands.
    const auto* swap = carried(*find(menus, "Swap Sides"));
    ASSERT_NE(swap, nullptr);
    const auto* wrapped = std::get_if<msg::FileManager>(swap);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->instance, app().file_manager.instance);
    EXPECT_TRUE(std::holds_alternative<fm::msg::MenuCommand>(*wrapped->message));

    // What the bar draws is that bar: the titles, and View's dropdown with its rows.
    for (const auto& title : titles(menus))
        EXPECT_TRUE(shows(title)) << title;
    (*ui_)->click(drawn_text(*ui_, "View")->center());
    for (const char* row : {"Swap Sides", "Show Hidden Files", "Hide Notices & Transfers", "Larger Text"})
        EXPECT_TRUE(shows(row)) << row;
    press(gui::Key::named(gui::NamedKey::Escape));

    // Ctrl+Tab brings main.asm's tab to the front, and with it the editor's menus.
    press(gui::Key::named(gui::NamedKey::Tab), {.control = true});
    ASSERT_TRUE(run_until([&] { return !file_manager_tab::active(app()); }));
    EXPECT_EQ(titles(menu_bar::studio_menus(app())), editor_titles);
    EXPECT_EQ(find(menu_bar::studio_menus(app()), "Swap Sides"), nullptr);
    EXPECT_FALSE(shows("Go"));
}

TEST_F(FileManagerMenus, ItemsChosenByKeysAndByThePointerReachTheFileManager) {
    home_.write("user/.hidden-notes", "h");
    show();
    open_file_manager_by_keys();
    const PaneId active = fm_app().active;
    ASSERT_FALSE(fm_app().pane(active).show_hidden);
    choose_by_keys("View", "Show Hidden Files");
    EXPECT_TRUE(fm_app().pane(active).show_hidden);
    EXPECT_NE(find(menu_bar::studio_menus(app()), "Hide Hidden Files"), nullptr);

    const float size = fm_app().text_size;
    choose_by_pointer("View", "Larger Text");
    EXPECT_EQ(fm_app().text_size, size + 1);
    choose_by_pointer("View", "Smaller Text");
    EXPECT_EQ(fm_app().text_size, size);
    choose_by_pointer("View", "Hide Hidden Files");
    EXPECT_FALSE(fm_app().pane(active).show_hidden);
}

TEST_F(FileManagerMenus, AboutAndLicencesOpenFromTheHelpMenuAndClose) {
    show();
    open_file_manager_by_keys();
    choose_by_pointer("Help", "About Tamlore File Manager");
    EXPECT_EQ(fm_app().card, fm::Card::About);
    EXPECT_TRUE(shows("About"));
    press(gui::Key::named(gui::NamedKey::Escape));
    EXPECT_EQ(fm_app().card, fm::Card::None);
    EXPECT_FALSE(shows("About"));

    choose_by_keys("Help", "Third-Party Licences");
    EXPECT_EQ(fm_app().card, fm::Card::Licences);
    const auto close = drawn_text(*ui_, "Close (Esc)");
    ASSERT_TRUE(close);
    EXPECT_TRUE(shows("Back"));
    (*ui_)->click(close->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::None);
    EXPECT_FALSE(shows("Close (Esc)"));

    // The licences' Back leads to About, whose Close leaves the panes in front.
    choose_by_keys("Help", "Third-Party Licences");
    ASSERT_TRUE(shows("Back"));
    (*ui_)->click(drawn_text(*ui_, "Back")->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::About);
    (*ui_)->click(drawn_text(*ui_, "Close (Esc)")->center());
    (*ui_)->render();
    EXPECT_EQ(fm_app().card, fm::Card::None);
}

// A program cc1541 writes into the image, and what cbmconvert extracts from it again.
std::string written_and_extracted(const fs::path& image, const fs::path& scratch) {
    const std::string program("\x01\x08\x0b\x08\x0a\x00\x9e\x32\x30\x36\x31\x00\x00\x00\xee\x20\xd0\x60", 18);
    { std::ofstream(scratch / "hello.prg", std::ios::binary) << program; }
    const auto written = ::test_support::run_program({"cc1541", "-f", "hello", "-w", "hello.prg", image.string()},
                                                     {.cwd = scratch, .env = {"LC_ALL=C"}});
    EXPECT_TRUE(written.success()) << written.start_error << written.out << written.err;
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    const auto unpacked =
        ::test_support::run_program({"cbmconvert", "-N", "-d", image.string()}, {.cwd = out, .env = {"LC_ALL=C"}});
    EXPECT_TRUE(unpacked.success()) << unpacked.start_error << unpacked.out << unpacked.err;
    for (const auto& item : fs::directory_iterator(out))
        if (lower(item.path().filename().string()).starts_with("hello"))
            return read_file(item.path()) == program ? "hello" : "changed";
    return "missing";
}

TEST_F(FileManagerMenus, NewDiskImageMakesD64AndD81ImagesThePeersRead) {
    show();
    open_file_manager_by_keys();
    const fs::path d64 = home_ / "user" / "game.d64";
    const fs::path d81 = home_ / "user" / "tools.D81";

    make_image("game.d64", "D64", "GAME");
    ASSERT_TRUE(run_until([&] { return fs::exists(d64) && fm_app().dialog == std::nullopt; }))
        << (fm_app().notices.empty() ? "" : fm_app().notices.back().text);
    make_image("tools.D81", "D81", "TOOLS");
    ASSERT_TRUE(run_until([&] { return fs::exists(d81) && fm_app().dialog == std::nullopt; }))
        << (fm_app().notices.empty() ? "" : fm_app().notices.back().text);

    const struct {
        fs::path path;
        disk::cbm::Format format;
        std::uintmax_t size;
        const char* name;
    } made[] = {{d64, disk::cbm::Format::D64, 174848, "GAME"}, {d81, disk::cbm::Format::D81, 819200, "TOOLS"}};
    for (const auto& m : made) {
        EXPECT_EQ(fs::file_size(m.path), m.size) << m.path;
        const auto image = disk::cbm::open_image(m.path);
        ASSERT_TRUE(image) << m.path;
        EXPECT_EQ(image->format, m.format);
        EXPECT_EQ(image->name, m.name);
        EXPECT_TRUE(image->entries.empty());
        // The pane lists the new image where the user made it.
        EXPECT_TRUE(shows(m.path.filename().string())) << m.path;
        TempFolder scratch;
        EXPECT_EQ(written_and_extracted(m.path, scratch.path()), "hello") << m.path;
    }

    // The name must carry the format's extension, and an existing file is never replaced.
    const std::string before = read_file(d64);
    make_image("other.d81", "D64", "OTHER");
    ASSERT_TRUE(run_until(
        [&] { return !fm_app().notices.empty() && fm_app().notices.back().text.find("d64") != std::string::npos; }));
    EXPECT_EQ(fm_app().notices.back().text, "The filename must end in '.d64'.");
    EXPECT_FALSE(fs::exists(home_ / "user" / "other.d81"));
    make_image("tools.D81", "D81", "AGAIN");
    ASSERT_TRUE(run_until([&] { return fm_app().notices.back().text.find("already exists") != std::string::npos; }));
    EXPECT_EQ(fm_app().notices.back().text, fmt::format("'{}' already exists; nothing was overwritten.", d81.string()));
    EXPECT_EQ(disk::cbm::open_image(d81)->name, "TOOLS");
    EXPECT_EQ(read_file(d64), before);
}

} // namespace
} // namespace studio::app::testing
