// The window tests' guard: a call that waits made in an update stops the test, naming the call and what it
// waited on. (A call under an excepted site passes: the menu walks' Explorer edits go through one.)

#include <gui/gui.hpp>
#include <gui/headless.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace studio::app::testing {
namespace {

void open_a_file() {
    const int descriptor = ::open("/etc/hostname", O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0)
        ::close(descriptor);
}

void join_a_thread() {
    std::thread([] {}).join();
}

void* nothing_at_all(void*) {
    return nullptr;
}

// A join that would wait up to a second, on the clock pthread_timedjoin_np uses or on the one it is given.
void join_a_thread_in_time(bool on_a_clock_of_its_own) {
    pthread_t thread{};
    if (::pthread_create(&thread, nullptr, nothing_at_all, nullptr) != 0)
        return;
    const clockid_t clock = on_a_clock_of_its_own ? CLOCK_MONOTONIC : CLOCK_REALTIME;
    timespec until{};
    ::clock_gettime(clock, &until);
    until.tv_sec += 1;
    if (on_a_clock_of_its_own)
        ::pthread_clockjoin_np(thread, nullptr, clock, &until);
    else
        ::pthread_timedjoin_np(thread, nullptr, &until);
}

// A join whose moment has passed only looks whether the thread has ended.
void join_a_thread_in_no_time() {
    pthread_t thread{};
    if (::pthread_create(&thread, nullptr, nothing_at_all, nullptr) != 0)
        return;
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec -= 1;
    while (::pthread_timedjoin_np(thread, nullptr, &until) != 0)
        std::this_thread::yield();
}

struct UpdateRan {
    bool done = false;
};

void in_an_update(void (*call)()) {
    gui::Application<UpdateRan, int> application;
    application.update = [call](UpdateRan& ran, int) {
        call();
        ran.done = true;
        return gui::Task<int>::none();
    };
    application.view = [](const UpdateRan&) { return gui::Element<int>(gui::space()); };
    gui::Headless<UpdateRan, int> ui(UpdateRan{}, std::move(application), QSize(200, 100));
    ui.run_task(gui::Task<int>::done(1));
    EXPECT_TRUE(ui.state().done);
}

struct WaitingCall {
    const char* name;
    void (*call)();
    const char* report;
};

void PrintTo(const WaitingCall& call, std::ostream* out) {
    *out << call.name;
}

class BlockingGuardDeathTest : public ::testing::TestWithParam<WaitingCall> {};

TEST_P(BlockingGuardDeathTest, ACallThatWaitsInAnUpdateStopsTheTest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(in_an_update(GetParam().call),
                 std::string("blocking call on the window's thread during update or view: ") + GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    EachWait, BlockingGuardDeathTest,
    ::testing::Values(WaitingCall{"AFileOpened", open_a_file, "open\\(/etc/hostname\\)"},
                      WaitingCall{"AThreadJoined", join_a_thread, "pthread_join\\(a thread's end\\)"},
                      WaitingCall{"AThreadJoinedWithinASecond", [] { join_a_thread_in_time(false); },
                                  "pthread_timedjoin_np\\(a thread's end\\)"},
                      WaitingCall{"AThreadJoinedWithinASecondOfItsClock", [] { join_a_thread_in_time(true); },
                                  "pthread_clockjoin_np\\(a thread's end\\)"}),
    [](const ::testing::TestParamInfo<WaitingCall>& info) { return std::string(info.param.name); });

TEST(BlockingGuard, AJoinThatOnlyLooksWhetherTheThreadEndedPasses) {
    in_an_update(join_a_thread_in_no_time);
}

} // namespace
} // namespace studio::app::testing
