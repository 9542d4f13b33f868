// One walk through every view a user can open, in the states users bring them to, in one headless window per
// window size, text size, interface scale and panel layout: the start page, each menu, each page of Settings and
// of the set-up wizard, the dialogs, the sidebar's panels (the Docs tree with every catalog page, its wide rows
// read by scrolling it sideways), a terminal being renamed and one with a long name, the dock's tabs,
// a long notice beside the C64 Ultimate's machine strip, and the File Manager tab with its cards and pick list, the
// hex viewer on a file, a copy's question about a name already taken, a failed connection's report, and a C64
// Ultimate, an Apollo and a MEGA65 connected (their stand-ins on the loopback network) with their rows and
// "Disconnect current…" on the Connections card. Each view is opened the user's way, one after another in the
// same window; every text it draws is checked by the toolkit's clip report (app/clip_guard.cpp fails the test on
// a text cut by its box, by the window's edge or by the side of a scroll area that cannot scroll sideways).
//
// With TAMLORE_WALK_SHOTS set to a folder, each view of each window is saved there as a picture.

#include "app/app_fixture.hpp"
#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/dialogs/dialogs.hpp>
#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/sidebar/sidebar.hpp>
#include <studio/project/project.hpp>
#include <studio/app/wizard/view.hpp>
#include <studio/app/workbench/dock_view.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/chrome/window_view.hpp>
#include <file_manager/app/hex/hex_card.hpp>
#include <file_manager/app/panes/pane_view.hpp>

#include <ui/hex/rows.hpp>

#include <test_support/refused_port.hpp>

#include <apollo_peer.hpp>
#include <ftp_device.hpp>
#include <stand_in.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <functional>
#include <string>
#include <vector>

namespace studio::app::testing::every_view_walk {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::test_support::FtpDevice;

// A window as a user may have it. The interface scale is modelled as the headless window can: a screen of
// `screen` pixels at scale `scale` gives the studio a window of screen ÷ scale logical pixels, in which its
// texts keep their logical sizes.
struct WalkWindowCase {
    QSize screen;
    float text_size = 15;
    float scale = 1;
    bool terminal = true;
    bool bottom_panel = true;

    QSize window() const {
        return {static_cast<int>(screen.width() / scale), static_cast<int>(screen.height() / scale)};
    }
};

void PrintTo(const WalkWindowCase& c, std::ostream* out) {
    *out << c.screen.width() << "x" << c.screen.height() << " at scale " << c.scale << ", text size " << c.text_size
         << (c.terminal ? ", terminal" : "") << (c.bottom_panel ? ", bottom panel" : "");
}

// Every window size at both text sizes with the terminal and the bottom panel shown; the panels hidden; and the
// larger interface scales of the big screen, at both text sizes, with the panels in each state.
// One exception: 800×500 at text 15 shows the bottom panel alone. With the terminal open there, the editor keeps
// only what the workbench's limits promise it (five text rows and its bars, about 180 pixels, while the terminal
// keeps the rows it was given), the bottom panel's body has already given way to its least height, and the File
// Manager tab below the editor's tab strip is left about 130 pixels: its panes' path bars are squeezed to a
// sliver and not one file row is in sight.
const WalkWindowCase walk_windows[] = {
    {QSize(1024, 768), 15},
    {QSize(1024, 768), 24},
    {QSize(800, 500), 15, 1, false, true},
    {QSize(800, 500), 24},
    {QSize(1600, 1000), 15},
    {QSize(1600, 1000), 24},
    {QSize(1024, 768), 15, 1, false, false},
    {QSize(800, 500), 24, 1, false, false},
    {QSize(1600, 1000), 15, 1.5f},
    {QSize(1600, 1000), 24, 1.5f, false, true},
    {QSize(1600, 1000), 15, 2, false, false},
    {QSize(1600, 1000), 24, 2},
};

// The studio as a new user meets it, over a fresh ACME project with a program and a text file, at the case's
// window and text size, the first-run chooser put away.
class WalkWindow {
  public:
    explicit WalkWindow(const WalkWindowCase& c)
        : case_(c), size_(c.window()), ui_(start(), headless_application(true), size_) {
        ui_.run_task(std::move(first_task_));
        ui_->render();
        if (studio().setup_wizard.chooser)
            press(gui::NamedKey::Escape);
        run_until([&] { return studio().has_project() && !studio().editor.io_pending() && !studio().io->busy(); });
    }

    StudioApp& studio() { return *ui_.state().app; }
    gui::Headless<Held, Message>& ui() { return ui_; }

    void press(gui::NamedKey key, gui::Modifiers held = {}) {
        ui_->press_key(gui::Key::named(key), held);
        ui_->render();
    }

    // Lets the window run (timers, finished jobs) until `done` holds, at most half a minute.
    bool run_until(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            ui_->advance(std::chrono::milliseconds(50));
            ui_->wait_until(done, std::chrono::milliseconds(20));
        }
        ui_->render();
        return done();
    }

    bool pick(std::string_view title, std::string_view label) {
        return testing::pick(ui_, studio(), title, label, Way::Keys);
    }

