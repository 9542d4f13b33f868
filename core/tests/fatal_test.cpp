/*
 * Checks that core::fatal dies with its message on stderr behind "fatal: ".
 */
#include <core/fatal.hpp>

#include <gtest/gtest.h>

TEST(FatalDeathTest, PrintsTheBrokenRuleAndAborts) {
    EXPECT_DEATH(core::fatal("tab ids only grow"), "fatal: tab ids only grow");
}
