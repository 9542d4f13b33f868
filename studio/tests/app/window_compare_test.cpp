// Comparing against a branch in the real window under Xvfb, tried as a new user would in a fresh home over a
// project kept in git: Source Control's "⇄" and the branch typed into the picker list the five changed files;
// a click and Return open one beside its baseline with its change marked; View ▸ Next Changed File steps on;
// the revert keys put the baseline's line back; View ▸ Refresh Comparison follows an edit on disk; View ▸ Close
// Comparison removes the list and disables the View menu's comparison entries. Where rows and buttons stand, and
// what the rows say, comes from the same view drawn headless over the same project in the same state.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/window_run.hpp"
#include "build/support.hpp"

#include <studio/app/source_control/comparison_section.hpp>
#include <studio/app/menu_bar.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <test_support/run_program.hpp>

#include <ui/menu_view.hpp>

#include <gui/headless.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;
namespace cm = editor::app::compare_msg;

Message to_editor(editor::app::CompareMessage message) {
    return msg::Editor{editor::app::msg::Comparison{std::move(message)}};
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A colour laid over another at an opacity, as the painter blends a tinted line onto the pane.
core::theme::Color over(core::theme::Color below, core::theme::Color above, float opacity) {
    const auto mix = [&](float b, float a) { return b * (1 - opacity) + a * opacity; };
    return {mix(below.r, above.r), mix(below.g, above.g), mix(below.b, above.b), 1.0f};
}

class WindowCompare : public StudioFixture {
  protected:
    test_support::ProgramResult git(std::vector<std::string> args) const {
        args.insert(args.begin(), {"git", "-C", root_.string()});
        return test_support::run_program(args, {.env = {"LC_ALL=C", "HOME=" + home_.path().string()}});
    }

    // A studio started headless over the same home and project, taken through `stages` (each a message and what
    // to wait for after it) and drawn at the window's logical size; gives where the named elements stand. The
    // studio stays in `app_`.
    using Stage = std::pair<Message, std::function<bool()>>;
    std::vector<std::optional<QRectF>> drawn_after(QSize logical, std::vector<Stage> stages,
                                                   const std::vector<std::string>& ids) {
        start(root_.string());
        settle();
        for (auto& [message, ready] : stages) {
            send(std::move(message));
            EXPECT_TRUE(tick_until(ready));
        }
        app_->window_width = static_cast<float>(logical.width());
        app_->window_height = static_cast<float>(logical.height());
        gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), logical);
        keep(ui->render(), "headless");
        std::vector<std::optional<QRectF>> out;
        for (const auto& id : ids)
            out.push_back(ui->bounds_of(gui::Id(id)));
        app_ = std::move(ui.state().app);
        return out;
    }

    static void keep(const QImage& image, const std::string& name) {
        static int count = 0;
        const char* folder = std::getenv("TAMLORE_KEEP_SCREENSHOTS");
        if (folder == nullptr)
            return;
        const fs::path file = fs::path(folder) / ("compare-" + std::to_string(++count) + "-" + name + ".png");
        image.save(QString::fromStdString(file.string()));
    }

    // Where an entry of a menu's dropdown is drawn: below the bar and the panel's frame, past the rows and
    // separators above it.
    QRectF dropdown_row(const std::vector<ui::menu::Menu<Message>>& menus, std::string_view title,
                        std::string_view label) const {
        const float s = geometry::chrome_scale(app_->font_size);
        const double w = ui::menu::char_width(s, app_->cell_width, app_->font_size);
        const auto menu = std::ranges::find(menus, title, &ui::menu::Menu<Message>::title);
        const auto index = static_cast<std::size_t>(menu - menus.begin());
        double top = 26 * s + 1;
        for (const auto& entry : menu->entries) {
            const auto* item = std::get_if<ui::menu::Item<Message>>(&entry);
            if (item && item->label == label)
                break;
            top += item ? 24 * s : 7 * s;
        }
        const double left = ui::menu::dropdown_left(menus, index, s, w) + 1;
        return {left, top, ui::menu::dropdown_width(*menu, s, w) - 2, 24 * s};
    }
};