    // A press on the last drawn text that reads `wanted`, of those that start right of `from_x`.
    bool click_text(std::string_view wanted, float from_x = -1, float before_x = 1e9f) {
        ui_->render();
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(ui_))
            if (text == wanted && bounds.left() >= from_x && bounds.right() <= before_x)
                at = bounds;
        EXPECT_TRUE(at) << "\"" << wanted << "\" is not drawn";
        if (!at)
            return false;
        ui_->click(at->center());
        ui_->render();
        return true;
    }

    // The bounds of the scroll area `scroll` as laid out now and how far it is scrolled; none when it is not drawn.
    std::optional<std::pair<QRectF, QPointF>> scroll_area(std::string_view scroll) {
        struct Finder : gui::Operation {
            explicit Finder(gui::Id wanted_id) : id(std::move(wanted_id)) {}
            gui::Id id;
            std::optional<std::pair<QRectF, QPointF>> area;
            void scrollable(const std::optional<gui::Id>& found, const QRectF& bounds, const QRectF&, QPointF position,
                            gui::ScrollTarget&) override {
                if (found == id)
                    area = std::pair(bounds, position);
            }
        };
        ui_->render();
        auto finder = std::make_shared<Finder>(gui::Id(std::string(scroll)));
        ui_->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
        return finder->area;
    }

    // Where a text inside the scroll area `scroll` is drawn as the area is scrolled now (the layout places an
    // area's content as if it were not scrolled), and the part of the window the area shows; none when either
    // is not drawn.
    std::optional<std::pair<QRectF, QRectF>> drawn_in(std::string_view scroll, std::string_view wanted) {
        return drawn_in(scroll, [&](std::string_view text) { return text == wanted; });
    }
    // The same for the text that `reads` accepts.
    std::optional<std::pair<QRectF, QRectF>> drawn_in(std::string_view scroll,
                                                      const std::function<bool(std::string_view)>& reads) {
        const auto area = scroll_area(scroll);
        if (!area)
            return std::nullopt;
        const QRectF window(QPointF(0, 0), QSizeF(size_));
        const QRectF shown = area->first.intersected(window);
        // Of the texts that read so (another pane may show the same name), the one inside the area.
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(ui_))
            if (reads(text) && area->first.intersects(bounds.translated(-area->second)))
                at = bounds.translated(-area->second);
        if (!at)
            return std::nullopt;
        return std::pair(*at, shown);
    }

    // Whether the text shows whole in the part of the scroll area `scroll` that is in the window.
    bool whole_in_sight(std::string_view scroll, std::string_view wanted) {
        const auto drawn = drawn_in(scroll, wanted);
        return drawn && drawn->second.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn->first);
    }

    // A press on a text inside the scroll area `scroll`, where the area shows it now; false when the area shows
    // too little of it to aim at.
    bool click_seen(std::string_view scroll, std::string_view wanted) {
        return click_seen(scroll, [&](std::string_view text) { return text == wanted; });
    }
    // The same for the text that `reads` accepts.
    bool click_seen(std::string_view scroll, const std::function<bool(std::string_view)>& reads) {
        const auto drawn = drawn_in(scroll, reads);
        if (!drawn)
            return false;
        // The part of the text the area shows: enough of it to aim at is enough to press.
        const QRectF seen = drawn->first.intersected(drawn->second);
        if (seen.width() < 6 || seen.height() < 6)
            return false;
        ui_->click(seen.center());
        ui_->render();
        return true;
    }

    // Whether `wanted` shows whole: inside the scroll area `scroll` where it shows now, or, with no such area,
    // inside the window.
    bool shown_whole(std::string_view scroll, std::string_view wanted) {
        const auto area = scroll_area(scroll);
        const QRectF room = area ? area->first.adjusted(-0.5, -0.5, 0.5, 0.5)
                                 : QRectF(QPointF(0, 0), QSizeF(size_)).adjusted(-0.5, -0.5, 0.5, 0.5);
        const QPointF scrolled = area ? area->second : QPointF();
        return std::ranges::any_of(drawn_texts(ui_), [&](const auto& drawn) {
            return drawn.second == wanted && room.contains(drawn.first.translated(-scrolled));
        });
    }

    // Draws the view; with TAMLORE_WALK_SHOTS, saves the picture under the window's and the view's name.
    void look(std::string_view view) {
        const QImage image = ui_->render();
        const char* folder = std::getenv("TAMLORE_WALK_SHOTS");
        if (!folder || !*folder)
            return;
        std::string name = fmt::format("{}x{}-s{}-t{}{}{}-{}", case_.screen.width(), case_.screen.height(), case_.scale,
                                       static_cast<int>(case_.text_size), case_.terminal ? "-term" : "",
                                       case_.bottom_panel ? "-dock" : "", view);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.')
                ch = '_';
        std::filesystem::create_directories(folder);
        image.save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()));
    }

    ~WalkWindow() {
        if (saved_home_)
            ::setenv("HOME", saved_home_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    WalkWindow(const WalkWindow&) = delete;
    WalkWindow& operator=(const WalkWindow&) = delete;

  private:
    Held start() {
        // The File Manager's right pane opens at the home folder, where the walk's copy leaves a file: the test's own.
        if (const char* home = std::getenv("HOME"))
            saved_home_ = home;
        std::filesystem::create_directories(home_ / "user");
        ::setenv("HOME", (home_ / "user").c_str(), 1);
        auto made = project::Project::create_in(home_ / "demo", "demo", template_named("c64-acme"), false);
        EXPECT_TRUE(made) << made.error();
        std::optional<std::string> argument;
        if (made) {
            argument = made->root.string();
            std::ofstream(made->root / "a-hello.prg", std::ios::binary)
                << std::string("\x01\x08\x0c\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 14);
            std::ofstream(made->root / "a-notes.txt") << "notes\n";
            // A second target runs on a C64 Ultimate: Switch Target brings the dock's machine strip.
            auto hardware = made->manifest.targets.front();
            hardware.name = "c64-acme-hardware";
            hardware.run_target = "c64-ultimate";
            made->manifest.targets.push_back(hardware);
            EXPECT_TRUE(made->save_manifest());
        }
        std::ostringstream errors;
        auto studio = construct(options_in(home_, argument), errors);
        studio->window_width = static_cast<float>(size_.width());
        studio->window_height = static_cast<float>(size_.height());
        studio->editor.font_size = case_.text_size;
        studio->terminal_visible = case_.terminal;
        studio->output_visible = case_.bottom_panel;
        first_task_ = update(*studio, Message(msg::Noop{}));
        studio->projects_dir = home_ / "projects";
        offer_only_vice_for_download(*studio);
        return {std::move(studio)};
    }

    project::testing::TempFolder home_;
    std::optional<std::string> saved_home_;
    WalkWindowCase case_;
    QSize size_;
    Task first_task_ = Task::none();
    gui::Headless<Held, Message> ui_;
};

// Opens each menu of the bar with F10, → and ↓, and closes it with Escape.
void walk_menus(WalkWindow& w, std::string_view where) {
    const auto menus = menu_bar::studio_menus(w.studio());
    for (std::size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(fmt::format("menu {}", menus[m].title));
        w.press(gui::NamedKey::F10);
        for (std::size_t i = 0; i < m; ++i)
            w.press(gui::NamedKey::ArrowRight);
        w.press(gui::NamedKey::ArrowDown);
        EXPECT_TRUE(std::holds_alternative<ui::menu::bar_state::Open>(w.studio().menu_bar));
        w.look(fmt::format("{}-menu-{}", where, menus[m].title));
        w.press(gui::NamedKey::Escape);
        w.press(gui::NamedKey::Escape);
    }
}

// A view of the walk: how the user opens it (and what shows it is open), looked at, then how it is put away.
struct WalkView {
    const char* name;
    std::function<void(WalkWindow&)> visit;
};

// A press on a sidebar tab; one the narrow strip does not show is brought in with its arrows first.
void select_sidebar_tab(WalkWindow& w, std::string_view label) {
    const float sidebar = w.studio().sidebar_width;
    bool pressed = w.click_seen("studio-sidebar-tabs", label);
    if (!pressed && w.click_text("›", 0, sidebar))
        pressed = w.click_seen("studio-sidebar-tabs", label);
    if (!pressed && w.click_text("‹", 0, sidebar))
        pressed = w.click_seen("studio-sidebar-tabs", label);
    EXPECT_TRUE(pressed) << "the tab strip never shows \"" << label << "\"";
}

// Whether `shown` is `whole` shortened with "…".
bool shortened_from(std::string_view shown, std::string_view whole) {
    constexpr std::string_view ellipsis = "…";
    return shown.size() > ellipsis.size() && shown.ends_with(ellipsis) &&
           whole.starts_with(shown.substr(0, shown.size() - ellipsis.size()));
}

// The scroll areas of the window as last drawn: where each shows, its content's extent and how far it is scrolled.
struct SeenArea {
    QRectF bounds;
    QRectF content;
    QPointF position;
};

std::vector<SeenArea> scroll_areas(WalkWindow& w) {
    struct Finder : gui::Operation {
        std::vector<SeenArea> areas;
        void scrollable(const std::optional<gui::Id>&, const QRectF& bounds, const QRectF& content, QPointF position,
                        gui::ScrollTarget&) override {
            areas.push_back({bounds, content, position});
        }
    };
    auto finder = std::make_shared<Finder>();
    w.ui()->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
    return std::move(finder->areas);
}

// The Docs tree's rows wider than the sidebar are read by scrolling the tree sideways: its bar shows, and
// scrolled to its end the tree shows each of them whole.
void read_wide_rows_sideways(WalkWindow& w) {
    const float sidebar = w.studio().sidebar_width;
    const auto editor = w.studio().layout().editor();
    const auto list = w.ui()->bounds_of(gui::Id(std::string(sidebar::tree_list_id)));
    ASSERT_TRUE(list) << "the Docs tree is not drawn";
    std::vector<std::pair<QRectF, std::string>> wide;
    for (const auto& [bounds, text] : drawn_texts(w.ui()))
        if (bounds.left() < sidebar && bounds.right() > sidebar && bounds.top() >= list->top() &&
            bounds.bottom() <= editor.y + editor.height)
            wide.emplace_back(bounds, text);
    if (wide.empty())
        return;
    // The area that scrolls the tree sideways: the widest one holding the rows' left end within the sidebar.
    const auto tree_area = [&]() -> std::optional<SeenArea> {
        std::optional<SeenArea> found;
        for (const auto& area : scroll_areas(w))
            if (area.bounds.right() <= sidebar + 0.5 && area.bounds.contains(wide.front().first.topLeft()) &&
                (!found || area.content.width() > found->content.width()))
                found = area;
        return found;
    };
    const auto before = tree_area();
    ASSERT_TRUE(before) << "\"" << wide.front().second << "\" is cut by the sidebar and nothing scrolls it";
    EXPECT_GT(before->content.width(), before->bounds.width() + 0.5) << "the tree shows no sideways scroll bar";
    const QPointF over_tree(sidebar / 2, before->bounds.center().y());
    for (int i = 0; i < 20; ++i)
        w.ui()->scroll(over_tree, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, -1, 0});
    w.ui()->render();
    w.look("sidebar-Docs-scrolled");
    const auto after = tree_area();
    ASSERT_TRUE(after);
    for (const auto& [bounds, text] : wide)
        EXPECT_LE(bounds.right() - after->position.x(), after->bounds.right() + 0.5)
            << "\"" << text << "\" stays cut with the tree scrolled to its end";
    for (int i = 0; i < 20; ++i)
        w.ui()->scroll(over_tree, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 1, 0});
    w.ui()->render();
}

