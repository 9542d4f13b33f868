/*
 * Checks how release versions parse and order, by comparing a sorted list with its own positions
 * and by feeding in malformed text.
 */
#include <studio/releases/version.hpp>

#include <gtest/gtest.h>

namespace studio::update {
namespace {

TEST(ReleaseVersion, PrecedenceFollowsSemanticVersioning) {
    const std::vector<std::string_view> ascending = {
        "0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",      "1.0.1",        "1.10.0",        "18446744073709551615.0.0"};
    // Each pair is compared both ways round and with itself. "1.0.0-beta.2" at 5 must come before
    // "1.0.0-beta.11" at 6, so numeric parts compare as numbers, not as text.
    for (std::size_t i = 0; i < ascending.size(); ++i)
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            auto a = Version::parse(ascending[i]), b = Version::parse(ascending[j]);
            ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[j];
            EXPECT_EQ(*a <=> *b, i <=> j) << ascending[i] << " vs " << ascending[j];
        }
    EXPECT_EQ(*Version::parse("1.5.0+build.7"), *Version::parse("1.5.0"));
    // 18446744073709551615 above is the largest unsigned 64-bit value and parses; one more is
    // refused here rather than wrapped.
    for (std::string_view bad : {"1.5", "1.5.0.1", "01.5.0", "1.5.0-", "1.5.0-beta..1", "1.5.0-beta.07", "1.5.0+",
                                 "1.5.0+a..b", "18446744073709551616.0.0", "1.5.0-be_ta", ""})
        EXPECT_FALSE(Version::parse(bad)) << bad;
}

} // namespace
} // namespace studio::update
