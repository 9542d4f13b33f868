/*
 * Checks how a file is opened: in the built-in editor, in the system's default application, or not
 * at all because opening it would run it. The first tests call the rules directly on real files
 * and byte strings: never_open gives a reason to refuse, and the editor rule combines that reason
 * with the path and the file's first bytes. The fixtures then send messages through the
 * application and read the outcome from the host requests or the notices. Small shell scripts act
 * as the opener to produce failures, long output and slow endings, and the last test uses the real
 * xdg-open on a virtual display.
 */
#include "app_harness.hpp"

#include <file_manager/app/open_files.hpp>
#include <file_manager/emulators/head.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_manager::app {
namespace {

namespace fs = std::filesystem;
using disk::cbm::testing::TempFolder;
using disk::cbm::testing::write_bytes;
using testing::AppHarness;
using testing::notice_texts;

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// mode changes. Setting the mode explicitly makes it independent of the umask, which the
// execute-bit tests rely on.
void write_text(const fs::path& path, std::string_view text, fs::perms perms = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

TEST(NeverOpen, RefusesWhatWouldRunOnRealFiles) {
    TempFolder folder;
    const fs::path& at = folder.path();
    const std::string runs(would_run_reason);
    struct Case {
        std::string name;
        std::optional<std::string> reason;
    };
    // These files are written with mode 0644 and harmless text, so the name alone must give the
    // reason. The mixed spellings, such as x.JAR and x.AppImage, show that the letter case of the
    // extension does not matter.
    const std::vector<Case> by_name = {
        {"Tool.app", runs},
        {"x.JAR", runs},
        {"setup.pkg", runs},
        {"a.mpkg", runs},
        {"go.command", runs},
        {"launcher.desktop", runs},
        {"x.AppImage", runs},
        {"install.run", runs},
        {"util.tool", runs},
        {"core.cor", std::string(firmware_reason)},
        {"design.bit", std::string(firmware_reason)},
    };
    for (const auto& c : by_name) {
        write_text(at / c.name, "plain");
        EXPECT_EQ(context::never_open(at / c.name), c.reason) << c.name;
    }
    fs::create_directories(at / "Bundle.app");
    EXPECT_EQ(context::never_open(at / "Bundle.app"), runs) << "a folder named like an application too";

    // One execute bit is enough, whoever holds it: 0744 has just the owner's beyond the read and
    // write bits, and 0641 below has just the others'.
    write_text(at / "owner-runs", "x", fs::perms(0744));
    EXPECT_EQ(context::never_open(at / "owner-runs"), runs) << "rwxr--r--";
    write_text(at / "others-run", "x", fs::perms(0641));
    EXPECT_EQ(context::never_open(at / "others-run"), runs);
    write_text(at / "plain", "x", fs::perms(0644));
    EXPECT_EQ(context::never_open(at / "plain"), std::nullopt) << "rw-r--r--";
    fs::create_directories(at / "folder");
    fs::permissions(at / "folder", fs::perms(0755));
    EXPECT_EQ(context::never_open(at / "folder"), std::nullopt) << "a folder's execute bits mean search";
    // Following this link ends at nothing, so there are no permissions to judge. That gives a
    // refusal with its own reason instead of passing for a plain file.
    fs::create_symlink(at / "missing", at / "dangling");
    EXPECT_EQ(context::never_open(at / "dangling"), std::string(unreadable_permissions_reason));
    fs::create_symlink(at / "owner-runs", at / "link-to-program");
    EXPECT_EQ(context::never_open(at / "link-to-program"), runs) << "links are followed";
    ASSERT_EQ(::mkfifo((at / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(context::never_open(at / "pipe"), std::nullopt) << "a FIFO is not run (and is never read: below)";
}

TEST(EditorRule, TextHeads) {
    // Copies through iterators so that NUL bytes survive and bytes above 0x7f become unsigned
    // values, such as 0xc3 for the first half of an accented letter.
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> head;
        bool text;
    };
    // The NUL case passes its length of 3, since a plain literal would end at the NUL and leave
    // just "a". In the cut case 0xe2 announces three bytes and the head ends after two, which is
    // accepted because the rest may follow in the file. In the Latin-1 case 0xe9 also announces
    // three bytes, but an "s" follows, so it cannot be UTF-8.
    const std::vector<Case> cases = {
        {"tabs and CRLF", bytes("a\tb\r\nc\n"), true},
        {"empty", {}, true},
        {"NUL", bytes(std::string_view("a\0b", 3)), false},
        {"escape", bytes("a\x1b[0m"), false},
        {"UTF-8", bytes("caf\xc3\xa9"), true},
        {"a character cut by the end", bytes("caf\xe2\x82"), true},
        {"Latin-1 before a letter", bytes("caf\xe9s"), false},
        {"a lone continuation byte", bytes("\x80"), false},
        {"DEL passes", bytes("a\x7f"), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opening::editable_text_head(c.head), c.text) << c.what;
    }
}

TEST(EditorRule, RealFilesGoToTheEditorOnlyWhenNothingRefusesThem) {
    TempFolder folder;
    const fs::path& at = folder.path();
    // Joins the pieces under test: a head of at most head_cap bytes, the verdict of never_open,
    // and the editor rule that weighs both. A head that cannot be read fails the test and counts
    // as not opening.
    const auto decide = [](const fs::path& path) {
        auto head = emulators::read_head_len(path, context::head_cap);
        EXPECT_TRUE(head) << path;
        return head && opening::text_opens_in_editor(path, *head, context::never_open(path));
    };
    write_text(at / "notes.txt", "one\ttwo\r\nthree\n");
    EXPECT_TRUE(decide(at / "notes.txt"));
    write_text(at / "README", "");
    EXPECT_TRUE(decide(at / "README")) << "an empty file without an extension";
    // The content would pass as text, so the refusal comes from the extension, whatever its letter
    // case.
    write_text(at / "picture.PNG", "only text");
    EXPECT_FALSE(decide(at / "picture.PNG"));
    write_text(at / "run.sh", "echo hi\n", fs::perms(0755));
    EXPECT_FALSE(decide(at / "run.sh")) << "executable";
    // The length of 9 counts the NUL between the two words; without it the string would end after
    // "text" and the file would be accepted.
    write_text(at / "nul.txt", std::string("text\0more", 9));
    EXPECT_FALSE(decide(at / "nul.txt"));
    // The head is filled exactly with letters, so the NUL lands on the first byte beyond it.
    std::string late(context::head_cap, 'a');
    late += '\0';
    write_text(at / "late-nul.txt", late);
    EXPECT_TRUE(decide(at / "late-nul.txt")) << "bytes after the head are never looked at";
    // Four plain letters pass the text check, so this refusal does not come from the bytes being
    // unprintable.
    write_text(at / "tune.sid", "PSID");
    EXPECT_FALSE(decide(at / "tune.sid"));
}

TEST(HeadRead, AFifoOrADanglingLinkIsRefusedWithoutBlocking) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0644), 0);
    auto head = emulators::read_head_len(folder.path() / "pipe", 8192);
    EXPECT_FALSE(head) << "no writer ever comes; a blocking open would never return";
    fs::create_symlink(folder.path() / "missing", folder.path() / "dangling");
    EXPECT_FALSE(emulators::read_head_len(folder.path() / "dangling", 8192));
}

class OpeningTest : public ::testing::Test {
  protected:
    OpeningTest() {
        write_text(left() / "notes.txt", "hello\n");
        write_text(left() / "blob.bin", std::string("\x01\x02\0\x03", 4));
        write_text(left() / "tool.sh", "echo hi\n", fs::perms(0755));
        harness.run(std::move(harness.first_task));
    }
    fs::path left() const { return harness.left_folder(); }
    App& app() { return harness.app(); }
    // The modifiers travel in a message of their own, so they are sent before the opening that
    // depends on them. The default of 0 also clears any left by an earlier call.
    void open(std::string_view name, std::uint32_t modifiers = 0) {
        const Entry* entry = harness.entry_named(PaneId::Left, name);
        ASSERT_NE(entry, nullptr) << name;
        harness.send(msg::ModifiersChanged{modifiers});
        harness.send(msg::OpenEntry{PaneId::Left, entry->id});
    }
    // The message names a pane and no entry, so the entry is selected first. This route sends even
    // notes.txt to the opener, where a plain opening would choose the editor.
    void open_with_default_app(std::string_view name) {
        const Entry* entry = harness.entry_named(PaneId::Left, name);
        ASSERT_NE(entry, nullptr) << name;
        app().left.select_only(entry->id);
        harness.send(msg::Context{context_msg::OpenWithDefaultApp{PaneId::Left}});
    }
    // A stand-in opener: a script that prints to standard error and exits with `status`.
    fs::path stand_in(std::string_view name, std::string_view error, int status) {
        const fs::path path = scripts.path() / name;
        // The text is placed between single quotes in the script, so it must not contain one
        // itself. Printing it through '%s' keeps percent signs and backslashes as they are.
        write_text(path,
                   "#!/bin/sh\nprintf '%s' '" + std::string(error) + "' >&2\nexit " + std::to_string(status) + "\n",
                   fs::perms(0755));
        return path;
    }