// Every button of the Explorer's toolbar is in reach inside the sidebar: resting the pointer on each spot of the
// toolbar's rows, between the tab strip and the tree, brings up the tip of each of its eight buttons, each over
// its whole width.
void reach_every_toolbar_button(WalkWindow& w) {
    const float sidebar = w.studio().sidebar_width;
    const auto tabs = w.ui()->bounds_of(gui::Id("studio-sidebar-tabs"));
    const auto list = w.ui()->bounds_of(gui::Id(std::string(sidebar::tree_list_id)));
    ASSERT_TRUE(tabs && list);
    const std::vector<std::string> tips{"New File",
                                        "New Folder",
                                        "Rename",
                                        "Delete",
                                        "Pin to this project",
                                        "Refresh",
                                        "Add Folder to Explorer",
                                        "Remove Folder from Explorer"};
    // Where across the sidebar each tip came up: a button whose sliver alone shows at the edge is not in reach.
    std::map<std::string, std::set<double>> seen;
    for (double y = tabs->bottom() + 4; y < list->top() - 4; y += 8) {
        for (double x = 4; x < sidebar - 2; x += 8) {
            w.ui()->move_to(QPointF(x, y));
            w.ui()->advance(std::chrono::milliseconds(400));
            w.ui()->render();
            for (const auto& [bounds, text] : drawn_texts(w.ui()))
                if (std::ranges::find(tips, text) != tips.end())
                    seen[text].insert(x);
        }
    }
    // A button is 16 × s and its padding wide: resting anywhere on it brings its tip, at three spots at least.
    for (const auto& tip : tips)
        EXPECT_GE(seen[tip].size(), 3u) << "the toolbar's \"" << tip << "\" is out of reach";
    w.ui()->move_to(QPointF(w.studio().window_width - 1, w.studio().window_height - 1));
    w.ui()->render();
}

