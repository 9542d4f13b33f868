// The File Manager tab's panes as a new user meets them in the headless window at the studio's first
// size, with the terminal and the bottom panel showing: the panes keep their rows, a press in a pane's
// empty part makes it the one Backspace acts on, and files other programs add appear by themselves.

#include "app/drawn_texts.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/file_manager_window.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>
#include <file_manager/app/panes/pane_view.hpp>

#include <gui/headless.hpp>

#include <core/json/value.hpp>

#include <test_support/refused_port.hpp>

#include <fstream>

namespace studio::app::testing {
namespace {

namespace fm = ::file_manager::app;
using ::file_manager::PaneId;
namespace fs = std::filesystem;

class FileManagerPanes : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        // The studio's first window, with the terminal and the bottom panel showing.
        app_->terminal_visible = true;
        app_->output_visible = true;
        show();
        open_tab();
    }
    void open_tab() {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), "Window", "File Manager");
        ASSERT_FALSE(keys.empty());
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty();
        }));
    }
    std::optional<QRectF> list_of(PaneId side) {
        return (*ui_)->bounds_of(gui::Id(::file_manager::chrome::pane_scroll_id(side)));
    }
    void pick(std::string_view title, std::string_view label) {
        const auto keys = menu_keys(menu_bar::studio_menus(app()), title, label);
        ASSERT_FALSE(keys.empty()) << title << " ▸ " << label;
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
    }
    // Where the text is seen in the scroll area `scroll` as it is scrolled now; none when the area does not
    // show all of it (the layout places an area's content as if it were not scrolled).
    std::optional<QRectF> seen_in(std::string_view scroll, std::string_view wanted) {
        struct Finder : gui::Operation {
            explicit Finder(gui::Id wanted) : id(std::move(wanted)) {}
            gui::Id id;
            std::optional<std::pair<QRectF, QPointF>> area;
            void scrollable(const std::optional<gui::Id>& found, const QRectF& bounds, const QRectF&, QPointF position,
                            gui::ScrollTarget&) override {
                if (found == id)
                    area = std::pair(bounds, position);
            }
        };
        auto finder = std::make_shared<Finder>(gui::Id(std::string(scroll)));
        (*ui_)->runtime().run_task({gui::TaskAction{gui::TaskAction::Operate{finder}, {}}});
        const auto at = drawn_text(*ui_, wanted);
        EXPECT_TRUE(finder->area) << scroll << " is not drawn";
        EXPECT_TRUE(at) << "\"" << wanted << "\" is not drawn";
        if (!finder->area || !at)
            return std::nullopt;
        const auto& [viewport, position] = *finder->area;
        const QRectF seen = at->translated(-position);
        if (!viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen))
            return std::nullopt;
        return seen;
    }
};

TEST_F(FileManagerPanes, ThePanesKeepTheirRowsBesideTheTerminalAndTheBottomPanel) {
    ASSERT_TRUE(app().terminal_visible && app().output_visible);
    const auto list = list_of(PaneId::Left);
    ASSERT_TRUE(list.has_value());
    // The bottom panel's body gives way to the panes, and the file manager's own notices give up theirs:
    // below the column header and the ".." row the list has room for six rows and more.
    const auto g = ::file_manager::chrome::list_geometry(fm_app().text_size);
    EXPECT_GE(list->height(), g.header_height + g.parent_height + 6 * g.row_height) << list->height();
    EXPECT_LT(app().layout().output_body_height, app().output_body_height);
    EXPECT_GT(app().layout().dock().height, app().layout().dock_row_height()) << "the bottom panel stays open";
    const auto main = drawn_text(*ui_, "main.asm");
    ASSERT_TRUE(main.has_value()) << "the project's files show in the left pane";
    EXPECT_TRUE(list->contains(main->center()));
    EXPECT_TRUE(drawn_text(*ui_, "Name").has_value());
}

// Back in the editor, the bottom panel has its saved height again.
TEST_F(FileManagerPanes, TheBottomPanelGetsItsHeightBackWithTheEditor) {
    const float saved = app().output_body_height;
    ASSERT_LT(app().layout().output_body_height, saved);
    press(gui::Key::named(gui::NamedKey::Tab), gui::Modifiers{.control = true});
    ASSERT_FALSE(file_manager_tab::active(app()));
    EXPECT_EQ(app().layout().output_body_height, saved);
    EXPECT_EQ(app().output_body_height, saved);
}

