// The editor in the real window under Xvfb, tried with the pointer as a new user would, at Qt scale factors 1 and
// 1.5: a click puts the caret on the character clicked, a drag selects from one character to another, F2's rename
// field takes the new name, and the help and About open over the window and Escape closes them.
// Where things stand comes from the same view drawn headless over an identical project, never from fixed pixels.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/window_run.hpp"

#include <studio/app/menu_bar.hpp>

#include <editor/render/geometry.hpp>

#include <gui/headless.hpp>

#include <QImage>

#include <cmath>
#include <limits>
#include <regex>

namespace studio::app::testing {
namespace editor_clicks {
namespace {

struct ScaleCase {
    const char* name;
    float factor;
    const char* screen; // Xvfb's screen, large enough for the scaled window
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << c.name;
}

// Where the editor draws, in the window's logical pixels.
struct Drawn {
    QPointF pane;           // the focused pane's top-left corner
    float cell_width = 0;   // one character cell
    float line_height = 0;  // one text row
    std::size_t gutter = 0; // cells before the text
    float status_top = 0;   // the editor's status line
    core::theme::Color caret;

    // The point `fraction` of a cell into the character at (line, column) of a pane scrolled to its top.
    QPointF at(std::size_t line, std::size_t column, float fraction = 0.3f) const {
        const float pad = editor::render::kPanePadding;
        return {pane.x() + pad + cell_width * (static_cast<float>(gutter + column) + fraction),
                pane.y() + pad + line_height * (static_cast<float>(line) + 0.5f)};
    }
    QRectF cell(std::size_t line, std::size_t column) const {
        const QPointF centre = at(line, column, 0.5f);
        return {centre.x() - cell_width / 2, centre.y() - line_height / 2, cell_width, line_height};
    }
};

// How many pixels two shots differ in above a line (the editor's status line below it tells of the last
// action and changes with it); every pixel when either shot is missing.
int changed_pixels_between(const QImage& a, const QImage& b, int above) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return std::numeric_limits<int>::max();
    int count = 0;
    for (int y = 0; y < std::min(above, a.height()); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

class WindowEditorClicks : public StudioFixture, public ::testing::WithParamInterface<ScaleCase> {
  protected:
    // The studio drawn headless at the window's logical size over the same template: the pane's corner from
    // where a pointer over it lands in the pane's own coordinates, the cell from the editor's measure.
    std::optional<Drawn> drawn_at(QSize logical) {
        make_demo_project();
        start(root_.string());
        settle();
        if (!tick_until([&] { return app_->editor.has_open_document() && app_->editor.active_document().text(); }))
            return std::nullopt;
        app_->window_width = static_cast<float>(logical.width());
        app_->window_height = static_cast<float>(logical.height());
        menus_ = menu_bar::studio_menus(*app_);
        gui::Headless<Held, Message> ui(Held{std::move(app_)}, headless_application(true), logical);
        StudioApp& app = *ui.state().app;
        ui->render();
        const auto region = app.layout().editor();
        drawn_status_top_ = region.y + region.height - 33 * editor::render::interface_scale(app.editor.font_size);
        const QPointF probe(region.x + region.width / 2, region.y + region.height / 2);
        ui->move_to(probe);
        ui->render();
        if (!app.editor.drag)
            return std::nullopt;
        Drawn drawn;
        drawn.pane = probe - QPointF(app.editor.drag->second.x, app.editor.drag->second.y);
        drawn.status_top = drawn_status_top_;
        drawn.cell_width = app.editor.cell_size.first;
        drawn.line_height = app.editor.cell_size.second;
        drawn.gutter = editor::render::gutter_cells(app.editor, app.editor.active_pane());
        drawn.caret = app.editor.theme.accent; // the vim caret in NORMAL mode
        // F2 shows the rename field and one Escape, taken by the field, closes it again.
        ui->press_key(gui::Key::named(gui::NamedKey::F2));
        ui->render();
        EXPECT_TRUE(ui->bounds_of(gui::Id("editor-strip-rename")));
        ui->press_key(gui::Key::named(gui::NamedKey::Escape));
        ui->render();
        EXPECT_FALSE(app.editor.rename);
        app_ = std::move(ui.state().app);
        return drawn;
    }

    std::vector<ui::menu::Menu<Message>> menus_;
    float drawn_status_top_ = 0;
};

TEST_P(WindowEditorClicks, ClicksDragsTheRenameFieldAndTheHelpLandWhereTheyAreDrawn) {
    const ScaleCase scale = GetParam();
    TempFolder home;
    XDisplay x(home.path(), {"QT_SCALE_FACTOR=" + std::string(scale.name)}, scale.screen);
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    const std::string original = read_file(root / "main.asm");

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");
    std::smatch match;
    const std::string geometry = x.xdotool({"getwindowgeometry", window}).out;
    ASSERT_TRUE(std::regex_search(geometry, match, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) << geometry;
    const QSize logical(static_cast<int>(std::lround(std::stof(match[1]) / scale.factor)),
                        static_cast<int>(std::lround(std::stof(match[2]) / scale.factor)));
    const auto drawn = drawn_at(logical);
    ASSERT_TRUE(drawn) << "the headless studio shows the entry file";

    const auto physical = [&](double v) { return std::to_string(static_cast<int>(std::lround(v * scale.factor))); };
    const auto move = [&](QPointF at) {
        return x.xdotool({"mousemove", "--window", window, "--sync", physical(at.x()), physical(at.y())}).status;
    };
    const auto shot = [&](const char* name) { return screenshot(x, window, home / name); };
    const auto scaled = [&](QRectF r) {
        return QRectF(r.x() * scale.factor, r.y() * scale.factor, r.width() * scale.factor, r.height() * scale.factor);
    };
    // The studio has read the entry file once its caret shows at the start of the first line.
    ASSERT_TRUE(eventually_true([&] {
        return share_of(shot("start.png"), scaled(drawn->cell(0, 0)), drawn->caret) > 0.5;
    })) << read_file(home / "studio.log");

    // 1. A click on the left part of the "d" of "$d020" (line 13) puts the caret block on that cell and on no
    // neighbour; an insert there goes in front of the "d", as the saved file shows.
    const std::string inc_line = "        inc $d020";
    const std::size_t inc_row = 12;
    ASSERT_EQ(std::string_view(original).substr(original.find(inc_line), inc_line.size()), inc_line);
    ASSERT_EQ(move(drawn->at(inc_row, 13)), 0);
    ASSERT_EQ(x.xdotool({"click", "1"}).status, 0);
    QImage clicked;
    EXPECT_TRUE(eventually_true([&] {
        clicked = shot("clicked.png");
        return share_of(clicked, scaled(drawn->cell(inc_row, 13)), drawn->caret) > 0.5;
    })) << "the caret block stands on the clicked character";
    EXPECT_LT(share_of(clicked, scaled(drawn->cell(inc_row, 12)), drawn->caret), 0.3);
    EXPECT_LT(share_of(clicked, scaled(drawn->cell(inc_row, 14)), drawn->caret), 0.3);
    EXPECT_LT(share_of(clicked, scaled(drawn->cell(0, 0)), drawn->caret), 0.3);
    ASSERT_EQ(x.xdotool({"key", "--delay", "50", "i", "X", "Escape", "ctrl+shift+s"}).status, 0);
    std::string expected = original;
    expected.insert(expected.find(inc_line) + 13, "X");
    EXPECT_TRUE(eventually_true([&] { return read_file(root / "main.asm") == expected; }))
        << read_file(root / "main.asm") << read_file(home / "studio.log");

    // 2. A drag from the "s" to the "t" of "jmp start" (line 14) selects that word; changing the selection
    // to "begin" and saving leaves exactly that word replaced.
    const std::string jmp_line = "        jmp start\n";
    const std::size_t jmp_row = 13;
    ASSERT_EQ(move(drawn->at(jmp_row, 12)), 0);
    ASSERT_EQ(x.xdotool({"mousedown", "1"}).status, 0);
    ASSERT_EQ(move(drawn->at(jmp_row, 14, 0.5f)), 0);
    ASSERT_EQ(move(drawn->at(jmp_row, 16, 0.5f)), 0);
    ASSERT_EQ(x.xdotool({"mouseup", "1"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "--delay", "50", "c"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "begin"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "--delay", "50", "Escape", "ctrl+shift+s"}).status, 0);
    expected.replace(expected.find(jmp_line), jmp_line.size(), "        jmp begin\n");
    EXPECT_TRUE(eventually_true([&] { return read_file(root / "main.asm") == expected; }))
        << read_file(root / "main.asm") << read_file(home / "studio.log");

    // 3. F2 opens the rename field on the tab with the name selected, so typing replaces it and Enter renames
    // the file on disk with its content.
    ASSERT_EQ(x.xdotool({"key", "F2"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "game.asm"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(eventually_true([&] {
        return std::filesystem::exists(root / "game.asm") && !std::filesystem::exists(root / "main.asm");
    })) << read_file(home / "studio.log");
    EXPECT_EQ(read_file(root / "game.asm"), expected);

    // 4. The editor's help, from its View menu entry, and the studio's About, from the Help menu, each cover
    // much of the window; Escape brings the window back as it was, the caret's blink aside.
    const int above = static_cast<int>(drawn->status_top * scale.factor);
    QImage before;
    int unchanged = 0;
    EXPECT_TRUE(eventually_true([&] {
        QImage next = shot("before.png");
        unchanged = changed_pixels_between(before, next, above) < 2'000 ? unchanged + 1 : 0;
        before = std::move(next);
        return unchanged >= 3;
    }));
    const int blink = static_cast<int>(2'000 * scale.factor * scale.factor);
    const int covered = static_cast<int>(20'000 * scale.factor * scale.factor);
    const std::pair<std::string_view, std::string_view> pages[] = {{"View", "Help"}, {"Help", "About Tamlore Corvana"}};
    for (const auto& [title, entry] : pages) {
        SCOPED_TRACE(entry);
        auto keys = menu_keys(menus_, title, entry);
        ASSERT_FALSE(keys.empty());
        keys.insert(keys.begin(), {"key", "--delay", "80"});
        keys.emplace_back("Return");
        ASSERT_EQ(x.xdotool(keys).status, 0);
        EXPECT_TRUE(eventually_true([&] { return changed_pixels_between(before, shot("open.png"), above) > covered; }));
        ASSERT_EQ(x.xdotool({"key", "Escape"}).status, 0);
        EXPECT_TRUE(eventually_true([&] { return changed_pixels_between(before, shot("closed.png"), above) < blink; }));
    }

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, WindowEditorClicks,
                         ::testing::Values(ScaleCase{"1", 1.0f, "1280x1024x24"},
                                           ScaleCase{"1.5", 1.5f, "1600x1200x24"}),
                         [](const auto& info) { return info.param.factor == 1.0f ? "One" : "OneAndAHalf"; });

} // namespace
} // namespace editor_clicks
} // namespace studio::app::testing
