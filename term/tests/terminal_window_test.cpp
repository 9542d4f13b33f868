// Types into a window with one terminal session on an X server of its own (Xvfb), as a user would, and
// waits for the shell's answer on the screen.

#include "window_testing/x11_session.hpp"

#include "shell_harness.hpp"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace term {
namespace {

using window_testing::Child;
using window_testing::run_tool;

TEST(TerminalWindow, TypedCommandShowsItsOutput) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (Debian package xvfb)";
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (Debian package xdotool)";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    window_testing::ClipReportCheck clips(scratch.path());
    const auto home = testing::make_temp_home("window");
    // A fixed prompt, so that the wait for row:$ below does not depend on the machine's bash
    // defaults.
    testing::write_text(home / ".bashrc", "PS1='$ '\n");

    // Declared before app, so app's Child is destroyed first and the display's Child outlives it.
    Child server;
    const auto display = window_testing::start_xvfb(server, xvfb, "1024x768x24");
    ASSERT_TRUE(display) << "Xvfb did not report a display";
    QProcessEnvironment x11 = window_testing::x11_environment(*display, scratch.path());
    x11.insert("SHELL", "/bin/bash");
    x11.insert("HOME", QString::fromStdString(home.string()));
    x11.insert("LC_ALL", "C.UTF-8");

    Child app;
    ASSERT_TRUE(app.start(TERM_WINDOW_DEMO, {}, x11));
    // The prompt shows that the shell is up; without this wait the keys could be typed before it
    // reads them.
    ASSERT_TRUE(app.wait_for_line("row:$", 20000)) << "no prompt on the screen";
    const auto found =
        run_tool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "Corvana terminal window test"}, x11, 20000);
    ASSERT_TRUE(found) << "the window never appeared";
    // xdotool prints one window id per line; the first match is used.
    const QString window = QString::fromUtf8(*found).split('\n').first().trimmed();
    // The type and key calls below name no window, so their keys go to whichever has the focus;
    // this click inside the window comes first.
    ASSERT_TRUE(run_tool(xdotool, {"mousemove", "--window", window, "20", "20", "click", "1"}, x11));
    ASSERT_TRUE(run_tool(xdotool, {"type", "--delay", "20", "echo hi"}, x11));
    ASSERT_TRUE(run_tool(xdotool, {"key", "Return"}, x11));
    // The echoed command line begins with the prompt, as row:$ echo hi, so row:hi can only be the
    // command's output.
    EXPECT_TRUE(app.wait_for_line("row:hi", 20000)) << "the command's output never showed";
}

} // namespace
} // namespace term
