// The studio's window on a 1600 × 1000 screen under Xvfb, at the interface scales a user sets with
// QT_SCALE_FACTOR and with a remembered size larger than the screen: it opens inside the screen, so its
// edges (the status bar, the bottom panel) can be seen and reached.

#include "app/app_fixture.hpp"
#include "app/window_run.hpp"

#include <studio/app/settings/file/settings_file.hpp>

#include <gui/screen_fit.hpp>

#include <gtest/gtest.h>

#include <regex>

namespace studio::app::testing {
namespace {

// The bounding rule is checked first on plain sizes, then on a real window at several scales.
// Width and height are cut independently, so the proportions may change: 1024 × 768 in 1066 × 666
// becomes 1024 × 666. A size that already fits is kept, and a default-constructed QSize as the
// available area leaves the wanted size alone.
TEST(WindowFit, ASizeIsBoundedByTheAvailableArea) {
    struct Case {
        QSize wanted, available, fitted;
    };
    for (const Case& c : {Case{{1024, 768}, {1066, 666}, {1024, 666}}, Case{{1024, 768}, {800, 500}, {800, 500}},
                          Case{{3000, 2000}, {1600, 1000}, {1600, 1000}}, Case{{640, 480}, {1600, 1000}, {640, 480}},
                          Case{{1024, 768}, {}, {1024, 768}}})
        EXPECT_EQ(gui::fit_to_screen(c.wanted, c.available), c.fitted)
            << c.wanted.width() << "x" << c.wanted.height() << " in " << c.available.width() << "x"
            << c.available.height();
}

struct FitCase {
    const char* scale;
    // Without a value the test writes no settings, so the studio opens at the size it picks for a
    // fresh home.
    std::optional<QSize> remembered; // logical pixels, as the studio stores its size
};

// GoogleTest prints the parameter through this operator, so a failure names its scale.
std::ostream& operator<<(std::ostream& out, const FitCase& c) {
    return out << "scale " << c.scale << (c.remembered ? " with a remembered size" : "");
}

class WindowFitsTheScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(WindowFitsTheScreen, OpensInsideTheScreen) {
    TempFolder home;
    // The size has to be on disk before the studio starts over this home.
    if (const auto remembered = GetParam().remembered) {
        const auto saved = settings::update_at(home / ".config" / "tamlore-corvana" / "config.json",
                                               [&](settings::StudioConfig& config) {
                                                   config.window_width = static_cast<float>(remembered->width());
                                                   config.window_height = static_cast<float>(remembered->height());
                                               });
        ASSERT_TRUE(saved) << saved.error();
    }
    XDisplay x(home.path(), {"QT_SCALE_FACTOR=" + std::string(GetParam().scale)}, "1600x1000x24");
    ASSERT_TRUE(x.started());
    auto started = start_studio(x, home.path());
    ASSERT_TRUE(started.program.started()) << started.program.start_error();
    ASSERT_FALSE(started.window.empty()) << read_file(home / "studio.log");

    // xdotool answers in the X screen's own pixels, so the limits below stay 1600 and 1000 at
    // every scale.
    const std::string geometry = x.xdotool({"getwindowgeometry", started.window}).out;
    std::smatch at, size;
    // The optional minus lets a window placed off the left or top edge parse and fail on its
    // position below.
    ASSERT_TRUE(std::regex_search(geometry, at, std::regex("Position: (-?[0-9]+),(-?[0-9]+)"))) << geometry;
    ASSERT_TRUE(std::regex_search(geometry, size, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) << geometry;
    const int left = std::stoi(at[1]), top = std::stoi(at[2]);
    const int width = std::stoi(size[1]), height = std::stoi(size[2]);
    EXPECT_GE(left, 0) << geometry;
    EXPECT_GE(top, 0) << geometry;
    EXPECT_LE(left + width, 1600) << geometry;
    EXPECT_LE(top + height, 1000) << geometry;
    // A window shrunk to almost nothing would pass the edge checks, hence the lower bounds.
    EXPECT_GT(width, 400) << geometry;
    EXPECT_GT(height, 300) << geometry;
}

// 3000 × 2000 is too large even unscaled; 1024 × 768 fits at scale 1 but needs 2048 × 1536 screen
// pixels at scale 2.
INSTANTIATE_TEST_SUITE_P(Scales, WindowFitsTheScreen,
                         ::testing::Values(FitCase{"1", QSize(3000, 2000)}, FitCase{"1.5", std::nullopt},
                                           FitCase{"2", std::nullopt}, FitCase{"2", QSize(1024, 768)}));

} // namespace
} // namespace studio::app::testing
