// The main road in the real window under Xvfb, as a new user walks it: a build that fails, a click on the
// Build tab's first diagnostic, the line fixed by typing and saved, and a build that matches acme's own.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"
#include "project/child_process.hpp"

#include <studio/app/workbench/workbench.hpp>
#include <studio/app/workbench/dock_view.hpp>

#include <core/theme/themes.hpp>

#include <QImage>

#include <regex>

namespace studio::app::testing {
namespace {

using project::testing::run_program;

struct WindowSize {
    float width = 0;
    float height = 0;
};

std::optional<WindowSize> editor_window_size(const XDisplay& x, const std::string& window) {
    const auto shown = x.xdotool({"getwindowgeometry", window});
    std::smatch match;
    if (!std::regex_search(shown.out, match, std::regex("Geometry: ([0-9]+)x([0-9]+)")))
        return std::nullopt;
    return WindowSize{std::stof(match[1]), std::stof(match[2])};
}

// The workbench of a new user's project with the Build tab's output open.
geometry::Layout build_tab_layout(WindowSize size) {
    geometry::Workbench w;
    w.window_width = size.width;
    w.window_height = size.height;
    w.text_size = 15;
    w.output_visible = true;
    return geometry::layout(w, {true, false, false});
}

// The Build tab's first diagnostic row.
geometry::Rect first_diagnostic_row(const geometry::Layout& layout) {
    const auto dock = layout.dock();
    const float top = dock.y + geometry::divider_thickness + layout.dock_row_height() + view::dock::body_padding_top;
    return {dock.x + 8, top, dock.width - 16, view::dock::diagnostic_row_height(layout.scale)};
}

// The editor's status line at the foot of its region: the file shown and the caret's place.
geometry::Rect editor_status_line(const geometry::Layout& layout) {
    const auto editor = layout.editor();
    const float height = 33 * layout.scale;
    return {editor.x, editor.y + editor.height - height, editor.width, height};
}

bool same_pixels_in(const QImage& a, const QImage& b, const geometry::Rect& band) {
    for (int y = static_cast<int>(band.y); y < static_cast<int>(band.y + band.height); ++y)
        for (int x = static_cast<int>(band.x); x < static_cast<int>(band.x + band.width); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// How many pixels of a screenshot's band carry a colour, within a small tolerance for smoothing.
int pixels_of(const QImage& shot, const geometry::Rect& band, core::theme::Color colour) {
    const auto near = [](float a, float b) { return std::abs(a - b) < 0.06f; };
    int count = 0;
    for (int y = static_cast<int>(band.y); y < static_cast<int>(band.y + band.height); ++y)
        for (int x = static_cast<int>(band.x); x < static_cast<int>(band.x + band.width); ++x) {
            if (x >= shot.width() || y >= shot.height())
                continue;
            const QColor c = shot.pixelColor(x, y);
            if (near(c.redF(), colour.r) && near(c.greenF(), colour.g) && near(c.blueF(), colour.b))
                ++count;
        }
    return count;
}

TEST(StudioWindowEditor, ANewUserFixesTheAcmeTemplatesErrorFromTheBuildTab) {
    TempFolder home;
    XDisplay x(home.path());
    ASSERT_TRUE(x.started());
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const auto root = made->root;
    const std::string fixed = read_file(root / "main.asm");
    const std::string broken_line = "        jmp strat\n";
    std::string broken = fixed;
    const auto at = broken.find("        jmp start\n");
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, broken_line.size(), broken_line);
    project::testing::write_file(root / "main.asm", broken);
    auto refused = run_program({"acme", "-f", "cbm", "-o", "refused.prg", "main.asm"}, root.string());
    ASSERT_NE(refused.status, 0) << "acme must refuse the broken line";

    auto started = start_studio(x, home.path(), {root.string()});
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    const std::string& window = started.window;
    ASSERT_FALSE(window.empty()) << read_file(home / "studio.log");
    const auto size = editor_window_size(x, window);
    ASSERT_TRUE(size);

    // The build fails and the Build tab shows acme's error in the first row, in the theme's error colour.
    auto theme = core::theme::load_from_chained(home / "no-themes", "neon-retro", {});
    ASSERT_TRUE(theme);
    const auto layout = build_tab_layout(*size);
    const auto row = first_diagnostic_row(layout);
    auto screenshot = [&] { return testing::screenshot(x, window, home / "shot.ppm"); };
    auto error_pixels = [&] {
        const QImage shot = screenshot();
        return shot.isNull() ? -1 : pixels_of(shot, row, theme->danger);
    };
    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+b"}).status, 0);
    ASSERT_TRUE(eventually_true([&] { return error_pixels() > 20; })) << read_file(home / "studio.log");
    EXPECT_FALSE(std::filesystem::exists(root / "build/main.prg"));

    // A click on that row opens main.asm at acme's line; the typing there mends it: vim's append at the
    // line's end, five backspaces over "strat", the right name, and the editor's save chord.
    ASSERT_EQ(x.move_pointer(window, static_cast<int>(row.x + 40), static_cast<int>(row.y + row.height / 2)), 0);
    const QImage before_click = screenshot();
    ASSERT_FALSE(before_click.isNull());
    ASSERT_EQ(x.xdotool({"click", "1"}).status, 0);
    // As a user waits to see the file: the status line names it once it is read.
    const auto status_line = editor_status_line(layout);
    ASSERT_TRUE(eventually_true([&] {
        const QImage shot = screenshot();
        return !shot.isNull() && !same_pixels_in(shot, before_click, status_line);
    })) << read_file(home / "studio.log");
    ASSERT_EQ(x.xdotool({"key", "A", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}).status, 0);
    ASSERT_EQ(x.xdotool({"type", "start"}).status, 0);
    ASSERT_EQ(x.xdotool({"key", "Escape", "ctrl+shift+s"}).status, 0);
    EXPECT_TRUE(eventually_true([&] { return read_file(root / "main.asm") == fixed; }))
        << read_file(root / "main.asm") << read_file(home / "studio.log");

    // The second build is generation 2 and gives exactly what acme gives.
    ASSERT_EQ(x.xdotool({"key", "ctrl+shift+b"}).status, 0);
    const auto prg = root / "build/main.prg";
    EXPECT_TRUE(eventually_true([&] { return std::filesystem::exists(prg); })) << read_file(home / "studio.log");
    auto acme = run_program({"acme", "-f", "cbm", "-o", "reference.prg", "main.asm"}, root.string());
    ASSERT_EQ(acme.status, 0) << acme.output;
    EXPECT_TRUE(eventually_true([&] { return read_file(prg) == read_file(root / "reference.prg"); }));
    EXPECT_TRUE(eventually_true([&] { return error_pixels() == 0; })) << "the error row is gone";

    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(started.program, std::chrono::seconds(30)), 0) << read_file(home / "studio.log");
}

} // namespace
} // namespace studio::app::testing
