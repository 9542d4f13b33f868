// The window tests' guard: a call that waits made in an update stops the test, naming the call and its file.
// (A call under an excepted site passes: the menu walks' Explorer edits go through one.)

#include <gui/gui.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace studio::app::testing {
namespace {

struct Opened {
    int descriptor = -1;
};

void open_in_an_update() {
    gui::Application<Opened, int> application;
    application.update = [](Opened& opened, int) {
        opened.descriptor = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
        return gui::Task<int>::none();
    };
    application.view = [](const Opened&) { return gui::Element<int>(gui::space()); };
    gui::Headless<Opened, int> ui(Opened{}, std::move(application), QSize(200, 100));
    ui.run_task(gui::Task<int>::done(1));
    if (ui.state().descriptor >= 0)
        ::close(ui.state().descriptor);
}

TEST(BlockingGuardDeathTest, AFileOpenedInAnUpdateStopsTheTest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(open_in_an_update(), "blocking call on the window's thread during update or view: "
                                      "open\\(/etc/hostname\\)");
}

} // namespace
} // namespace studio::app::testing
