// Drives a real window on an X server of its own (Xvfb) with xdotool, as a user would.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <string>

namespace {

// A child process that is always stopped and reaped when the test ends.
class Child {
 public:
  Child() = default;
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
        if (!process_.canReadLine()) return std::nullopt;
      }
    }
    return process_.readLine().trimmed().toStdString();
  }
  // Reads lines until one equals `wanted`.
  bool wait_for_line(const std::string& wanted, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
      auto line = read_line(timeout_ms - static_cast<int>(clock.elapsed()));
      if (!line) return false;
      if (*line == wanted) return true;
    }
    return false;
  }
  bool wait_finished(int timeout_ms) { return process_.waitForFinished(timeout_ms); }
  int exit_code() const { return process_.exitCode(); }

 private:
  QProcess process_;
};

// Runs a tool to completion with a time limit; returns its standard output.
std::optional<QByteArray> run_tool(const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment, int timeout_ms = 10000) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) return std::nullopt;
  if (!process.waitForFinished(timeout_ms)) {
    process.kill();
    process.waitForFinished(2000);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

QString need(const char* tool) {
  const QString path = QStandardPaths::findExecutable(tool);
  return path;
}

TEST(RealWindow, XdotoolClicksAndTypesIntoTheWindowOnXvfb) {
  const QString xvfb = need("Xvfb");
  const QString xdotool = need("xdotool");
  const QString import = need("import");
  ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (Debian package xvfb)";
  ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (Debian package xdotool)";
  ASSERT_FALSE(import.isEmpty()) << "import is missing (Debian package imagemagick)";
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());

  // Xvfb picks a free display itself and reports its number on the descriptor we name.
  Child server;
  QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
  ASSERT_TRUE(server.start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, base));
  const auto number = server.read_line(15000);
  ASSERT_TRUE(number && !number->empty()) << "Xvfb did not report a display";
  const QString display = QString(":") + QString::fromStdString(*number);

  QProcessEnvironment x11 = base;
  x11.insert("DISPLAY", display);
  x11.remove("QT_QPA_PLATFORM");
  x11.insert("QT_QPA_PLATFORM", "xcb");
  x11.insert("XDG_RUNTIME_DIR", scratch.path());
  // The window's libraries (xcb, Mesa) keep caches LeakSanitizer would report at exit.
  x11.insert("ASAN_OPTIONS", "detect_leaks=0");

  Child app;
  ASSERT_TRUE(app.start(GUI_WINDOW_DEMO, {}, x11));
  const auto found = run_tool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "Corvana window test"}, x11, 20000);
  ASSERT_TRUE(found) << "the window never appeared";
  const QString window = QString::fromUtf8(*found).split('\n').first().trimmed();

  // Without a window manager the window sits at the screen's top-left corner.
  ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "100", "40", "click", "1"}, x11));
  ASSERT_TRUE(app.wait_for_line("pressed", 10000));

  ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "60", "97", "click", "1"}, x11));
  ASSERT_TRUE(run_tool(xdotool, {"type", "--delay", "30", "hi there"}, x11));
  ASSERT_TRUE(app.wait_for_line("input:hi there", 10000));
  ASSERT_TRUE(run_tool(xdotool, {"key", "Return"}, x11));
  ASSERT_TRUE(app.wait_for_line("submit:hi there", 10000));

  // The screenshot shows the pressed state's background and the typed text in the field.
  const QString shot = scratch.filePath("shot.png");
  QImage image;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 5000) {
    ASSERT_TRUE(run_tool(import, {"-display", display, "-window", "root", shot}, x11));
    image = QImage(shot);
    if (!image.isNull() && image.pixelColor(380, 180) == QColor(20, 160, 60)) break;
    QThread::msleep(100);
  }
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(380, 180), QColor(20, 160, 60));
  EXPECT_EQ(image.pixelColor(500, 300), QColor(0, 0, 0)) << "outside the window is the bare screen";
  int dark = 0;
  for (int x = 30; x < 300; ++x)
    for (int y = 85; y < 110; ++y)
      if (image.pixelColor(x, y).lightness() < 100) ++dark;
  EXPECT_GT(dark, 50) << "no typed text in the field";

  ASSERT_TRUE(run_tool(xdotool, {"key", "ctrl+q"}, x11));
  ASSERT_TRUE(app.wait_for_line("quit", 10000));
  EXPECT_TRUE(app.wait_finished(10000));
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
