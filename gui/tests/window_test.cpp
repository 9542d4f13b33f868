// Drives a real window on an X server of its own (Xvfb) with xdotool, as a user would.

#include "window_testing/x11_session.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using window_testing::Child;
using window_testing::run_tool;

QString need(const char* tool) {
    const QString path = QStandardPaths::findExecutable(tool);
    return path;
}

// The demo's window once it is shown, found by its title; empty when it never appears.
QString demo_window(const QString& xdotool, const QProcessEnvironment& x11) {
    const auto found =
        run_tool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "Corvana window test"}, x11, 20000);
    return found ? QString::fromUtf8(*found).split('\n').first().trimmed() : QString();
}

// An X server of the test's own (Xvfb, 640×480) and xdotool to act on it.
class RealWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (Debian package xvfb)";
        ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (Debian package xdotool)";
        ASSERT_TRUE(scratch.isValid());
        display = window_testing::start_xvfb(server, xvfb, "640x480x24");
        ASSERT_TRUE(display) << "Xvfb did not report a display";
    }
    QProcessEnvironment x11_environment() const { return window_testing::x11_environment(*display, scratch.path()); }

    const QString xvfb = need("Xvfb");
    const QString xdotool = need("xdotool");
    QTemporaryDir scratch;
    window_testing::ClipReportCheck clips{scratch.path()};
    Child server;
    std::optional<QString> display;
};

TEST_F(RealWindow, XdotoolClicksAndTypesIntoTheWindowOnXvfb) {
    const QString import = need("import");
    ASSERT_FALSE(import.isEmpty()) << "import is missing (Debian package imagemagick)";
    QProcessEnvironment x11 = x11_environment();
    x11.insert("TAMLORE_REPORT_FRAMES", "1");

    Child app;
    ASSERT_TRUE(app.start(GUI_WINDOW_DEMO, {}, x11));
    const QString window = demo_window(xdotool, x11);
    ASSERT_FALSE(window.isEmpty()) << "the window never appeared";

    // Without a window manager the window sits at the screen's top-left corner.
    ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "100", "40", "click", "1"}, x11));
    ASSERT_TRUE(app.wait_for_line("pressed", 10000));

    ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "60", "97", "click", "1"}, x11));
    ASSERT_TRUE(run_tool(xdotool, {"type", "--delay", "30", "hi there"}, x11));
    ASSERT_TRUE(app.wait_for_line("input:hi there", 10000));
    ASSERT_TRUE(run_tool(xdotool, {"key", "Return"}, x11));
    ASSERT_TRUE(app.wait_for_line("submit:hi there", 10000));

    // The screenshot shows the pressed state's background and the typed text in the field, once a frame has gone to
    // the screen after the last of the text arrived (a frame of some areas only paints all that changed).
    ASSERT_TRUE(app.wait_for_errors(
        [](const std::string& errors) {
            const auto typed = errors.find("said input:hi there\n");
            if (typed == std::string::npos)
                return false;
            std::istringstream after(errors.substr(typed));
            std::string line;
            while (std::getline(after, line))
                if (line.starts_with("frame "))
                    return true;
            return false;
        },
        60000))
        << app.standard_error();
    // The press changed the program's title; the frame since went out after it.
    EXPECT_EQ(run_tool(xdotool, {"getwindowname", window}, x11).value_or(""), "Corvana window test (pressed)\n");
    const QString shot = scratch.filePath("shot.png");
    ASSERT_TRUE(run_tool(import, {"-display", *display, "-window", "root", shot}, x11));
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(380, 180), QColor(20, 160, 60));
    EXPECT_EQ(image.pixelColor(500, 300), QColor(0, 0, 0)) << "outside the window is the bare screen";
    int dark = 0;
    for (int x = 30; x < 300; ++x)
        for (int y = 85; y < 110; ++y)
            if (image.pixelColor(x, y).lightness() < 100)
                ++dark;
    EXPECT_GT(dark, 50) << "no typed text in the field";

    ASSERT_TRUE(run_tool(xdotool, {"key", "ctrl+q"}, x11));
    ASSERT_TRUE(app.wait_for_line("quit", 10000));
    EXPECT_TRUE(app.wait_finished(10000));
    EXPECT_EQ(app.exit_code(), 0);
}

