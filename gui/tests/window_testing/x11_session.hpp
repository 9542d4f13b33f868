#pragma once

// Helpers for tests that drive a real window on an X server of their own (Xvfb) with tools such as
// xdotool, as a user would. Shared by the toolkit's and core's window tests.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace window_testing {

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
    // Reads lines until one equals `wanted`.
    bool wait_for_line(const std::string& wanted, int timeout_ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout_ms) {
            auto line = read_line(timeout_ms - static_cast<int>(clock.elapsed()));
            if (!line)
                return false;
            if (*line == wanted)
                return true;
        }
        return false;
    }
    bool wait_finished(int timeout_ms) { return process_.waitForFinished(timeout_ms); }
    // Everything the child wrote on standard error so far.
    std::string standard_error() { return collect_errors(); }
    // Waits until what the child wrote on standard error so far satisfies `done`, at most `timeout_ms`.
    bool wait_for_errors(const std::function<bool(const std::string&)>& done, int timeout_ms) {
        QElapsedTimer clock;
        clock.start();
        process_.setReadChannel(QProcess::StandardError);
        bool met = done(collect_errors());
        while (!met) {
            const int left = timeout_ms - static_cast<int>(clock.elapsed());
            if (left <= 0 || !process_.waitForReadyRead(left))
                break;
            met = done(collect_errors());
        }
        process_.setReadChannel(QProcess::StandardOutput);
        return met || done(collect_errors());
    }
    int exit_code() const { return process_.exitCode(); }

  private:
    const std::string& collect_errors() {
        errors_ += process_.readAllStandardError().toStdString();
        return errors_;
    }

    QProcess process_;
    std::string errors_;
};

// Runs a tool to completion with a time limit; its standard output when it succeeded.
inline std::optional<QByteArray> run_tool(const QString& program, const QStringList& arguments,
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

// Starts Xvfb with one screen of the given geometry ("640x480x24"); it picks a free display itself and
// reports it on the descriptor we name. The display (":N"), or nothing when the server did not start.
inline std::optional<QString> start_xvfb(Child& server, const QString& xvfb, const QString& screen) {
    if (!server.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                      QProcessEnvironment::systemEnvironment()))
        return std::nullopt;
    const auto number = server.read_line(15000);
    if (!number || number->empty())
        return std::nullopt;
    return QString(":") + QString::fromStdString(*number);
}

// Where the windows of a test write the texts they cut.
inline QString clip_report_path(const QString& runtime_dir) {
    return runtime_dir + "/clip-report.txt";
}

// The environment for a window on `display`, with its runtime files in `runtime_dir`.
inline QProcessEnvironment x11_environment(const QString& display, const QString& runtime_dir) {
    QProcessEnvironment x11 = QProcessEnvironment::systemEnvironment();
    x11.insert("DISPLAY", display);
    x11.insert("QT_QPA_PLATFORM", "xcb");
    x11.insert("XDG_RUNTIME_DIR", runtime_dir);
    // The window's libraries (xcb, Mesa) keep caches LeakSanitizer would report at exit.
    x11.insert("ASAN_OPTIONS", "detect_leaks=0");
    // Every text the window cuts is written down, and fails the test (ClipReportCheck).
    x11.insert("TAMLORE_CLIP_REPORT", clip_report_path(runtime_dir));
    return x11;
}

// Fails the test for each text a window with `x11_environment(…, runtime_dir)` reported cut, once the windows
// are gone: made before the programs it watches, so that it is checked after they end.
class ClipReportCheck {
  public:
    explicit ClipReportCheck(QString runtime_dir) : runtime_dir_(std::move(runtime_dir)) {}
    ~ClipReportCheck() {
        std::ifstream report(clip_report_path(runtime_dir_).toStdString());
        for (std::string line; std::getline(report, line);)
            ADD_FAILURE() << "the window under Xvfb reported " << line;
    }
    ClipReportCheck(const ClipReportCheck&) = delete;
    ClipReportCheck& operator=(const ClipReportCheck&) = delete;

  private:
    QString runtime_dir_;
};

} // namespace window_testing
