// The workbench's services in the real window under Xvfb, tried as a new user would in a fresh home over a
// project kept in git: File ▸ New File… makes a file, Ctrl+Shift+Alt+F with a query and Enter lists the hits and
// a click on one opens its file with the caret on the hit, and the Source Control tab stages the new file and
// commits it with a typed message. Where rows and buttons stand comes from the same view drawn headless over
// the same project in the same state, never from fixed pixels.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/window_run.hpp"
#include "build/support.hpp"

#include <studio/app/menu_bar.hpp>
#include <studio/app/source_control/source_control.hpp>
#include <studio/app/workbench/workbench.hpp>

#include <test_support/run_program.hpp>

#include <gui/headless.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace studio::app::testing {
namespace {

namespace fs = std::filesystem;

class WindowWorkbenchServices : public StudioFixture {
  protected:
    // git in the project with the test's home, so the repository's own config is all there is.
    test_support::ProgramResult git(std::vector<std::string> args) const {
        args.insert(args.begin(), {"git", "-C", root_.string()});
        return test_support::run_program(args, {.env = {"LC_ALL=C", "HOME=" + home_.path().string()}});
    }

    // A studio started headless over the same home and project, sent `messages` and ticked until `ready`, then
    // drawn at the window's logical size; gives where the named elements stand. The studio stays in `app_`.
    std::vector<std::optional<QRectF>> drawn_after(QSize logical, std::vector<Message> messages,
                                                   const std::function<bool()>& ready,
                                                   const std::vector<std::string>& ids) {
        start(root_.string());
        settle();
        for (auto& message : messages)
            send(std::move(message));
        EXPECT_TRUE(tick_until(ready));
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

    // With TAMLORE_KEEP_SCREENSHOTS naming a folder, what the window and the headless studio drew is kept there.
    static void keep(const QImage& image, const std::string& name) {
        static int count = 0;
        const char* folder = std::getenv("TAMLORE_KEEP_SCREENSHOTS");
        if (folder == nullptr)
            return;
        const fs::path file = fs::path(folder) / (std::to_string(++count) + "-" + name + ".png");
        image.save(QString::fromStdString(file.string()));
    }

    // The middle of a row of a list drawn from its top, rows `height` tall.
    static QPointF row_centre(const QRectF& list, std::size_t row, float height) {
        return {list.center().x(), list.top() + height * (static_cast<float>(row) + 0.5f)};
    }
    static QRectF row_rect(const QRectF& list, std::size_t row, float height) {
        return {list.left(), list.top() + height * static_cast<float>(row), list.width(), height};
    }
};

TEST_F(WindowWorkbenchServices, NewFileSearchAndACommitFromTheSourceControlTab) {
    // The headless studios read git with the window's home, so both see the same configuration.
    const build::testing::ScopedEnv home("HOME", home_.path().c_str());
    make_demo_project();
    ASSERT_TRUE(git({"init", "-q", "-b", "main"}).success());
    ASSERT_TRUE(git({"config", "user.name", "New User"}).success());
    ASSERT_TRUE(git({"config", "user.email", "new.user@example.org"}).success());
    ASSERT_TRUE(git({"add", "-A"}).success());
    const auto first = git({"commit", "-q", "-m", "First"});
    ASSERT_TRUE(first.success()) << first.err;
    const std::string original = read_file(root_ / "main.asm");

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
    // A row shows once some of it is drawn in a colour of its own: text strokes, a few pixels wide.
    const auto shows = [&](const QRectF& row, core::theme::Color colour) {
        return eventually_true([&] { return count_colour(shot(), row, colour).hits >= 8; });
    };

    // The menu keys are reckoned from a studio that has settled; the window shows before its state is made, so
    // keys go to it only once its picture holds still, as a person's would.
    ASSERT_FALSE(settled_screenshot(x, window, home_ / "shot.ppm").isNull()) << log();

    // 1. File ▸ New File… opens the name field in the Explorer; a name and Enter make the file.
    start(root_.string());
    settle();
    auto keys = menu_keys(menu_bar::studio_menus(*app_), "File", "New File…");
    ASSERT_FALSE(keys.empty());
    keys.insert(keys.begin(), {"key", "--delay", "60"});
    keys.emplace_back("Return");
    ASSERT_EQ(x.xdotool(keys).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "notes.asm"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return fs::is_regular_file(root_ / "notes.asm"); })) << log();