    AppHarness harness;
    // Kept apart from the pane's folder, so the scripts do not appear among the listed entries.
    TempFolder scripts;
};

TEST_F(OpeningTest, TextGoesToTheEditorAndNothingExecutableReachesTheOpener) {
    open("notes.txt");
    ASSERT_EQ(harness.requests.size(), 1u);
    const auto* editor = std::get_if<host::OpenInEditor>(&harness.requests.front());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->path, left() / "notes.txt");

    // This opener would exit with 0 and so report success. The refusal in the notice therefore
    // shows that the application decided before the opener's answer could matter.
    app().run.opener = stand_in("never-started", "", 0);
    open_with_default_app("tool.sh");
    EXPECT_EQ(notice_texts(app()).back(),
              "Did not open tool.sh. Opening it would run it, and File Manager never executes a file.");
}

TEST_F(OpeningTest, TheOpenersAnswerBecomesTheNotice) {
    // The spaces before the message and the newline after it are trimmed, so the notice reads as
    // one sentence.
    app().run.opener = stand_in("opener-fails", "  no handler for this file\n", 4);
    open("blob.bin");
    EXPECT_EQ(notice_texts(app()).back(), "Could not open blob.bin: no handler for this file");

    // Its lines become one line of the notice, none drawn as a box.
    app().run.opener = stand_in("opener-lines", "xdg-open: no method available\r\n\n  www-browser: not found\n", 4);
    // The carriage return goes, the blank line is skipped, the indentation is trimmed, and the two
    // lines that remain are joined with "; ".
    open("blob.bin");
    EXPECT_EQ(notice_texts(app()).back(),
              "Could not open blob.bin: xdg-open: no method available; www-browser: not found");

    // With nothing on standard error the notice falls back to the opener's file name and its exit
    // status, here 3.
    app().run.opener = stand_in("opener-silent", "", 3);
    open_with_default_app("notes.txt");
    EXPECT_EQ(notice_texts(app()).back(), "Could not open notes.txt: opener-silent answered exit status 3");

    app().run.opener = scripts.path() / "missing-opener";
    open_with_default_app("notes.txt");
    EXPECT_EQ(notice_texts(app()).back(),
              "Could not open notes.txt: missing-opener could not start: No such file or directory");

    // A flood of error output is cut, and the opener does not stall on a full pipe.
    const fs::path flood = scripts.path() / "opener-floods";
    // A million bytes are far more than a pipe holds, so the script can finish only if its output
    // keeps being read after the limit is reached. The doubled backslash leaves \0 for tr, which
    // turns the zero bytes into letters.
    write_text(flood, "#!/bin/sh\nhead -c 1000000 /dev/zero | tr '\\0' x >&2\nexit 1\n", fs::perms(0755));
    app().run.opener = flood;
    open_with_default_app("notes.txt");
    // The limit covers everything after the fixed beginning of the notice, so the total is that
    // beginning plus opener_error_limit.
    EXPECT_EQ(notice_texts(app()).back().size(), std::string("Could not open notes.txt: ").size() + opener_error_limit);
}

