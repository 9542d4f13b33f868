// The editor in the real window under Xvfb, tried with the pointer as a new user would, at Qt scale factors 1 and
// 1.5: a click puts the caret on the character clicked, a drag selects from one character to another, a double
// click in F2's rename field selects one word of the name and the field takes the new name, the help and About
// open over the window and Escape closes them, and the wheel scrolls a line a notch and never past either end.
// Where things stand comes from the same view drawn headless over an identical project, never from fixed pixels.

#include "app/app_fixture.hpp"
#include "app/headless_studio.hpp"
#include "app/menu_keys.hpp"
#include "app/window_run.hpp"

#include <studio/app/menu_bar.hpp>

#include <editor/render/geometry.hpp>

#include <gui/headless.hpp>
#include <gui/paragraph.hpp>

#include <QImage>

#include <fmt/format.h>

#include <cmath>
#include <fstream>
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
    QPointF pane;            // the focused pane's top-left corner
    float cell_width = 0;    // one character cell
    float line_height = 0;   // one text row
    std::size_t gutter = 0;  // cells before the text
    std::size_t columns = 0; // text columns beside that gutter
    std::size_t lines = 0;   // text rows the pane shows
    float status_top = 0;    // the editor's status line
    QPointF rename_word;     // the middle of "main" in the rename field over the tab "main.asm"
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