TEST_F(WindowCompare, SourceControlComparesAgainstABranchAndStepsOpensRevertsRefreshesAndCloses) {
    const build::testing::ScopedEnv home("HOME", home_.path().c_str());
    make_demo_project();
    ASSERT_TRUE(git({"init", "-q", "-b", "main"}).success());
    ASSERT_TRUE(git({"config", "user.name", "New User"}).success());
    ASSERT_TRUE(git({"config", "user.email", "new.user@example.org"}).success());
    const std::string edited_before = "  lda #1\n  sta $d020\n  rts\n";
    const std::string binary_before("\x00\x01\x02\x03 sprite", 11);
    write_bytes(root_ / "edited.asm", edited_before);
    write_bytes(root_ / "deleted.asm", "; gone on main\n  nop\n");
    write_bytes(root_ / "renamed.asm", "; moved on main\n  brk\n  brk\n  brk\n");
    write_bytes(root_ / "binary.bin", binary_before);
    ASSERT_TRUE(git({"add", "-A"}).success());
    ASSERT_TRUE(git({"commit", "-q", "-m", "First"}).success());
    ASSERT_TRUE(git({"branch", "baseline"}).success());
    write_bytes(root_ / "edited.asm", "  lda #2\n  sta $d020\n  rts\n");
    write_bytes(root_ / "added.asm", "; new on main\n  inx\n");
    write_bytes(root_ / "binary.bin", std::string("\x00\x07\x07\x07 sprite", 11));
    fs::remove(root_ / "deleted.asm");
    ASSERT_TRUE(git({"mv", "renamed.asm", "moved.asm"}).success());
    ASSERT_TRUE(git({"add", "-A"}).success());
    const auto second = git({"commit", "-q", "-m", "Second"});
    ASSERT_TRUE(second.success()) << second.err;

    XDisplay x(home_.path());
    ASSERT_TRUE(x.started());
    auto started = start_studio(x, home_.path(), {root_.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home_ / "studio.log");
    std::smatch match;
    const std::string geometry = x.xdotool({"getwindowgeometry", window}).out;
    ASSERT_TRUE(std::regex_search(geometry, match, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) << geometry;
    const QSize logical(std::stoi(match[1]), std::stoi(match[2]));
    const auto log = [&] { return read_file(home_ / "studio.log"); };
    const auto click = [&](QPointF at) {
        const auto coordinate = [](double v) { return static_cast<int>(std::lround(v)); };
        return x.move_pointer(window, coordinate(at.x()), coordinate(at.y())) == 0 &&
               x.xdotool({"click", "1"}).status == 0;
    };
    const auto shot = [&] {
        QImage image = screenshot(x, window, home_ / "shot.ppm");
        keep(image, "window");
        return image;
    };
    const auto keys = [&](std::vector<std::string> pressed) {
        pressed.insert(pressed.begin(), {"key", "--delay", "60"});
        return x.xdotool(std::move(pressed)).status == 0;
    };
    ASSERT_FALSE(settled_screenshot(x, window, home_ / "shot.ppm").isNull()) << log();

    // The same studio headless, taken to the open comparison the way the window's clicks and keys will take it.
    const auto picker_ready = [&] {
        return app_->editor.compare_picker && app_->editor.compare_picker->listing().has_value();
    };
    std::vector<Stage> stages;
    stages.emplace_back(msg::DockTabSelected{BottomTab::SourceControl},
                        [&] { return app_->git.has_read() && !app_->git.busy(); });
    stages.emplace_back(to_editor(cm::CompareOpen{}), picker_ready);
    for (char c : std::string("baseline"))
        stages.emplace_back(to_editor(cm::PickerTyped{static_cast<char32_t>(c)}), [] { return true; });
    stages.emplace_back(to_editor(cm::PickerCommit{}),
                        [&] { return app_->editor.comparison && !app_->editor.comparison->files().empty(); });
    const auto drawn =
        drawn_after(logical, std::move(stages), {"studio-git-compare", "studio-comparison-rows", "editor-tab-strip"});
    ASSERT_TRUE(drawn[0] && drawn[1] && drawn[2])
        << "the headless studio shows the button, the changed files and the editor's tabs";
    const std::vector<std::pair<std::string, std::string>> expected{{"added.asm", "added"},
                                                                    {"binary.bin", "modified"},
                                                                    {"deleted.asm", "deleted"},
                                                                    {"edited.asm", "modified"},
                                                                    {"renamed.asm → moved.asm", "renamed"}};
    std::vector<std::pair<std::string, std::string>> listed;
    const auto rows = app_->editor.comparison_rows().value_or(std::vector<editor::compare::Row>{});
    for (const auto& row : rows)
        listed.emplace_back(row.display, std::string(row.kind));
    ASSERT_EQ(listed, expected);
    const auto menus = menu_bar::studio_menus(*app_);
    const QRectF next_entry = dropdown_row(menus, "View", "Next Changed File");
    const QRectF compare_entry = dropdown_row(menus, "View", "Compare Against…");
    const geometry::Rect editor_area = app_->layout().editor();
    // The sides' text, below the tab strip: an inactive tab's colour is close to a changed line's tint, so the
    // strip would count as marks.
    const double text_top = drawn[2]->bottom();
    const double text_height = editor_area.y + editor_area.height - text_top;
    // The current text on the left, the baseline's snapshot on the right.
    const QRectF new_side(editor_area.x, text_top, editor_area.width / 2, text_height);
    const QRectF old_side(editor_area.x + editor_area.width / 2, text_top, editor_area.width / 2, text_height);
    const float row_height = source_control::comparison_row_height(geometry::chrome_scale(app_->font_size));
    const auto row_rect = [&](std::size_t row) {
        const QRectF& list = *drawn[1];
        return QRectF(list.left(), list.top() + row_height * static_cast<float>(row), list.width(), row_height);
    };
    const auto selected_row_is = [&](std::size_t row) {
        return eventually_true([&] {
            const QImage image = shot();
            bool others = false;
            for (std::size_t other = 0; other < expected.size(); ++other)
                others |= other != row && share_of(image, row_rect(other), app_->theme.accent) > 0.5;
            return share_of(image, row_rect(row), app_->theme.accent) > 0.5 && !others;
        });
    };
    // The View menu's keys step over disabled rows, and with a diff in front its change entries are enabled: the
    // headless studio opens the edited file too before it reckons them.
    send(to_editor(cm::CompareSelect{"edited.asm"}));
    send(to_editor(cm::CompareOpenSelected{}));
    settle();
    ASSERT_TRUE(app_->editor.active_pane().compare_role.has_value());
    const auto menu_entry = [&](std::string_view label) {
        auto pressed = menu_keys(menu_bar::studio_menus(*app_), "View", label);
        EXPECT_FALSE(pressed.empty()) << label;
        return pressed;
    };

    // 1. Window ▸ Source Control, then a click on "⇄": the revision picker opens over the editor once the
    // branches are read, its highlighted branch drawn in the accent colour.
    auto pressed = menu_keys(menus, "Window", "Source Control");
    ASSERT_FALSE(pressed.empty());
    pressed.emplace_back("Return");
    ASSERT_TRUE(keys(pressed));
    ASSERT_TRUE(eventually_true([&] { return count_colour(shot(), *drawn[0], app_->theme.accent).hits >= 8; }))
        << "the ⇄ button shows\n"
        << log();
    const QRectF whole(0, 0, logical.width(), logical.height());
    const int accent_before = count_colour(shot(), whole, app_->theme.accent).hits;
    ASSERT_TRUE(click(drawn[0]->center()));
    ASSERT_TRUE(eventually_true([&] {
        return count_colour(shot(), whole, app_->theme.accent).hits > accent_before + 1500;
    })) << "the picker shows its highlighted branch\n"
        << log();

    // 2. The branch's name and Return: the five files are listed, the first one chosen.
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "baseline"}).status, 0);
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(selected_row_is(0)) << log();
    // The chosen row's text is drawn in the background colour on the accent.
    for (std::size_t row = 0; row < expected.size(); ++row)
        EXPECT_GE(count_colour(shot(), row_rect(row), row == 0 ? app_->theme.bg : app_->theme.fg).hits, 8)
            << "row " << row << " is drawn";

    // 3. A click chooses the edited file and Return opens it beside its baseline: the changed line is marked on
    // the current side and on the baseline's side.
    // A changed line is tinted: green on the current side, red on the baseline's.
    const auto marks = [&](const QImage& image) {
        const auto& theme = app_->theme;
        return std::pair(count_colour(image, new_side, over(theme.bg, theme.ok, 0.15f)).hits,
                         count_colour(image, old_side, over(theme.bg, theme.danger, 0.15f)).hits);
    };
    const auto [ok_before, danger_before] = marks(shot());
    ASSERT_TRUE(click(row_rect(3).center()));
    ASSERT_TRUE(selected_row_is(3)) << log();
    ASSERT_TRUE(keys({"Return"}));
    std::pair<int, int> opened;
    ASSERT_TRUE(eventually_true([&] {
        opened = marks(shot());
        return opened.first >= ok_before + 200 && opened.second >= danger_before + 200;
    })) << "marks: "
        << opened.first << " " << opened.second << "\n"
        << log();

    // 4. View ▸ Next Changed File moves the choice to the next row.
    pressed = menu_entry("Next Changed File");
    pressed.emplace_back("Return");
    ASSERT_TRUE(keys(pressed));
    ASSERT_TRUE(selected_row_is(4)) << log();

    // 5. Escape gives the keyboard back to the text, where the caret stands on the change: "dc" puts the
    // baseline's line back, and the save chord writes it.
    ASSERT_TRUE(keys({"Escape", "d", "c"}));
    ASSERT_TRUE(eventually_true([&] {
        const auto now = marks(shot());
        return now.first + 200 <= opened.first && now.second + 200 <= opened.second;
    })) << "the reverted change is no longer marked: "
        << opened.first << " " << opened.second << " when opened\n"
        << log();
    ASSERT_TRUE(keys({"ctrl+shift+s"}));
    ASSERT_TRUE(eventually_true([&] { return read_file(root_ / "edited.asm") == edited_before; }))
        << read_file(root_ / "edited.asm") << log();

    // 6. The binary file is put back on disk behind the studio's back; View ▸ Refresh Comparison lists what is
    // left: added, deleted and moved, the choice staying on the moved file, now the third row.
    write_bytes(root_ / "binary.bin", binary_before);
    pressed = menu_entry("Refresh Comparison");
    pressed.emplace_back("Return");
    ASSERT_TRUE(keys(pressed));
    ASSERT_TRUE(selected_row_is(2)) << log();

    // 7. View ▸ Close Comparison, its entries enabled while the menu is open, removes the list; opened again, the
    // menu draws them disabled.
    const auto entry_text = [&](const QImage& image, const QRectF& entry) {
        return count_colour(image, entry, app_->theme.fg).hits;
    };
    pressed = menu_entry("Close Comparison");
    ASSERT_TRUE(keys(pressed));
    ASSERT_TRUE(eventually_true([&] { return entry_text(shot(), next_entry) >= 8; })) << "Next Changed File is enabled";
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(eventually_true([&] { return share_of(shot(), row_rect(2), app_->theme.accent) < 0.1; }))
        << "the list is gone\n"
        << log();
    const auto view = std::ranges::find(menus, "View", &ui::menu::Menu<Message>::title);
    std::vector<std::string> open_view{"F10"};
    for (auto i = view - menus.begin(); i > 0; --i)
        open_view.emplace_back("Right");
    open_view.emplace_back("Down");
    ASSERT_TRUE(keys(open_view));
    ASSERT_TRUE(eventually_true([&] {
        const QImage image = shot();
        return entry_text(image, compare_entry) >= 8 && entry_text(image, next_entry) < 3;
    })) << "Next Changed File is disabled again";
    ASSERT_TRUE(keys({"Escape", "Escape"}));

    EXPECT_TRUE(keys({"ctrl+shift+q"}));
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << log();
}

} // namespace
} // namespace studio::app::testing