    // 2. Ctrl+Shift+Alt+F, a query and Enter list the hits; a click on the one in "jmp start" opens main.asm with
    // the caret on its "start", so what is typed next lands there.
    const std::string query = "start";
    const float s = geometry::chrome_scale(app_->font_size);
    const float hit_height = std::ceil(18 * s);
    const auto hits = drawn_after(logical,
                                  {msg::SearchInFiles{}, msg::Search{search_in_files::panel_msg::QueryChanged{query}},
                                   msg::Search{search_in_files::panel_msg::Run{}}},
                                  [&] { return app_->search.last.has_value(); }, {"studio-search-hits"});
    ASSERT_TRUE(hits[0]) << "the headless studio lists the hits";
    const auto& found = app_->search.last->results.hits;
    const auto target = std::ranges::find_if(found, [&](const auto& hit) {
        return hit.path == root_ / "main.asm" && hit.text.find("jmp start") != std::string::npos;
    });
    ASSERT_NE(target, found.end());
    const std::size_t hit_row = static_cast<std::size_t>(target - found.begin());
    const std::size_t jmp_line = target->line;
    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+alt+f"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", query}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    ASSERT_TRUE(shows(row_rect(*hits[0], hit_row, hit_height), app_->theme.accent_2)) << log();
    ASSERT_TRUE(click(row_centre(*hits[0], hit_row, hit_height)));
    ASSERT_EQ(x.xdotool({"key", "--delay", "50", "i", "X", "Escape", "ctrl+shift+s"}).status, 0);
    std::string expected = original;
    const std::size_t jmp = expected.find("jmp start");
    ASSERT_NE(jmp, std::string::npos);
    ASSERT_EQ(std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(jmp), '\n') + 1,
              static_cast<std::ptrdiff_t>(jmp_line));
    expected.insert(jmp + 4, "X");
    EXPECT_TRUE(eventually_true([&] { return read_file(root_ / "main.asm") == expected; }))
        << read_file(root_ / "main.asm") << log();

    // 3. Window ▸ Source Control shows the changes; a click marks the new file, + stages it alone, and a message
    // typed into the commit field with Enter commits it.
    const float git_height = std::ceil(20 * s);
    const auto controls = drawn_after(logical, {msg::DockTabSelected{BottomTab::SourceControl}},
                                      [&] { return app_->git.has_read() && !app_->git.busy(); },
                                      {"studio-source-control-rows", "studio-git-stage", "studio-git-commit-message"});
    ASSERT_TRUE(controls[0] && controls[1] && controls[2]) << "the headless studio shows the Source Control tab";
    const auto& entries = app_->git.entries();
    std::size_t change_row = 0; // the Changes header comes first: nothing is staged yet
    for (const auto& entry : entries) {
        ASSERT_FALSE(source_control::in_staged(entry)) << entry.path;
        ++change_row;
        if (entry.path == "notes.asm")
            break;
    }
    ASSERT_TRUE(std::ranges::any_of(entries, [](const auto& e) { return e.path == "notes.asm"; }));
    ASSERT_TRUE(std::ranges::any_of(entries, [](const auto& e) { return e.path == "main.asm"; }));
    keys = menu_keys(menu_bar::studio_menus(*app_), "Window", "Source Control");
    ASSERT_FALSE(keys.empty());
    keys.insert(keys.begin(), {"key", "--delay", "60"});
    keys.emplace_back("Return");
    ASSERT_EQ(x.xdotool(keys).status, 0);
    const QRectF new_file_row = row_rect(*controls[0], change_row, git_height);
    // Its letter is in the colour of an untracked file, which nothing of the Search tab before it uses.
    ASSERT_TRUE(shows(new_file_row, app_->theme.accent_3)) << log();
    ASSERT_TRUE(click(row_centre(*controls[0], change_row, git_height)));
    ASSERT_TRUE(eventually_true([&] { return share_of(shot(), new_file_row, app_->theme.accent) > 0.5; }))
        << "the clicked row is marked";
    ASSERT_TRUE(click(controls[1]->center()));
    ASSERT_TRUE(eventually_true([&] {
        return git({"diff", "--cached", "--name-only"}).out == "notes.asm\n";
    })) << git({"status", "--short"}).out
        << log();
    const std::string message = "Add the notes";
    ASSERT_TRUE(click(controls[2]->center()));
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", message}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(eventually_true([&] {
        return git({"log", "-1", "--format=%s"}).out == message + "\n";
    })) << git({"log", "--oneline"}).out
        << log();
    const std::string stat = git({"show", "--stat", "--format=", "HEAD"}).out;
    EXPECT_NE(stat.find("notes.asm"), std::string::npos) << stat;
    EXPECT_EQ(stat.find("main.asm"), std::string::npos) << "the unmarked change stays out of the commit\n" << stat;

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << log();
}

} // namespace
} // namespace studio::app::testing