// The opener runs until let go through a pipe, so it is surely still running at the bound; once let go it
// finishes, which shows it was left running rather than stopped.
TEST_F(OpeningTest, AnOpenerThatKeepsRunningIsLeftRunningAfterTheBound) {
    // The two pipes and the marker file make the order certain without sleeping: a byte in "go"
    // releases the opener, the marker shows that it went on, and a byte in "done" shows that it
    // reached its last step.
    const fs::path marker = scripts.path() / "finished";
    const fs::path go = scripts.path() / "go";
    const fs::path done = scripts.path() / "done";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(done.c_str(), 0600), 0);
    // Each opened for both ends, so that no opening, here or in the opener, waits for the other end.
    const int let_go = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
    const int finished = ::open(done.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(let_go, 0);
    ASSERT_GE(finished, 0);
    const fs::path slow = scripts.path() / "slow-opener";
    // The script creates the marker before it writes to "done", so once that byte can be read the
    // marker must exist.
    write_text(slow,
               "#!/bin/sh\nhead -c 1 '" + go.native() + "' >/dev/null\ntouch '" + marker.native() + "'\nprintf d > '" +
                   done.native() + "'\n",
               fs::perms(0755));
    core::process::Command command{.program = slow.native(), .args = {"x"}};
    auto child = core::process::Child::start(command, {.err = core::process::Stdio::Pipe});
    ASSERT_TRUE(child);
    // The answer is awaited on another thread, so the test can time it. The lambda is mutable
    // because the child is moved in and then moved out again into the call.
    auto answer = std::async(std::launch::async, [child = std::move(*child)]() mutable {
        return context::opener_answer(std::move(child), "slow-opener", std::chrono::milliseconds(50));
    });
    // A safety net only: an answer that waited for the opener to end would wait for ever.
    const bool answered = answer.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    EXPECT_FALSE(fs::exists(marker));
    // An expectation and not an assertion: returning here would destroy the future, whose
    // destructor waits for the thread, while the opener still waited for the byte sent below.
    EXPECT_TRUE(answered) << "the answer waited for the opener to end";
    ASSERT_EQ(::write(let_go, "g", 1), 1);
    // No error text comes back for an opener that is merely still running, so reaching the bound
    // is not reported as a failure.
    EXPECT_EQ(answer.get(), std::nullopt);
    pollfd ended{finished, POLLIN, 0};
    // A result of 1 means the byte arrived; an opener killed at the bound would never write it,
    // and the wait would end with 0 after a minute.
    EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "the opener was stopped at the bound";
    EXPECT_TRUE(fs::exists(marker));
    ::close(let_go);
    ::close(finished);
}