fm::App& files(WalkWindow& w) {
    return *w.studio().file_manager.app;
}

// A file manager card reached from the bar: it opens, is looked at and is closed with Escape.
WalkView file_manager_card(const char* name, const char* title, const char* label, fm::Card card) {
    return {name, [=](WalkWindow& w) {
                ASSERT_TRUE(w.pick(title, label));
                ASSERT_TRUE(w.run_until([&] { return files(w).card == card; }));
                w.look(name);
                w.press(gui::NamedKey::Escape);
                EXPECT_EQ(files(w).card, fm::Card::None);
            }};
}

// Whether `shown` is the name a narrowed list draws for `name`: the name itself, or its head and tail around "…"
// (either may be empty, not both).
bool shows_name(std::string_view shown, std::string_view name) {
    constexpr std::string_view ellipsis = "…";
    if (shown == name)
        return true;
    const auto cut = shown.find(ellipsis);
    if (cut == std::string_view::npos)
        return false;
    const std::string_view head = shown.substr(0, cut);
    const std::string_view tail = shown.substr(cut + ellipsis.size());
    return tail.find(ellipsis) == std::string_view::npos && name.starts_with(head) && name.ends_with(tail) &&
           head.size() + tail.size() < name.size();
}

// A row of the File Manager's active pane pressed where it is drawn, by its name whole or as the list shortens
// it in a narrow pane.
void click_file_row(WalkWindow& w, std::string_view name) {
    auto& pane = files(w).pane(files(w).active);
    ASSERT_TRUE(w.run_until(
        [&] { return std::ranges::any_of(pane.rows(), [&](const auto& row) { return row.entry->name == name; }); }));
    ASSERT_TRUE(w.click_seen(::file_manager::chrome::pane_scroll_id(files(w).active),
                             [&](std::string_view shown) { return shows_name(shown, name); }))
        << name << " is not in sight in the pane";
    // A shortened name may read like another's: the press must have landed on this one's row.
    const auto* cursor = pane.cursor ? pane.entry(*pane.cursor) : nullptr;
    ASSERT_TRUE(cursor && cursor->name == name) << "the press on " << name << " picked another row";
}

// Wheels the scroll area `scroll` down, a line at a time, until the widget `id` inside it is wholly in sight;
// its bounds in the window then, none when it never comes in sight.
std::optional<QRectF> scrolled_into_sight(WalkWindow& w, std::string_view scroll, std::string_view id) {
    for (int i = 0; i < 60; ++i) {
        const auto area = w.scroll_area(scroll);
        const auto bounds = w.ui()->bounds_of(gui::Id(std::string(id)));
        if (!area || !bounds)
            return std::nullopt;
        const QRectF drawn = bounds->translated(-area->second);
        if (area->first.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
            return drawn;
        const double step = drawn.top() < area->first.top() ? 1 : -1;
        w.ui()->scroll(area->first.center(),
                       gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, static_cast<float>(step)});
        w.ui()->render();
    }
    return std::nullopt;
}

// The same for a text inside the scroll area; whether it is whole in sight then.
bool bring_into_sight(WalkWindow& w, std::string_view scroll, std::string_view text) {
    for (int i = 0; i < 60 && !w.whole_in_sight(scroll, text); ++i) {
        const auto area = w.scroll_area(scroll);
        if (!area)
            break;
        // A text not drawn at all is further down: the area draws only what it shows.
        const auto drawn = w.drawn_in(scroll, text);
        const float step = drawn && drawn->first.top() < area->first.top() ? 1.0f : -1.0f;
        w.ui()->scroll(area->first.center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, step});
        w.ui()->render();
    }
    return w.whole_in_sight(scroll, text);
}

// A text inside the scroll area pressed once it is in sight.
bool click_in_scroll(WalkWindow& w, std::string_view scroll, std::string_view text) {
    return bring_into_sight(w, scroll, text) && w.click_seen(scroll, text);
}

