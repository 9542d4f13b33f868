// Quitting while a copy in the File Manager waits for the user's answer to a name conflict, in the headless
// window: "Cancel transfers and close" cancels the waiting copy, nothing is written, and the program exits.

#include "app/drawn_texts.hpp"
#include "app/file_manager_window.hpp"
#include "app/menu_keys.hpp"
#include "app/menu_walk.hpp"

#include <studio/app/file_manager_tab/file_manager_tab.hpp>
#include <studio/app/menu_bar.hpp>

#include <file_manager/app/app.hpp>

#include <gui/headless.hpp>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;
using ::file_manager::PaneId;

class QuitWithConflict : public FileManagerWindow {
  protected:
    void SetUp() override {
        FileManagerWindow::SetUp();
        home_.write("demo/a.txt", "incoming\n");
        home_.write("user/a.txt", "kept\n");
        show();
        const auto keys = menu_keys(menu_bar::studio_menus(app()), "Window", "File Manager");
        ASSERT_FALSE(keys.empty());
        for (const auto& name : keys)
            press(key_named(name));
        press(gui::Key::named(gui::NamedKey::Enter));
        ASSERT_TRUE(run_until([&] {
            return app().file_manager.app && file_manager_tab::active(app()) &&
                   !fm_app().pane(PaneId::Left).rows().empty() && !fm_app().pane(PaneId::Right).rows().empty();
        }));
    }

    // A press where the left pane draws `name` (the right pane may draw the same name further right).
    void click_left_row(std::string_view name) {
        std::optional<QRectF> at;
        for (const auto& [bounds, text] : drawn_texts(*ui_))
            if (text == name && bounds.top() > bar_height(app()) && (!at || bounds.left() < at->left()))
                at = bounds;
        ASSERT_TRUE(at) << name << " is not drawn";
        (*ui_)->click(at->center());
        (*ui_)->render();
    }
};

enum class QuitBy { Chord, MenuPointer };

class QuitWithConflictBy : public QuitWithConflict, public ::testing::WithParamInterface<QuitBy> {};

TEST_P(QuitWithConflictBy, CancelTransfersAndCloseCancelsTheCopyWaitingOnItsConflictAndExits) {
    click_left_row("a.txt");
    // F5 copies to the other pane; Return confirms; the same name there asks Replace, Skip or Rename.
    press(gui::Key::named(gui::NamedKey::F5));
    press(gui::Key::named(gui::NamedKey::Enter));
    ASSERT_TRUE(run_until([&] { return fm_app().queue.prompt().has_value() && drawn_text(*ui_, "Replace"); }))
        << "no conflict question";

    // Quit with the question still up: the file manager asks about its transfer first.
    if (GetParam() == QuitBy::Chord)
        press(gui::Key::character("q"), gui::Modifiers{.shift = true, .control = true});
    else
        ASSERT_TRUE(pick(*ui_, app(), "File", "Quit", Way::Pointer));
    ASSERT_TRUE(run_until([&] { return drawn_text(*ui_, "Cancel transfers and close").has_value(); }))
        << "Quit did not ask about the transfer";
    EXPECT_FALSE((*ui_)->host().exit_requested());
    const auto cancel = drawn_text(*ui_, "Cancel transfers and close");
    ASSERT_TRUE(cancel);
    (*ui_)->click(cancel->center());
    (*ui_)->render();

    ASSERT_TRUE(run_until([&] { return (*ui_)->host().exit_requested(); }))
        << "the studio stayed open; queue active: " << fm_app().queue.has_active();
    EXPECT_FALSE(fm_app().queue.has_active());
    EXPECT_EQ(read_file(home_ / "user" / "a.txt"), "kept\n");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(home_ / "user"))
        if (item.is_regular_file())
            names.push_back(item.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"}) << "the cancelled copy wrote something";
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWithConflictBy, ::testing::Values(QuitBy::Chord, QuitBy::MenuPointer),
                         [](const auto& info) { return info.param == QuitBy::Chord ? "Chord" : "MenuPointer"; });

} // namespace
} // namespace studio::app::testing
