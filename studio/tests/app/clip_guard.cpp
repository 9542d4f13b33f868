// Every test of this binary that draws a view fails on a text the toolkit cuts (gui/clip_report.hpp): a cut
// label is a fault whichever test draws it, not only the tests that look for one.

#include <gui/clip_report.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ClipGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        watch_ = std::make_unique<gui::ClipWatch>();
        gui::set_clip_sink([](const gui::ClipReport& report) { ADD_FAILURE() << gui::describe(report); });
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        gui::set_clip_sink({});
        watch_.reset();
    }
    std::unique_ptr<gui::ClipWatch> watch_;
};

const bool clip_guard_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClipGuard);
    return true;
}();

} // namespace
