// Drives the shared widgets in a real window on an X server of its own (Xvfb) with xdotool, as a user
// would: selecting Markdown text and copying it to the X clipboard, choosing from a pick list, and working
// the menu bar from the keyboard.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>

namespace {

// A child process that is always stopped and reaped when the test ends.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, arguments);
        return process_.waitForStarted(5000);
    }
    // The next line of standard output, waiting at most `timeout_ms`.
    std::optional<std::string> read_line(int timeout_ms) {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine()) {
            const int left = timeout_ms - static_cast<int>(clock.elapsed());
            if (left <= 0 || !process_.waitForReadyRead(left)) {
                if (!process_.canReadLine())
                    return std::nullopt;
            }
        }
        return process_.readLine().trimmed().toStdString();
    }
    // Reads lines until one starts with `prefix`; returns the rest of it.
    std::optional<std::string> wait_for(const std::string& prefix, int timeout_ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout_ms) {
            auto line = read_line(timeout_ms - static_cast<int>(clock.elapsed()));
            if (!line)
                return std::nullopt;
            if (line->starts_with(prefix))
                return line->substr(prefix.size());
        }
        return std::nullopt;
    }
    bool wait_finished(int timeout_ms) { return process_.waitForFinished(timeout_ms); }
    int exit_code() const { return process_.exitCode(); }

  private:
    QProcess process_;
};

// Runs a tool to completion with a time limit; its standard output when it succeeded.
std::optional<QByteArray> run_tool(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment, int timeout_ms = 10000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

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

    // Xvfb picks a free display itself and reports its number on the descriptor we name.
    Child server;
    const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    ASSERT_TRUE(server.start(
        xvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, base));
    const auto number = server.read_line(15000);
    ASSERT_TRUE(number && !number->empty()) << "Xvfb did not report a display";

    QProcessEnvironment x11 = base;
    x11.insert("DISPLAY", QString(":") + QString::fromStdString(*number));
    x11.insert("QT_QPA_PLATFORM", "xcb");
    x11.insert("XDG_RUNTIME_DIR", scratch.path());
    // The window's libraries (xcb, Mesa) keep caches LeakSanitizer would report at exit.
    x11.insert("ASAN_OPTIONS", "detect_leaks=0");

    Child app;
    ASSERT_TRUE(app.start(CORE_UI_WINDOW_DEMO, {}, x11));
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

    const auto found = run_tool(
        xdotool, {"search", "--sync", "--onlyvisible", "--name", "Corvana widgets window test"}, x11, 20000);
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
    std::optional<QByteArray> copied;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        copied = run_tool(xclip, {"-o", "-selection", "clipboard"}, x11, 5000);
        if (copied && *copied == "The quick brown")
            break;
        QThread::msleep(100);
    }
    ASSERT_TRUE(copied) << "nothing reached the clipboard";
    EXPECT_EQ(copied->toStdString(), "The quick brown");

    // The pick list opens under its field; the second row is NTSC.
    const double row = 14 * 1.3 + 10;
    ASSERT_TRUE(run_tool(xdotool,
                         {"mousemove", "--window", window, at(field.x + field.width / 2),
                          at(field.y + field.height / 2), "click", "1"},
                         x11));
    QThread::msleep(200);
    ASSERT_TRUE(run_tool(xdotool,
                         {"mousemove", "--window", window, at(field.x + 12),
                          at(field.y + field.height + 1 + 1.5 * row), "click", "1"},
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
