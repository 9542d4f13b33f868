/*
 * Tests two desktop services: finding the user's locale and showing a file in the file manager.
 * The locale rules are checked through a function that takes the variables as arguments, so the
 * environment need not change. For the file manager a small script named xdg-open is placed first
 * in PATH and writes down what it was given.
 */
#include <core/platform/services.hpp>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

#include <test_support/file_wait.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using core::platform::locale_identifier_from;

TEST(Locale, FirstSetVariableWithoutCodesetOrModifier) {
    EXPECT_EQ(locale_identifier_from("de_DE.UTF-8", "fr_FR", "en_GB"), "de_DE");
    // An empty or blank value counts as unset and the next one is tried. "C" and "POSIX" are
    // different: they are set, so the search ends there without a locale, even with en_GB behind
    // them.
    EXPECT_EQ(locale_identifier_from("", "fr_FR.UTF-8@euro", "en_GB"), "fr_FR");
    EXPECT_EQ(locale_identifier_from(nullptr, nullptr, " en_GB "), "en_GB");
    EXPECT_EQ(locale_identifier_from(nullptr, nullptr, "sr_RS@latin"), "sr_RS");
    EXPECT_EQ(locale_identifier_from(nullptr, nullptr, nullptr), std::nullopt);
    EXPECT_EQ(locale_identifier_from("C.UTF-8", nullptr, "en_GB"), std::nullopt);
    EXPECT_EQ(locale_identifier_from("POSIX", nullptr, nullptr), std::nullopt);
    EXPECT_EQ(locale_identifier_from(nullptr, "  ", nullptr), std::nullopt);
}

TEST(Locale, WorkedOutOncePerProcess) {
    auto first = core::platform::os_locale_identifier();
    // The new value is chosen to differ from the first answer, so reading the variable again could
    // not go unnoticed.
    core::testing::EnvGuard all("LC_ALL", first == std::optional<std::string>("xx_YY") ? "zz_ZZ" : "xx_YY");
    EXPECT_EQ(core::platform::os_locale_identifier(), first);
}

TEST(Reveal, HandsTheAbsolutePathToXdgOpen) {
    core::testing::TempDir dir;
    auto bin = dir.path() / "bin";
    std::filesystem::create_directory(bin);
    auto log = dir.path() / "opened";
    {
        // The inner block closes the script before it is run, because Linux refuses to execute a
        // file that is still open for writing. The script writes to a temporary name and then
        // renames, so the waiting test cannot see a half-written log.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << log.string() << ".tmp' && mv '" << log.string() << ".tmp' '"
               << log.string() << "'\n";
    }
    ::chmod((bin / "xdg-open").c_str(), 0755);
    // The system folders stay in PATH because the script needs mv.
    core::testing::EnvGuard path("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    bool started = core::platform::reveal_in_file_manager("-looks like an option");
    // The old folder is restored before the first assertion, since a failing ASSERT leaves the
    // test at once and later tests would run in a folder that is gone.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(started);
    ASSERT_TRUE(test_support::wait_for_file(log));
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    // The script prints one argument per line, so the full line shows that the blanks did not
    // split the path. As an absolute path it begins with a slash and cannot be taken for an
    // option.
    EXPECT_EQ(line, (dir.path() / "-looks like an option").string());

    // No xdg-open can be found in a folder that does not exist, and that must be reported as
    // false.
    core::testing::EnvGuard nothing("PATH", (dir.path() / "empty").c_str());
    EXPECT_FALSE(core::platform::reveal_in_file_manager("/tmp"));
}

} // namespace
