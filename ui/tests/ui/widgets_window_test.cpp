// Drives the shared widgets in a real window on an X server of its own (Xvfb) with xdotool, as a user
// would: selecting Markdown text and copying it to the X clipboard, choosing from a pick list, and working
// the menu bar from the keyboard.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "window_testing/x11_session.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

using window_testing::Child;
using window_testing::run_tool;

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
};

// What the window reports at start: "bounds:<name> x y width height" and "advance:<pixels>".
struct Layout {
    std::optional<Box> field;
    std::optional<Box> page;
    std::optional<double> advance;
    bool complete() const { return field && page && advance; }
    void read(const std::string& line) {
        std::istringstream in(line.substr(line.find(':') + 1));
        if (line.starts_with("advance:")) {
            double value = 0;
            if (in >> value)
                advance = value;
            return;
        }
        std::string what;
        Box box;
        if (line.starts_with("bounds:") && in >> what >> box.x >> box.y >> box.width >> box.height)
            (what == "standard" ? field : page) = box;
    }
};

QString at(double v) {
    return QString::number(static_cast<int>(v));
}

TEST(WidgetsWindow, MenuBarPickListAndMarkdownSelectionDrivenWithXdotool) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    const QString xclip = QStandardPaths::findExecutable("xclip");
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (Debian package xvfb)";
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (Debian package xdotool)";
    ASSERT_FALSE(xclip.isEmpty()) << "xclip is missing (Debian package xclip)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    window_testing::ClipReportCheck clips(scratch.path());

    Child server;
    const auto display = window_testing::start_xvfb(server, xvfb, "800x600x24");
    ASSERT_TRUE(display) << "Xvfb did not report a display";
    QProcessEnvironment x11 = window_testing::x11_environment(*display, scratch.path());
    // The window writes a line for each frame on standard error, after what it said of the events before it.
    x11.insert("TAMLORE_REPORT_FRAMES", "1");

    Child app;
    ASSERT_TRUE(app.start(UI_WINDOW_DEMO, {}, x11));
    Layout layout;
    while (!layout.complete()) {
        const auto line = app.read_line(20000);
        ASSERT_TRUE(line) << "the window did not report its layout";
        layout.read(*line);
    }
    const Box field = *layout.field;
    const Box page = *layout.page;
    const double advance = *layout.advance;
    ASSERT_GT(advance, 5.0);

    const auto found =
        run_tool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "Corvana widgets window test"}, x11, 20000);
    ASSERT_TRUE(found) << "the window never appeared";
    const QString window = QString::fromUtf8(*found).split('\n').first().trimmed();

    // Drag over the first 15 characters of the page's first line, copy, and read the X clipboard back.
    const double line_y = page.y + 10;
    const double from_x = page.x + 1;
    const double to_x = page.x + 15.3 * advance;
    ASSERT_TRUE(run_tool(xdotool,
                         {"mousemove",
                          "--window",
                          window,
                          at(from_x),
                          at(line_y),
                          "mousedown",
                          "1",
                          "mousemove",
                          "--window",
                          window,
                          at((from_x + to_x) / 2),
                          at(line_y),
                          "mousemove",
                          "--window",
                          window,
                          at(to_x),
                          at(line_y),
                          "mouseup",
                          "1",
                          "key",
                          "ctrl+c"},
                         x11));
    // The copy is made as the key is taken, before the window tells of the key.
    ASSERT_TRUE(app.wait_for("copy-pressed", 10000));
    const auto copied = run_tool(xclip, {"-o", "-selection", "clipboard"}, x11, 10000);
    ASSERT_TRUE(copied) << "nothing reached the clipboard";
    EXPECT_EQ(copied->toStdString(), "The quick brown");

    // The pick list opens under its field; the second row is NTSC. The list is there to be clicked once a frame
    // has gone to the screen after the click that opened it (the drag's press was the first click).
    const double row = 14 * 1.3 + 10;
    ASSERT_TRUE(run_tool(
        xdotool,
        {"mousemove", "--window", window, at(field.x + field.width / 2), at(field.y + field.height / 2), "click", "1"},
        x11));
    ASSERT_TRUE(app.wait_for_errors(
        [](const std::string& errors) {
            const std::string said = "said clicked\n";
            const auto first = errors.find(said);
            const auto second = first == std::string::npos ? first : errors.find(said, first + 1);
            return second != std::string::npos && errors.find("\nframe ", second) != std::string::npos;
        },
        60000))
        << app.standard_error();
    ASSERT_TRUE(run_tool(
        xdotool,
        {"mousemove", "--window", window, at(field.x + 12), at(field.y + field.height + 1 + 1.5 * row), "click", "1"},
        x11));
    EXPECT_EQ(app.wait_for("picked:", 10000), "NTSC");

    // F10 arms File, Right moves to View, Down opens it on Larger Text, Down skips the separator to
    // Smaller Text, Enter runs it: the page text shrinks from 16 to 14.
    ASSERT_TRUE(run_tool(xdotool, {"key", "--delay", "60", "F10", "Right", "Down", "Down", "Return"}, x11));
    EXPECT_EQ(app.wait_for("text-size:", 10000), "14");

    ASSERT_TRUE(run_tool(xdotool, {"key", "ctrl+q"}, x11));
    EXPECT_TRUE(app.wait_for("quit", 10000));
    EXPECT_TRUE(app.wait_finished(10000));
    EXPECT_EQ(app.exit_code(), 0);
}

} // namespace