TEST_F(FileManagerPanes, APressBelowTheRowsMakesThePaneTheOneBackspaceActsOn) {
    const fs::path right_before(fm_app().pane(PaneId::Right).location.id.opaque);
    const fs::path left_before(fm_app().pane(PaneId::Left).location.id.opaque);
    ASSERT_EQ(fm_app().active, PaneId::Left);
    const auto list = list_of(PaneId::Right);
    ASSERT_TRUE(list.has_value());
    (*ui_)->click({list->center().x(), list->bottom() - 4});
    (*ui_)->render();
    EXPECT_EQ(fm_app().active, PaneId::Right);
    press(gui::Key::named(gui::NamedKey::Backspace));
    ASSERT_TRUE(run_until([&] { return fs::path(fm_app().pane(PaneId::Right).location.id.opaque) != right_before; }));
    EXPECT_EQ(fs::path(fm_app().pane(PaneId::Right).location.id.opaque), right_before.parent_path());
    EXPECT_EQ(fs::path(fm_app().pane(PaneId::Left).location.id.opaque), left_before);
}

TEST_F(FileManagerPanes, AFileAnotherProgramWritesAppearsInTheLocalPane) {
    // The window ticks a while first, as it does while the user looks at the tab.
    (*ui_)->advance(std::chrono::milliseconds(200));
    std::ofstream(root_ / "fresh.prg") << "new";
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "fresh.prg").has_value(); }));
    fs::remove(root_ / "fresh.prg");
    ASSERT_TRUE(run_until([&] { return !drawn_text(*ui_, "fresh.prg").has_value(); }));
}

// A folder made from the New Folder dialog once the window has gone quiet: the worker asks the studio to approve
// the new name after the last key came, and nothing but the studio's own wake serves that question.
TEST_F(FileManagerPanes, TheNewFolderDialogMakesItsFolderWhenNoKeyComesAfterEnter) {
    ASSERT_TRUE(run_until([&] { return app().idle >= quiet_ticks && !work_pending(app()); }));
    press(gui::Key::named(gui::NamedKey::F7));
    ASSERT_TRUE(fm_app().dialog.has_value());
    (*ui_)->type_text("made-quietly");
    (*ui_)->render();
    // Enter's press alone: its release would be one more event, and one more chance to look for the question.
    gui::keyboard::KeyPressed enter;
    enter.key = enter.modified_key = gui::Key::named(gui::NamedKey::Enter);
    (*ui_)->send(enter);
    EXPECT_TRUE(run_until([&] { return fs::is_directory(root_ / "made-quietly"); }));
}

// A copy onto a name the other pane has already stops to ask: the dock turns to its queue and shows the question
// and its answers in sight, though its body is only a few rows high beside the terminal.
TEST_F(FileManagerPanes, ACopyOntoATakenNameAsksInSightInTheDock) {
    const fs::path right(fm_app().pane(PaneId::Right).location.id.opaque);
    std::ofstream(right / "main.asm") << "; the older one\n";
    const auto listed = [&] {
        return std::ranges::any_of(fm_app().pane(PaneId::Right).rows(),
                                   [](const auto& row) { return row.entry->name == "main.asm"; });
    };
    ASSERT_TRUE(run_until(listed));
    // The left pane's row: the right pane now has one of that name too.
    const auto left = list_of(PaneId::Left);
    ASSERT_TRUE(left.has_value());
    std::optional<QRectF> row;
    for (const auto& [bounds, text] : drawn_texts(*ui_))
        if (text == "main.asm" && left->contains(bounds.center()))
            row = bounds;
    ASSERT_TRUE(row.has_value());
    (*ui_)->click(row->center());
    (*ui_)->render();
    ASSERT_EQ(fm_app().active, PaneId::Left);
    pick("Edit", "Copy to the Other Pane");
    ASSERT_TRUE(fm_app().dialog.has_value());
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return fm_app().queue.prompt().has_value(); }));
    EXPECT_EQ(fm_app().dock_tab, fm::DockTab::Queue);
    for (const char* answer : {"Replace", "Skip", "Rename incoming"})
        EXPECT_TRUE(seen_in("fm-dock-scroll", answer)) << answer << " is below the dock's fold";
}