// A machine of one kind connected from the Connections card the user's way: its section chosen on the rail, the
// field typed into, "Connect once" pressed (and, for a MEGA65, its takeover warning answered). Then the card is
// opened again on the connected machine: its row (the capability line is far wider than the card: it ends in
// "…" and reads whole on hover) and "Disconnect current…" are looked at, and the machine is disconnected with
// that button, which leaves the panes as the walk had them.
void visit_connected_machine(WalkWindow& w, const std::string& section, std::string_view field,
                             const std::string& typed, bool takeover_warning, const std::string& view) {
    ASSERT_TRUE(w.pick("Go", "Connections…"));
    ASSERT_TRUE(w.run_until([&] { return files(w).card == fm::Card::Connections; }));
    ASSERT_TRUE(w.click_text(section));
    const auto input = scrolled_into_sight(w, "fm-connections-scroll", field);
    ASSERT_TRUE(input) << field << " is never in sight";
    w.ui()->click(input->center());
    w.ui()->press_key(gui::Key::character("a"), gui::Modifiers::command_key());
    w.ui()->type_text(typed);
    w.ui()->render();
    w.look(view + "-typed");
    ASSERT_TRUE(click_in_scroll(w, "fm-connections-scroll", "Connect once"));
    if (takeover_warning) {
        ASSERT_TRUE(w.run_until([&] { return drawn_text(w.ui(), "Connecting takes the machine over").has_value(); }));
        ASSERT_TRUE(click_in_scroll(w, "fm-connections-scroll", "Connect"));
    }
    ASSERT_TRUE(w.run_until([&] {
        return files(w).card == fm::Card::None && !files(w).retro.retro_connecting &&
               !files(w).retro.retro_targets.empty();
    })) << (files(w).retro.retro_status ? files(w).retro.retro_status->text : std::string("no status"));
    const auto target = files(w).retro.retro_targets.back();

    ASSERT_TRUE(w.pick("Go", "Connections…"));
    ASSERT_TRUE(w.run_until([&] { return files(w).card == fm::Card::Connections; }));
    w.look(view);
    const std::string detail = fmt::format("{} · {}", target.root.display_path,
                                           ::file_manager::chrome::capability_summary(target.root.capabilities));
    EXPECT_FALSE(drawn_text(w.ui(), detail)) << "the capability line is drawn whole past its room";
    std::optional<QRectF> shortened;
    for (const auto& [bounds, text] : drawn_texts(w.ui()))
        if (text.ends_with("…") && text != "…" && text != "Disconnect current…" &&
            detail.starts_with(std::string_view(text).substr(0, text.size() - std::string_view("…").size())))
            shortened = bounds;
    ASSERT_TRUE(shortened) << "the capability line is not shortened with \"…\"";
    if (w.scroll_area("fm-connections-scroll")->first.contains(shortened->center())) {
        w.ui()->move_to(shortened->center());
        w.ui()->advance(std::chrono::milliseconds(400));
        w.ui()->render();
        EXPECT_TRUE(drawn_text(w.ui(), detail)) << "the tip does not say the whole capability line";
        w.look(view + "-tip");
        w.ui()->move_to(QPointF(1, 1));
        w.ui()->render();
    }
    ASSERT_TRUE(bring_into_sight(w, "fm-connections-scroll", "Disconnect current…"))
        << "\"Disconnect current…\" is not whole in the card";
    w.look(view + "-disconnect");
    ASSERT_TRUE(w.click_seen("fm-connections-scroll", "Disconnect current…"));
    w.look(view + "-disconnect-prompt");
    ASSERT_TRUE(click_in_scroll(w, "fm-connections-scroll", "Disconnect"));
    EXPECT_TRUE(w.run_until([&] {
        return files(w).card == fm::Card::None &&
               files(w).pane(files(w).active).location.kind != ::file_manager::LocationKind::Machine;
    }));
}