// The real xdg-open, with a display from Xvfb and a handler registered only in private XDG folders.
class XdgOpenTest : public OpeningTest {
  protected:
    // Starts the display server, then registers a handler that writes down its argument, and last
    // points the environment at both. If an assertion stops this halfway, GoogleTest still calls
    // TearDown, so the variables changed so far are put back.
    void SetUp() override {
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output once it is ready, so no number is fixed here and no delay is guessed.
        core::process::Command xvfb{.program = "/usr/bin/Xvfb",
                                    .args = {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x200x24"}};
        auto started = core::process::Child::start(xvfb, {.out = core::process::Stdio::Pipe});
        ASSERT_TRUE(started) << started.error().message;
        // Held by the fixture because the display has to outlast this method and serve the test
        // body.
        server.emplace(std::move(*started));
        std::string number;
        pollfd watched{server->stdout_pipe().get(), POLLIN, 0};
        // A pipe may deliver the number in pieces, so reading goes on until the newline. Each wait
        // is limited to ten seconds, and a read of 0 bytes means the server has ended.
        while (number.find('\n') == std::string::npos) {
            ASSERT_GT(::poll(&watched, 1, 10'000), 0) << "Xvfb gave no display";
            char buffer[32];
            const ssize_t got = ::read(watched.fd, buffer, sizeof buffer);
            ASSERT_GT(got, 0);
            number.append(buffer, static_cast<std::size_t>(got));
        }
        number.resize(number.find('\n'));
        const fs::path data = xdg.path() / "data";
        const fs::path config = xdg.path() / "config";
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        // Writes its first argument without a newline, so the test can compare the file with the
        // path exactly.
        write_text(recorder, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.native() + "'\n", fs::perms(0755));
        // The %f field is replaced with the path of one file, and the MimeType line lets this
        // entry handle plain text. The list written next makes it the default for that type.
        write_text(data / "applications" / "tamlore-recorder.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.native() +
                       " %f\nMimeType=text/plain;\n");
        write_text(config / "mimeapps.list", "[Default Applications]\ntext/plain=tamlore-recorder.desktop\n");
        set("DISPLAY", ":" + number);
        set("XDG_DATA_HOME", data.native());
        set("XDG_CONFIG_HOME", config.native());
        set("LC_ALL", "C");
        // These variables would steer xdg-open to a desktop's own opener, a browser or another
        // display, so they are removed to leave the private folders in charge.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"}) {
            set(name, std::nullopt);
        }
    }
    void TearDown() override {
        // Restores in the order of saving, which works while a name is set just once in a test; a
        // second save would record the changed value and restore that last.
        for (auto& [name, value] : saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // The old value is copied into a string before the change, because the pointer from getenv may
    // not survive setenv. A variable that was unset is saved as empty and removed again later.
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    TempFolder xdg;
    // The two paths are built from xdg, so it must be declared above them.
    fs::path recorder = xdg.path() / "record-argument";
    fs::path record = xdg.path() / "argument";
    std::optional<core::process::Child> server;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(XdgOpenTest, HandsThePathToTheRegisteredHandlerAndWaitsForIt) {
    EXPECT_EQ(app().run.opener, fs::path("/usr/bin/xdg-open"));
    open_with_default_app("notes.txt");
    EXPECT_EQ(notice_texts(app()).back(), "Opened notes.txt in its default app.");
    std::ifstream recorded(record);
    // Reads the raw characters, so that any stray space or newline in the argument would show in
    // the comparison. The extra parentheses keep this from being parsed as a function declaration.
    std::string argument((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    EXPECT_EQ(argument, (left() / "notes.txt").native()) << "the handler ran before the opener answered";
}

} // namespace
} // namespace file_manager::app
