// The real program under Xvfb reopening a project whose session shows a file: the first frame it paints shows the
// file, not the page the editor shows until the file's text is in.

#include "app/xvfb_studio.hpp"

#include <core/unique_fd.hpp>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <csignal>

namespace studio::app::testing {
namespace {

// Tells when a file was read to its end and closed again: the read helper's answer is on its way.
class ReadAndClosed {
  public:
    explicit ReadAndClosed(const std::filesystem::path& file) : notices_(::inotify_init1(IN_CLOEXEC)) {
        if (notices_)
            watching_ = ::inotify_add_watch(notices_.get(), file.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE) >= 0;
    }
    bool watching() const { return watching_; }
    // Waits (a minute at most) for a close that follows a read.
    bool wait() {
        bool read = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{notices_.get(), POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t size = ::read(notices_.get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                read = read || (event->mask & IN_ACCESS) != 0;
                if (read && (event->mask & IN_CLOSE_NOWRITE) != 0)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

  private:
    core::UniqueFd notices_;
    bool watching_ = false;
};

// The display goes on answering when the test ends, whatever stopped it.
struct AnsweringAgain {
    const XDisplay& x;
    ~AnsweringAgain() { x.answer_again(); }
};

// While the display does not answer, the window waits for it and the studio's state is made beside: the read
// helper reads the reopened file and answers before the window asks for the state. The studio is stopped as soon as
// it tells of its first frame, so the window then holds that frame; let go, it settles on the file.
TEST(StudioFirstFrame, ShowsTheReopenedFileWhoseTextCameBackWhileTheWindowWasMade) {
    TempFolder home;
    auto made = project::Project::create_in(home / "demo", "demo", template_named("c64-acme"), false);
    ASSERT_TRUE(made) << made.error();
    const std::filesystem::path file = made->root / "main.asm";
    XDisplay x(home.path(), {"TAMLORE_REPORT_FRAMES=1"});
    ASSERT_TRUE(x.started());
    ReadAndClosed answered(file);
    ASSERT_TRUE(answered.watching());
    const std::filesystem::path log = home / "studio.log";

    AnsweringAgain again{x};
    x.stop_answering();
    auto studio = spawn({TAMLORE_CORVANA_EXE, made->root.string()}, studio_env(x.env()), log.string());
    ASSERT_TRUE(studio.started());
    ASSERT_TRUE(answered.wait()) << read_file(log);
    x.answer_again();

    ASSERT_TRUE(eventually_true([&] { return read_file(log).find("frame ") != std::string::npos; })) << read_file(log);
    // Held still while the window is read: no later frame can come meanwhile.
    ASSERT_EQ(::kill(studio.pid(), SIGSTOP), 0);
    const std::string window = x.find_window("Tamlore Corvana");
    const QImage first = window.empty() ? QImage() : screenshot(x, window, home / "first.ppm");
    ASSERT_EQ(::kill(studio.pid(), SIGCONT), 0);
    ASSERT_FALSE(window.empty()) << read_file(log);
    const QImage settled = settled_screenshot(x, window, home / "settled.ppm");
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(settled.isNull());
    if (const char* keep = std::getenv("TAMLORE_KEEP_SCREENSHOTS")) {
        first.save(QString::fromStdString((std::filesystem::path(keep) / "first-frame.png").string()));
        settled.save(QString::fromStdString((std::filesystem::path(keep) / "first-frame-settled.png").string()));
    }
    // Right of the sidebar (whose folder listing may come later): the editor's tab strip, its text and its status
    // line. The start page differs there in most of its pixels; the caret's blink in a few.
    const QRect editor_side(first.width() / 3, 0, first.width() - first.width() / 3, first.height());
    EXPECT_LT(changed_pixels(first.copy(editor_side), settled.copy(editor_side)), 2'000)
        << "the first frame showed something else before the file (TAMLORE_KEEP_SCREENSHOTS keeps it)";
    EXPECT_EQ(x.xdotool({"key", "ctrl+shift+q"}).status, 0);
    EXPECT_EQ(wait_exit(studio, std::chrono::seconds(30)), 0) << read_file(log);
}

} // namespace
} // namespace studio::app::testing