// The middle of the word "main" in a rename field that shows "main.asm" at the tab strip's text size, from
// where the field's text starts (inside its padding of 2) and how the toolkit lays the name out.
std::optional<QPointF> middle_of_main(const QRectF& field, float font_size) {
    gui::TextParams params;
    params.size = 16 * editor::render::interface_scale(font_size);
    params.wrapping = gui::Wrapping::None;
    const gui::Paragraph name({gui::Span{"main.asm"}}, params);
    const auto word = name.range_bounds(0, 4);
    if (word.empty())
        return std::nullopt;
    return QPointF(field.left() + 2 + word.front().center().x(), field.center().y());
}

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
        drawn.columns = editor::render::visible_columns_for_pane(app.editor, app.editor.active_pane());
        drawn.lines = app.editor.active_pane().visible_lines;
        drawn.caret = app.editor.theme.accent; // the vim caret in NORMAL mode
        // F2 shows the rename field; a double click on "main" selects that word alone, so typing replaces only
        // it; one Escape, taken by the field, closes it again.
        ui->press_key(gui::Key::named(gui::NamedKey::F2));
        ui->render();
        const auto field = ui->bounds_of(gui::Id("editor-strip-rename"));
        const auto word = field ? middle_of_main(*field, app.editor.font_size) : std::nullopt;
        if (!word)
            return std::nullopt;
        drawn.rename_word = *word;
        ui->click(*word);
        ui->click(*word);
        ui->type_text("demo");
        ui->render();
        EXPECT_EQ(app.editor.rename ? app.editor.rename->text : std::string(), "demo.asm");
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

    const auto physical = [&](double v) { return static_cast<int>(std::lround(v * scale.factor)); };
    const auto move = [&](QPointF at) { return x.move_pointer(window, physical(at.x()), physical(at.y())); };
    const auto shot = [&](const char* name) { return screenshot(x, window, home / name); };
    const auto scaled = [&](QRectF r) {
        return QRectF(r.x() * scale.factor, r.y() * scale.factor, r.width() * scale.factor, r.height() * scale.factor);
    };
    // The studio has read the entry file once its caret shows at the start of the first line.
    ASSERT_TRUE(eventually_true([&] {
        return share_of(shot("start.ppm"), scaled(drawn->cell(0, 0)), drawn->caret) > 0.5;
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
        clicked = shot("clicked.ppm");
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

    // 3. F2 opens the rename field over the tab's name; a double click on "main" in it selects that word, so
    // typing "demo" and Enter rename main.asm to demo.asm on disk. F2 again shows the name selected whole, so
    // typing replaces it all. Each rename keeps the file's content.
    const auto renamed = [&](const char* from, const char* to) {
        return eventually_true(
            [&] { return std::filesystem::exists(root / to) && !std::filesystem::exists(root / from); });
    };
    ASSERT_EQ(x.xdotool({"key", "F2"}).status, 0);
    ASSERT_EQ(move(drawn->rename_word), 0);
    ASSERT_EQ(x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "demo"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(renamed("main.asm", "demo.asm")) << read_file(home / "studio.log");
    EXPECT_EQ(read_file(root / "demo.asm"), expected);
    ASSERT_EQ(x.xdotool({"key", "F2"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "--delay", "50", "game.asm"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    EXPECT_TRUE(renamed("demo.asm", "game.asm")) << read_file(home / "studio.log");
    EXPECT_EQ(read_file(root / "game.asm"), expected);

    // 4. The editor's help, from its View menu entry, and the studio's About, from the Help menu, each cover
    // much of the window; Escape brings the window back as it was, the caret's blink aside.
    const int above = static_cast<int>(drawn->status_top * scale.factor);
    QImage before;
    int unchanged = 0;
    EXPECT_TRUE(eventually_true([&] {
        QImage next = shot("before.ppm");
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
        EXPECT_TRUE(eventually_true([&] { return changed_pixels_between(before, shot("open.ppm"), above) > covered; }));
        ASSERT_EQ(x.xdotool({"key", "Escape"}).status, 0);
        EXPECT_TRUE(eventually_true([&] { return changed_pixels_between(before, shot("closed.ppm"), above) < blink; }));
    }

    // 5. The wheel, in a file of 300 lines whose first is 20 columns wider than the pane: a notch scrolls one
    // line or one column, the first line stops at the top, the last line at the top is as far down as the view
    // goes, and sideways the view stops at the widest line in view, not at all while every line in view fits.
    // Where the view stands shows where the caret block is drawn, the caret staying put while the wheel turns.
    const std::size_t last_line = 299;
    Drawn view = *drawn;
    view.gutter = editor::render::gutter_cells(last_line + 1, false);
    view.columns = drawn->columns + drawn->gutter - view.gutter;
    const std::size_t middle = view.lines / 2;
    ASSERT_GT(middle, 5u);
    ASSERT_GT(view.columns, 30u);
    std::string long_text(view.columns + 20, '-');
    for (std::size_t n = 1; n <= last_line; ++n)
        long_text += fmt::format("\nline {:03}", n);
    const auto long_file = root / "long.txt";
    std::ofstream(long_file) << long_text;
    ASSERT_EQ(x.xdotool({"type", "--delay", "30", ":e " + long_file.string()}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Return"}).status, 0);
    // The caret block on the view's cell (row, column) and on none of its neighbours.
    const auto caret_on = [&](const QImage& s, std::size_t row, std::size_t column) {
        const auto share = [&](std::size_t r, std::size_t c) {
            return share_of(s, scaled(view.cell(r, c)), view.caret);
        };
        return share(row, column) > 0.5 && (row == 0 || share(row - 1, column) < 0.3) && share(row + 1, column) < 0.3 &&
               (column == 0 || share(row, column - 1) < 0.3) && share(row, column + 1) < 0.3;
    };
    const auto caret_at = [&](std::size_t row, std::size_t column) {
        return eventually_true([&] { return caret_on(shot("wheel.ppm"), row, column); });
    };
    // The vertical wheel glides over several frames and may pass through the place looked for: the check holds
    // again once the window has settled.
    const auto caret_stops_at = [&](std::size_t row, std::size_t column) {
        return caret_at(row, column) && !settled_screenshot(x, window, home / "settled.ppm").isNull() &&
               caret_at(row, column);
    };
    // Notches of one wheel button (4 up, 5 down, 6 left, 7 right) over the pane.
    const auto wheel = [&](const char* button, std::size_t notches) {
        return move(view.at(2, 2)) == 0 &&
               x.xdotool({"click", "--repeat", std::to_string(notches), "--delay", "5", button}).status == 0;
    };
    const auto click_at = [&](std::size_t row, std::size_t column) {
        return move(view.at(row, column)) == 0 && x.xdotool({"click", "1"}).status == 0;
    };
    EXPECT_TRUE(caret_at(0, 0)) << "the long file is shown with the caret at its start";
    ASSERT_TRUE(click_at(middle, 0));
    EXPECT_TRUE(caret_at(middle, 0));
    ASSERT_TRUE(wheel("5", 5));
    EXPECT_TRUE(caret_stops_at(middle - 5, 0)) << "five notches down scroll five lines";
    ASSERT_TRUE(wheel("4", 20));
    EXPECT_TRUE(caret_stops_at(middle, 0)) << "the first line stops at the top";
    const std::size_t right = view.columns - 2;
    ASSERT_TRUE(click_at(0, right));
    EXPECT_TRUE(caret_at(0, right));
    ASSERT_TRUE(wheel("7", 8));
    EXPECT_TRUE(caret_at(0, right - 8)) << "eight notches right scroll eight columns";
    ASSERT_TRUE(wheel("7", 30));
    EXPECT_TRUE(caret_at(0, right - 20)) << "the widest line's end stops at the pane's right edge";
    ASSERT_TRUE(wheel("6", 40));
    EXPECT_TRUE(caret_at(0, right)) << "the lines' starts stop at the left edge";
    // G takes the caret to the last line and the view near the end; the notches then go past the end.
    ASSERT_EQ(x.xdotool({"key", "G"}).status, 0);
    ASSERT_TRUE(wheel("5", view.lines + 5));
    EXPECT_TRUE(caret_stops_at(0, 0)) << "the view goes down until the last line is at the top";
    // Only "line 299" is in view and it fits: the wheel sideways moves nothing. The glide up after it shows the
    // caret in column 0 again only if nothing moved sideways.
    ASSERT_TRUE(wheel("7", 10));
    ASSERT_TRUE(wheel("4", 3));
    EXPECT_TRUE(caret_stops_at(3, 0)) << "lines that fit never scroll sideways";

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