// Columns turned on in the File Manager's preferences all show at the studio's first size, an eight-digit exact
// size among them: the name column gives way and its names are shortened with "…".
TEST_F(FileManagerPanes, ColumnsTurnedOnStayInSightAndTheNameGivesWay) {
    const std::string long_name = "a-rather-long-name-for-a-sized-file.bin";
    std::ofstream(root_ / long_name, std::ios::binary) << std::string(8'000'000, 'x');
    const auto listed = [&] {
        return std::ranges::any_of(fm_app().pane(PaneId::Left).rows(),
                                   [&](const auto& row) { return row.entry->name == long_name; });
    };
    ASSERT_TRUE(run_until(listed));
    pick("Help", "File Manager Preferences…");
    for (const char* choice : {"File panes", "○ Type", "Exact bytes"}) {
        const auto at = drawn_text(*ui_, choice);
        ASSERT_TRUE(at.has_value()) << choice;
        (*ui_)->click(at->center());
        (*ui_)->render();
    }
    ASSERT_TRUE(fm_app().config.file.show_type && fm_app().config.file.exact_size);
    press(gui::Key::named(gui::NamedKey::Escape));
    ASSERT_EQ(fm_app().card, fm::Card::None);

    const auto list = list_of(PaneId::Left);
    ASSERT_TRUE(list.has_value());
    const auto drawn_in_list = [&](std::string_view wanted) -> std::optional<QRectF> {
        for (const auto& [bounds, text] : drawn_texts(*ui_))
            if (text == wanted && bounds.center().x() > list->left() && bounds.center().x() < list->right() &&
                bounds.bottom() > list->top() - 40 && bounds.top() < list->bottom())
                return bounds;
        return std::nullopt;
    };
    // Each title is drawn in the header, whole or, in a column narrowed beside the others, shortened with "…".
    for (const std::string title : {"Name", "Size", "Modified", "Type"}) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(*ui_)) {
            const std::string kept = text.ends_with("…") ? text.substr(0, text.size() - std::string("…").size()) : text;
            if ((text == title || (!kept.empty() && kept != text && title.starts_with(kept))) &&
                bounds.left() >= list->left() && bounds.right() <= list->right() && bounds.bottom() <= list->top() &&
                bounds.bottom() > list->top() - 40)
                at = bounds;
        }
        EXPECT_TRUE(at.has_value()) << "the " << title << " column is not shown";
    }
    EXPECT_TRUE(drawn_in_list("Size").has_value()) << "Size is the last to give way";
    const auto size = drawn_in_list("8000000 B");
    ASSERT_TRUE(size.has_value()) << "the exact size is not shown whole";
    EXPECT_LE(size->right(), list->right());
    EXPECT_FALSE(drawn_in_list(long_name).has_value()) << "the name did not give way";
    bool shortened = false;
    for (const auto& [bounds, text] : drawn_texts(*ui_))
        shortened |= list->contains(bounds.center()) && text.starts_with("a-r") && text.ends_with("bin") &&
                     text.find("…") != std::string::npos;
    EXPECT_TRUE(shortened) << "the long name is shortened in its middle";
}

// A connection that fails says why where the user looks: the Connections card scrolls to its report.
TEST_F(FileManagerPanes, AFailedConnectionIsReportedInSightOnTheConnectionsCard) {
    pick("Go", "Connections…");
    const auto section = drawn_text(*ui_, "C64 Ultimate");
    ASSERT_TRUE(section.has_value());
    (*ui_)->click(section->center());
    (*ui_)->render();
    press(gui::Key::named(gui::NamedKey::Tab));
    const test_support::RefusedPort refused;
    (*ui_)->type_text(refused.address());
    (*ui_)->render();
    const auto connect = drawn_text(*ui_, "Connect once");
    ASSERT_TRUE(connect.has_value());
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return fm_app().retro.retro_status.has_value() && !fm_app().retro.retro_connecting; }));
    EXPECT_TRUE(seen_in("fm-connections-scroll", fm_app().retro.retro_status->text))
        << "\"" << fm_app().retro.retro_status->text << "\" is below the card's fold";
}

// Return in the C64 Ultimate's host field connects, as Save & Connect does: here to a port of the loopback the
// test holds without listening, so the card says the machine cannot be reached.
TEST_F(FileManagerPanes, ReturnInTheUltimatesHostFieldConnects) {
    const auto keys = menu_keys(menu_bar::studio_menus(app()), "Go", "Connections…");
    ASSERT_FALSE(keys.empty());
    for (const auto& name : keys)
        press(key_named(name));
    press(gui::Key::named(gui::NamedKey::Enter));
    const auto section = drawn_text(*ui_, "C64 Ultimate");
    ASSERT_TRUE(section.has_value()) << "the Connections card lists the C64 Ultimate";
    (*ui_)->click(section->center());
    (*ui_)->render();
    press(gui::Key::named(gui::NamedKey::Tab));
    const test_support::RefusedPort refused;
    (*ui_)->type_text(refused.address());
    (*ui_)->render();
    ASSERT_EQ(fm_app().retro.ultimate_host, refused.address());
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return fm_app().retro.retro_status.has_value() && !fm_app().retro.retro_connecting; }))
        << fm_app().retro.setup_problem.value_or("no set-up problem") << " / look "
        << fm_app().retro.card_look.has_value();
    EXPECT_NE(fm_app().retro.retro_status->text.find("127.0.0.1"), std::string::npos)
        << fm_app().retro.retro_status->text;
}

