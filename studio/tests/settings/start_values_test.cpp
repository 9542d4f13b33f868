/*
 * Checks how a StudioConfig, whose fields may be absent or out of range, becomes usable start
 * values. A table feeds width and height pairs to window_size. The layout test keeps one config,
 * changes fields step by step and calls start_values again after each step, so fields set earlier
 * still apply later.
 */
#include <studio/app/settings/file/start_values.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace studio::settings {
namespace {

struct SizeCase {
    std::optional<float> width;
    std::optional<float> height;
    WindowSize expected;
};

// One bad side discards both: 900 × 32768 gives 1024 × 768, not 900 × 768. The cases pin the
// accepted ends at 1 and 32767.
TEST(StartValues, WindowSizeIsTheSavedOneOnlyWhenBothSidesAreSane) {
    const float inf = std::numeric_limits<float>::infinity();
    const SizeCase cases[] = {
        {std::nullopt, std::nullopt, {1024, 768}},
        {1300, std::nullopt, {1024, 768}},
        {5000, 4000, {5000, 4000}},
        {32767, 1, {32767, 1}},
        {0, 700, {1024, 768}},
        {-5, 700, {1024, 768}},
        {900, 32768, {1024, 768}},
        {inf, 700, {1024, 768}},
        {std::numeric_limits<float>::quiet_NaN(), 700, {1024, 768}},
    };
    for (const SizeCase& c : cases) {
        StudioConfig config;
        config.window_width = c.width;
        config.window_height = c.height;
        EXPECT_EQ(window_size(config), c.expected) << c.width.value_or(-1) << " × " << c.height.value_or(-1);
    }
}

TEST(StartValues, LayoutValuesGetDefaultsAndBounds) {
    StudioConfig config;
    StartValues start = start_values(config);
    EXPECT_EQ(start.sidebar_width, 240);
    EXPECT_EQ(start.output_body_height, 180);
    EXPECT_EQ(start.tool_rows, 12u);
    EXPECT_EQ(start.theme, "neon-retro");
    EXPECT_TRUE(start.panels.sidebar_visible);
    EXPECT_TRUE(start.panels.terminal_manager_visible);
    EXPECT_FALSE(start.panels.terminal_visible);
    EXPECT_TRUE(start.check_for_updates);

    // Values that are too small rise to the minimum, not to the default: a width of 100 becomes
    // 220, while an absent one gives 240.
    config.sidebar_width = 100;
    config.output_body_height = 10;
    config.tool_rows = 1;
    start = start_values(config);
    EXPECT_EQ(start.sidebar_width, 220);
    EXPECT_EQ(start.output_body_height, 40);
    EXPECT_EQ(start.tool_rows, 2u);

    // Finite values that are too large are clamped, 900 to 600, but infinity counts as no value
    // and gives the default 180.
    config.sidebar_width = 900;
    config.tool_rows = 4'000'000'000u;
    config.tool_rows_before_maximize = 4'000'000'000u;
    config.output_body_height = std::numeric_limits<float>::infinity();
    start = start_values(config);
    EXPECT_EQ(start.sidebar_width, 600);
    EXPECT_EQ(start.tool_rows, max_saved_tool_rows);
    EXPECT_EQ(start.tool_rows_before_maximize, max_saved_tool_rows);
    EXPECT_EQ(start.output_body_height, 180);
}

} // namespace
} // namespace studio::settings