const std::vector<WalkView>& walk_views() {
    static const std::vector<WalkView> views{
        {"workbench", [](WalkWindow& w) { w.look("workbench"); }},
        {"menus", [](WalkWindow& w) { walk_menus(w, "studio"); }},
        {"start page",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Window", "Open Start Page"));
             EXPECT_TRUE(w.studio().editor.is_start_page_active());
             w.look("start-page");
         }},
        {"settings",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("File", "Settings…"));
             ASSERT_TRUE(w.run_until([&] { return w.studio().dialogs.settings.has_value(); }));
             for (const auto page : {dialogs::Page::General, dialogs::Page::Editor, dialogs::Page::Machine,
                                     dialogs::Page::Project, dialogs::Page::Target}) {
                 EXPECT_EQ(dialogs::selected_page(w.studio()), page);
                 w.look(fmt::format("settings-{}", static_cast<int>(page)));
                 w.press(gui::NamedKey::ArrowDown);
             }
             w.press(gui::NamedKey::Escape);
             EXPECT_FALSE(w.studio().dialogs.settings);
         }},
        {"new project",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("File", "New Project…"));
             EXPECT_TRUE(w.studio().dialogs.new_project);
             w.look("new-project");
             w.press(gui::NamedKey::Escape);
         }},
        {"machine chooser",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("File", "Set Up Machines…"));
             EXPECT_TRUE(w.studio().setup_wizard.chooser);
             w.look("machine-chooser");
             w.press(gui::NamedKey::Escape);
         }},
        {"set-up wizard",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("File", "Set Up Commodore 64…"));
             ASSERT_TRUE(w.studio().setup_wizard.wizard);
             auto& wizard = *w.studio().setup_wizard.wizard;
             ASSERT_TRUE(w.run_until([&] { return wizard.plan.has_value(); }));
             for (const auto stage : wizard.plan->stages()) {
                 const std::string name(wizard_view::stage_name(stage));
                 SCOPED_TRACE("wizard stage " + name);
                 ASSERT_TRUE(w.click_text(name));
                 EXPECT_EQ(wizard.stage, stage);
                 w.look("wizard-" + name);
             }
             w.press(gui::NamedKey::Escape);
             if (w.studio().setup_wizard.wizard)
                 w.press(gui::NamedKey::Escape);
         }},
        {"keyboard shortcuts",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Help", "Keyboard Shortcuts…"));
             EXPECT_TRUE(w.studio().dialogs.shortcuts);
             w.look("shortcuts");
             w.press(gui::NamedKey::Escape);
         }},
        {"report a problem",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Help", "Report a Problem…"));
             EXPECT_TRUE(w.studio().report);
             w.look("report");
             w.press(gui::NamedKey::Escape);
         }},
        {"about",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Help", "About Tamlore Corvana"));
             EXPECT_TRUE(w.studio().dialogs.about);
             w.look("about");
             w.press(gui::NamedKey::Escape);
         }},
        {"sidebar panels",
         [](WalkWindow& w) {
             for (const auto& [label, panel] :
                  {std::pair{"Docs", SidebarPanel::Docs}, std::pair{"Outline", SidebarPanel::Outline},
                   std::pair{"Explorer", SidebarPanel::Explorer}}) {
                 SCOPED_TRACE(label);
                 select_sidebar_tab(w, label);
                 EXPECT_EQ(w.studio().sidebar_panel, panel);
                 w.look(std::string("sidebar-") + label);
                 if (panel == SidebarPanel::Docs)
                     read_wide_rows_sideways(w);
                 if (panel == SidebarPanel::Explorer)
                     reach_every_toolbar_button(w);
             }
         }},
        {"hardware registers page",
         [](WalkWindow& w) {
             select_sidebar_tab(w, "Docs");
             // The page's row, scrolled to with the wheel over the tree where the window is short.
             const QPointF over_tree(w.studio().sidebar_width / 2, w.studio().layout().editor().y + 120);
             const auto editor = w.studio().layout().editor();
             const auto row_in_sight = [&]() -> std::optional<QRectF> {
                 for (const auto& [bounds, text] : drawn_texts(w.ui()))
                     if ((text == "Hardware Registers" || shortened_from(text, "Hardware Registers")) &&
                         bounds.left() < w.studio().sidebar_width && bounds.top() >= editor.y + 60 &&
                         bounds.bottom() <= editor.y + editor.height)
                         return bounds;
                 return std::nullopt;
             };
             for (int i = 0; i < 40 && !row_in_sight(); ++i) {
                 w.ui()->scroll(over_tree, gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, -1});
                 w.ui()->render();
             }
             const auto row = row_in_sight();
             ASSERT_TRUE(row) << "the Docs tree never shows Hardware Registers";
             w.ui()->click(row->center());
             w.ui()->render();
             ASSERT_TRUE(w.run_until([&] { return w.studio().editor.active_document().page_name.has_value(); }));
             w.look("hardware-registers");
             select_sidebar_tab(w, "Explorer");
         }},
        {"dock tabs",
         [](WalkWindow& w) {
             // Search last: its field takes the keys, and Escape gives them back.
             for (const auto& [label, tab] :
                  {std::pair{"Source Control", BottomTab::SourceControl}, std::pair{"Build Output", BottomTab::Build},
                   std::pair{"Search in Files…", BottomTab::Search}}) {
                 SCOPED_TRACE(label);
                 ASSERT_TRUE(w.pick("Window", label));
                 EXPECT_TRUE(w.studio().output_visible);
                 EXPECT_EQ(w.studio().bottom_tab, tab);
                 w.look(std::string("dock-") + label);
             }
             w.press(gui::NamedKey::Escape);
         }},
        {"machine notice",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("File", "Switch Target"));
             ASSERT_EQ(w.studio().active_target().run_target, "c64-ultimate");
             // Where the strip leaves the tabs too little room they scroll: the tab chosen from the menu, or
             // pressed where part of it shows, is brought whole into sight.
             ASSERT_TRUE(w.pick("Window", "Search in Files…"));
             EXPECT_TRUE(w.shown_whole(view::dock::dock_tabs_id, "Search"));
             w.press(gui::NamedKey::Escape);
             if (const auto tabs = w.ui()->bounds_of(gui::Id(view::dock::dock_tabs_id))) {
                 for (const auto& [label, tab] :
                      {std::pair{"Source Control", BottomTab::SourceControl}, std::pair{"Build", BottomTab::Build}}) {
                     SCOPED_TRACE(label);
                     // A tab wholly out of sight is brought back with the wheel over the tabs first.
                     bool pressed = w.click_seen(view::dock::dock_tabs_id, label);
                     for (int i = 0; i < 10 && !pressed; ++i) {
                         w.ui()->scroll(tabs->center(), gui::ScrollDelta{gui::ScrollDelta::Unit::Lines, 0, 1});
                         pressed = w.click_seen(view::dock::dock_tabs_id, label);
                     }
                     ASSERT_TRUE(pressed);
                     EXPECT_EQ(w.studio().bottom_tab, tab);
                     EXPECT_TRUE(w.shown_whole(view::dock::dock_tabs_id, label));
                 }
             }
             w.look("machine-dock-tabs");
             // The Build tab's status line is where notices show.
             ASSERT_TRUE(w.pick("Window", "Build Output"));
             w.studio().notice.reset();
             const auto pause = drawn_text(w.ui(), "Pause");
             ASSERT_TRUE(pause) << "the machine strip shows no Pause";
             // A long notice is shortened before the strip, which stays where it was.
             const std::string long_notice =
                 "Renumbered 5 lines; 1 reference(s) point at lines that do not exist: switch to one with Switch "
                 "Target (Ctrl+Shift+T) and build again, or edit the lines by hand";
             w.studio().set_notice({long_notice, build::Tone::Attention});
             w.ui()->render();
             w.look("machine-notice");
             EXPECT_FALSE(drawn_text(w.ui(), long_notice)) << "the notice is drawn whole past its room";
             std::optional<QRectF> shortened;
             for (const auto& [bounds, text] : drawn_texts(w.ui()))
                 if (text != "…" && text.ends_with("…") &&
                     long_notice.starts_with(
                         std::string_view(text).substr(0, text.size() - std::string_view("…").size())))
                     shortened = bounds;
             ASSERT_TRUE(shortened) << "the notice is not shortened with \"…\"";
             EXPECT_EQ(drawn_text(w.ui(), "Pause"), pause) << "the strip moved with the notice";
             EXPECT_LT(shortened->right(), pause->left());
             // Resting on it shows it whole.
             w.ui()->move_to(shortened->center());
             w.ui()->advance(std::chrono::milliseconds(400));
             w.ui()->render();
             EXPECT_TRUE(drawn_text(w.ui(), long_notice)) << "the tip does not say the whole notice";
             w.look("machine-notice-tip");
             // A press where Pause is drawn reaches the machine strip: without a machine set up, it says so.
             w.ui()->move_to(QPointF(1, 1));
             w.ui()->click(pause->center());
             EXPECT_TRUE(w.run_until([&] { return w.studio().notice && w.studio().notice->text != long_notice; }));
             ASSERT_TRUE(w.studio().notice);
             EXPECT_TRUE(w.studio().notice->text.starts_with("no C64 Ultimate host configured"))
                 << w.studio().notice->text;
             ASSERT_TRUE(w.pick("File", "Switch Target"));
             EXPECT_NE(w.studio().active_target().run_target, "c64-ultimate");
             w.studio().notice.reset();
         }},
        {"file manager",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Window", "File Manager"));
             ASSERT_TRUE(w.run_until([&] {
                 return w.studio().file_manager.app && file_manager_tab::active(w.studio()) &&
                        !files(w).pane(::file_manager::PaneId::Left).rows().empty();
             }));
             w.look("file-manager");
         }},
        {"file manager menus", [](WalkWindow& w) { walk_menus(w, "file-manager"); }},
        file_manager_card("keyboard and mouse", "Help", "Keyboard Shortcuts", fm::Card::Shortcuts),
        file_manager_card("file manager preferences", "Help", "File Manager Preferences…", fm::Card::Settings),
        file_manager_card("licences", "Help", "Third-Party Licences", fm::Card::Licences),
        file_manager_card("file manager about", "Help", "About Tamlore File Manager", fm::Card::About),
        file_manager_card("connections", "Go", "Connections…", fm::Card::Connections),
        {"go to bookmark",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Go", "Go to Bookmark or Recent…"));
             EXPECT_TRUE(files(w).picker);
             w.look("go-to-bookmark");
             w.press(gui::NamedKey::Escape);
         }},
        {"hex viewer",
         [](WalkWindow& w) {
             click_file_row(w, "a-notes.txt");
             ASSERT_TRUE(w.pick("File", "Open in Hex Viewer"));
             ASSERT_TRUE(w.run_until([&] { return files(w).card == fm::Card::Hex; }));
             ASSERT_TRUE(w.run_until([&] {
                 return files(w).hex && std::holds_alternative<::file_manager::hex::Bytes>(files(w).hex->state);
             }));
             w.look("hex-viewer");
             // Where the File Manager's area holds a line of the dump beside the card's padding and the scroll
             // bar, a whole line is in sight, its characters and closing "|" included, without scrolling sideways.
             const std::vector<std::uint8_t> notes{'n', 'o', 't', 'e', 's', '\n'};
             const auto line = ui::hex::format_row(notes, 0, 16);
             ASSERT_TRUE(line);
             const float line_width =
                 static_cast<float>(line->size()) * files(w).text_size * ::file_manager::chrome::advance_per_size();
             if (files(w).window_bounds.width >= line_width + 2 * 24 + 10) {
                 EXPECT_TRUE(w.whole_in_sight(::file_manager::hex::scroll_id, *line))
                     << "\"" << *line << "\" is not whole in the hex viewer";
             }
             w.press(gui::NamedKey::Escape);
         }},
        {"transfer conflict",
         [](WalkWindow& w) {
             // The other pane's folder (the test's home) has a file of the name copied to it: the copy stops to ask.
             const std::filesystem::path other(files(w).pane(::file_manager::PaneId::Right).location.id.opaque);
             std::ofstream(other / "a-notes.txt") << "an older copy\n";
             ASSERT_TRUE(w.run_until([&] {
                 return std::ranges::any_of(files(w).pane(::file_manager::PaneId::Right).rows(),
                                            [](const auto& row) { return row.entry->name == "a-notes.txt"; });
             }));
             click_file_row(w, "a-notes.txt");
             ASSERT_TRUE(w.pick("Edit", "Copy to the Other Pane"));
             ASSERT_TRUE(files(w).dialog);
             w.press(gui::NamedKey::Enter);
             ASSERT_TRUE(w.run_until([&] { return files(w).queue.prompt().has_value(); }));
             w.look("transfer-conflict");
             // The question and each of its answers whole in the dock, where the window shows it.
             const auto& prompt = *files(w).queue.prompt();
             const std::string question =
                 fmt::format("'{}' already exists in '{}'.", prompt.source_name, prompt.destination_name);
             for (const std::string& text : {question, std::string("Replace"), std::string("Skip"),
                                             std::string("Rename incoming"), std::string("Cancel")})
                 EXPECT_TRUE(w.whole_in_sight("fm-dock-scroll", text)) << "\"" << text << "\" is not in sight";
             ASSERT_TRUE(w.click_seen("fm-dock-scroll", "Skip"));
             EXPECT_TRUE(w.run_until([&] { return !files(w).queue.prompt() && !files(w).queue.has_active(); }));
         }},
        {"connection failure",
         [](WalkWindow& w) {
             ASSERT_TRUE(w.pick("Go", "Connections…"));
             ASSERT_TRUE(w.run_until([&] { return files(w).card == fm::Card::Connections; }));
             ASSERT_TRUE(w.click_text("C64 Ultimate"));
             w.press(gui::NamedKey::Tab);
             // A port the walk holds without listening: the card says the machine cannot be reached.
             const test_support::RefusedPort refused;
             w.ui()->type_text(refused.address());
             w.ui()->render();
             ASSERT_EQ(files(w).retro.ultimate_host, refused.address());
             w.press(gui::NamedKey::Enter);
             ASSERT_TRUE(w.run_until([&] { return files(w).retro.retro_status && !files(w).retro.retro_connecting; }));
             w.look("connection-failure");
             const std::string failure = files(w).retro.retro_status->text;
             EXPECT_TRUE(w.whole_in_sight("fm-connections-scroll", failure)) << "\"" << failure << "\" is not in sight";
             w.press(gui::NamedKey::Escape);
             EXPECT_EQ(files(w).card, fm::Card::None);
         }},
        {"run card",
         [](WalkWindow& w) {
             click_file_row(w, "a-hello.prg");
             ASSERT_TRUE(w.pick("File", "Run"));
             ASSERT_TRUE(w.run_until([&] { return files(w).card == fm::Card::RunPrompt && files(w).run.prompt; }));
             w.look("run-card");
             w.press(gui::NamedKey::Escape);
         }},
        {"connected C64 Ultimate",
         [](WalkWindow& w) {
             const project::testing::TempFolder folder;
             const FtpDevice peer(folder.path());
             ASSERT_NE(peer.port(), 0);
             visit_connected_machine(w, "C64 Ultimate", "fm-retro-host", fmt::format("127.0.0.1:{}", peer.port()),
                                     false, "connected-c64-ultimate");
         }},
        {"connected Apollo",
         [](WalkWindow& w) {
             const transfer::testing::ApolloPeer peer;
             visit_connected_machine(w, "Apollo", "fm-apollo-host", peer.host(), false, "connected-apollo");
         }},
        {"connected MEGA65",
         [](WalkWindow& w) {
             const project::testing::TempFolder folder;
             const std::string tool =
                 transfer::testing::write_stand_in(folder.path(), {.out = "Directory of /\n"
                                                                          "<DIR> | 2024-01-02 03:04:05 | GAMES | \n"
                                                                          "type: $02\n"
                                                                          "12 | 2024-01-02 03:04:05 | A.PRG | \n"
                                                                          "type: $01\n"
                                                                          "  1 Dir(s), 1 File(s)\n"});
             visit_connected_machine(w, "MEGA65", "fm-mega65-tool", tool, true, "connected-mega65");
         }},
        {"terminal rename",
         [](WalkWindow& w) {
             if (!w.studio().terminal_visible || !w.studio().terminal_manager_visible)
                 return;
             const auto name = drawn_text(w.ui(), "Terminal 1");
             ASSERT_TRUE(name) << "the terminal manager shows no \"Terminal 1\"";
             w.ui()->click(name->center());
             w.ui()->click(name->center());
             w.ui()->render();
             ASSERT_TRUE(w.studio().terminal_rename);
             w.look("terminal-rename");
             // The field keeps its text whole in the row: not cut at its top or bottom.
             const auto field = w.ui()->bounds_of(gui::Id("studio-terminal-rename"));
             const auto text = drawn_text(w.ui(), "Terminal 1");
             ASSERT_TRUE(field && text);
             EXPECT_TRUE(field->adjusted(-0.5, -0.5, 0.5, 0.5).contains(*text))
                 << "the rename field cuts its text: " << text->top() << "–" << text->bottom() << " in " << field->top()
                 << "–" << field->bottom();
             const std::string long_name = "Assembler output of the second disk side, kept for the record";
             w.ui()->press_key(gui::Key::character("a"), gui::Modifiers::command_key());
             w.ui()->type_text(long_name);
             w.press(gui::NamedKey::Enter);
             ASSERT_FALSE(w.studio().terminal_rename);
             w.look("terminal-long-name");
             EXPECT_FALSE(drawn_text(w.ui(), long_name)) << "the long name is drawn whole past its row";
             std::optional<QRectF> shortened;
             for (const auto& [bounds, drawn] : drawn_texts(w.ui()))
                 if (shortened_from(drawn, long_name))
                     shortened = bounds;
             ASSERT_TRUE(shortened) << "the long name is not shortened with \"…\"";
             w.ui()->move_to(shortened->center());
             w.ui()->advance(std::chrono::milliseconds(400));
             w.ui()->render();
             EXPECT_TRUE(drawn_text(w.ui(), long_name)) << "the tip does not say the whole name";
             w.look("terminal-long-name-tip");
         }},
    };
    return views;
}

class EveryViewWalk : public ::testing::TestWithParam<WalkWindowCase> {};

TEST_P(EveryViewWalk, EveryViewIsWholeInTheWindow) {
    WalkWindow window(GetParam());
    for (const WalkView& view : walk_views()) {
        SCOPED_TRACE(view.name);
        view.visit(window);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWindow, EveryViewWalk, ::testing::ValuesIn(walk_windows),
                         [](const ::testing::TestParamInfo<WalkWindowCase>& info) {
                             const auto& c = info.param;
                             return fmt::format("S{}x{}Scale{}Text{}{}{}", c.screen.width(), c.screen.height(),
                                                static_cast<int>(c.scale * 10), static_cast<int>(c.text_size),
                                                c.terminal ? "Terminal" : "", c.bottom_panel ? "Dock" : "");
                         });

} // namespace
} // namespace studio::app::testing::every_view_walk