// A project reopened with a saved session whose places are gone (a machine not connected, a folder removed): both
// panes show the folders they were made with, their files listed, and the notices name the machine as typed and
// the folder that is gone. Quitting then writes the session into the studio's settings in its own order.
class FileManagerRestored : public FileManagerWindow {};

TEST_F(FileManagerRestored, PanesWhoseSavedPlacesAreGoneListWhereTheyStandAndQuittingKeepsTheSessionsOrder) {
    std::ofstream(home_.path() / "user" / "home.txt") << "h";
    const auto place = [](std::string provider, std::string path) {
        return core::json::Value(core::json::Value::Object{{"provider", core::json::Value(std::move(provider))},
                                                           {"path", core::json::Value(std::move(path))}});
    };
    app_->file_manager_session =
        core::json::Value(core::json::Value::Object{{"left", place("local", (root_ / "gone").string())},
                                                    {"right", place("ultimate:127.0.0.64", "/")},
                                                    {"active_right", core::json::Value(true)},
                                                    {"bookmarks", core::json::Value(core::json::Value::Array{})}});
    show();
    const auto keys = menu_keys(menu_bar::studio_menus(app()), "Window", "File Manager");
    ASSERT_FALSE(keys.empty());
    for (const auto& name : keys)
        press(key_named(name));
    press(gui::Key::named(gui::NamedKey::Enter));
    const auto drawn_in = [&](PaneId side, std::string_view wanted) {
        const auto list = (*ui_)->bounds_of(gui::Id(::file_manager::chrome::pane_scroll_id(side)));
        const auto at = drawn_text(*ui_, wanted);
        return list && at && list->contains(at->center());
    };
    ASSERT_TRUE(run_until([&] {
        return app().file_manager.app && drawn_in(PaneId::Left, "main.asm") && drawn_in(PaneId::Right, "home.txt");
    })) << "a pane whose saved place is gone is left without its files";
    EXPECT_EQ(fs::path(fm_app().pane(PaneId::Left).location.id.opaque), root_);
    std::vector<std::string> notices;
    for (const auto& notice : fm_app().notices)
        notices.push_back(notice.text);
    EXPECT_NE(std::ranges::find(notices, "Could not restore folder: '127.0.0.64' is not connected."), notices.end())
        << ::testing::PrintToString(notices);
    const std::string gone = "Could not restore folder: " + (root_ / "gone").string() + ": No such file or directory";
    EXPECT_NE(std::ranges::find(notices, gone), notices.end()) << ::testing::PrintToString(notices);
    EXPECT_TRUE(std::ranges::any_of(drawn_texts(*ui_), [&](const auto& drawn) { return drawn.second == gone; }))
        << "the dock does not show which folder is gone";

    // ⌘Q: the settings on disk hold the session as the panes stand, its keys in the session's order.
    press(gui::Key::character("q"), gui::Modifiers{.shift = true, .control = true});
    ASSERT_TRUE(run_until([&] { return (*ui_)->host().exit_requested(); }));
    const std::string stored = read_file(home_ / "settings.json");
    const auto at = [&](std::string_view text, std::size_t from) { return stored.find(text, from); };
    const std::size_t session = at("\"file_manager_session\": {", 0);
    ASSERT_NE(session, std::string::npos) << stored;
    const std::size_t left = at("\"left\": {", session), right = at("\"right\": {", session),
                      active = at("\"active_right\": true", session), bookmarks = at("\"bookmarks\": []", session);
    ASSERT_NE(bookmarks, std::string::npos) << stored.substr(session);
    EXPECT_TRUE(left < right && right < active && active < bookmarks) << stored.substr(session);
    const std::size_t provider = at("\"provider\": \"local\"", left), path = at("\"path\": \"" + root_.string(), left);
    EXPECT_TRUE(provider < path && path < right) << "a place is written as its provider, then its path:\n"
                                                 << stored.substr(session);
}

} // namespace
} // namespace studio::app::testing