// The start-up benchmark times the window by one line on standard error after the first frame; the line is
// there once when asked for, through frames after it, and never otherwise.
TEST_F(RealWindow, ReportsItsFirstFrameOnceOnlyWhenAsked) {
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        QProcessEnvironment x11 = x11_environment();
        if (asked)
            x11.insert("TAMLORE_REPORT_FIRST_FRAME", "1");
        Child app;
        ASSERT_TRUE(app.start(GUI_WINDOW_DEMO, {}, x11));
        const QString window = demo_window(xdotool, x11);
        ASSERT_FALSE(window.isEmpty()) << "the window never appeared";
        // A press repaints the window: frames after the first.
        ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "100", "40", "click", "1"}, x11));
        ASSERT_TRUE(app.wait_for_line("pressed", 10000));
        ASSERT_TRUE(run_tool(xdotool, {"key", "ctrl+q"}, x11));
        ASSERT_TRUE(app.wait_finished(10000));
        const std::string errors = app.standard_error();
        const std::string line = "first frame painted\n";
        const auto at = errors.find(line);
        if (asked) {
            ASSERT_NE(at, std::string::npos) << errors;
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << errors;
        } else {
            EXPECT_EQ(at, std::string::npos) << errors;
        }
    }
}

// The moments of the "key" and "frame" lines (TAMLORE_REPORT_FRAMES) in what the window wrote, in order.
struct Reported {
    std::vector<double> keys;
    std::vector<double> frames;
};

Reported reported(const std::string& errors) {
    Reported lines;
    std::istringstream in(errors);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("key "))
            lines.keys.push_back(std::stod(line.substr(4)));
        else if (line.starts_with("frame "))
            lines.frames.push_back(std::stod(line.substr(6)));
    }
    return lines;
}

// Where the view paints nothing, the window shows white from its first frame on.
TEST_F(RealWindow, TheFirstFrameIsWhiteWhereTheViewPaintsNothing) {
    const QString import = need("import");
    ASSERT_FALSE(import.isEmpty()) << "import is missing (Debian package imagemagick)";
    QProcessEnvironment x11 = x11_environment();
    x11.insert("TAMLORE_REPORT_FIRST_FRAME", "1");
    Child app;
    ASSERT_TRUE(app.start(GUI_WINDOW_DEMO, {"bare"}, x11));
    const QString window = demo_window(xdotool, x11);
    ASSERT_FALSE(window.isEmpty()) << "the window never appeared";
    ASSERT_TRUE(app.wait_for_errors(
        [](const std::string& errors) { return errors.find("first frame painted\n") != std::string::npos; }, 20000))
        << app.standard_error();
    // Later frames paint only the caret's blink, inside the field.
    const QString shot = scratch.filePath("first.png");
    ASSERT_TRUE(run_tool(import, {"-display", *display, "-window", "root", shot}, x11));
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // Right of the button, above the field; the window's far corner; its top-left corner.
    for (const auto& [x, y] : {std::pair{300, 30}, std::pair{398, 198}, std::pair{2, 2}})
        EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    EXPECT_EQ(image.pixelColor(500, 300), QColor(0, 0, 0)) << "outside the window is the bare screen";
    ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "300", "30", "key", "ctrl+q"}, x11));
    EXPECT_TRUE(app.wait_finished(10000));
}

// A key press is answered by a frame as soon as the window's thread is free: the platform's own wait before a
// frame it was asked for, here stretched to ten minutes, never holds it back. The key's moment is the one the X
// server stamped, on the same clock as the frames.
TEST_F(RealWindow, AnswersAKeyPressWithAFrameAtOnce) {
    QProcessEnvironment x11 = x11_environment();
    x11.insert("TAMLORE_REPORT_FRAMES", "1");
    x11.insert("QT_QPA_UPDATE_IDLE_TIME", "600000");

    Child app;
    ASSERT_TRUE(app.start(GUI_WINDOW_DEMO, {}, x11));
    const QString window = demo_window(xdotool, x11);
    ASSERT_FALSE(window.isEmpty()) << "the window never appeared";
    // The first frame is painted as the window is shown, before any key.
    ASSERT_TRUE(app.wait_for_errors([](const std::string& e) { return !reported(e).frames.empty(); }, 20000))
        << app.standard_error();

    // Keys go to the window under the pointer.
    ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "60", "97"}, x11));
    for (const std::string typed : {"a", "ab"}) {
        SCOPED_TRACE(typed);
        const std::size_t before = reported(app.standard_error()).frames.size();
        ASSERT_TRUE(run_tool(xdotool, {"key", QString::fromStdString(typed.substr(typed.size() - 1))}, x11));
        ASSERT_TRUE(app.wait_for_line("input:" + typed, 10000));
        ASSERT_TRUE(
            app.wait_for_errors([&](const std::string& e) { return reported(e).frames.size() > before; }, 10000))
            << "the press brought no frame: " << app.standard_error();
        const Reported lines = reported(app.standard_error());
        ASSERT_EQ(lines.keys.size(), typed.size()) << app.standard_error();
        EXPECT_LE(lines.keys.back(), lines.frames.back());
    }
}

} // namespace
