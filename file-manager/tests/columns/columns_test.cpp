/*
 * Checks how the file list turns its column settings into visible columns and widths, and how it
 * turns sizes, permissions, times and long names into cell text. Short tables pin the chosen
 * cases. Larger sets of sizes, modes and times are also handed to python3, stat and date, and
 * their printed lines are compared with the formatters' results, so those tools must be on the
 * machine. Times depend on the process-wide TZ variable, which a fixture puts back after its test.
 */
#include <file_manager/columns/cell_text.hpp>
#include <file_manager/columns/file_settings.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace file_manager {
namespace {

namespace fs = std::filesystem;
namespace testing = disk::cbm::testing;

// A newline at the end of the text adds no empty last element, because getline finds nothing after
// it. The result therefore has one element per printed line, which the size checks below count on.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST(FileSettings, VisibleColumnsAndDefaults) {
    FileSettings settings;
    EXPECT_TRUE(settings.is_default());
    EXPECT_EQ(settings.visible_columns(), (std::vector{FileColumn::Name, FileColumn::Size, FileColumn::Modified}));
    settings.show_type = true;
    // The default check goes by current values and not by whether something was touched: switching
    // the type column on and off again gives a default record.
    EXPECT_FALSE(settings.is_default());
    settings.show_type = false;
    EXPECT_TRUE(settings.is_default());
    // The name column has no switch, so it is what remains when the others are off.
    settings.show_size = settings.show_modified = false;
    EXPECT_EQ(settings.visible_columns(), std::vector{FileColumn::Name});
    settings.show_size = settings.show_modified = settings.show_permissions = settings.show_type = true;
    EXPECT_EQ(settings.visible_columns(), (std::vector{FileColumn::Name, FileColumn::Size, FileColumn::Modified,
                                                       FileColumn::Permissions, FileColumn::Type}));
    FileSettings wider;
    // Floats near 300 are about 0.00003 apart, so 300.0001f is a different value from 300. A
    // comparison with a tolerance would miss it and call the record default.
    wider.widths.name = 300.0001f;
    EXPECT_FALSE(wider.is_default());
}

// Values that are not finite also end at 56. Positive infinity is the telling case, since simply
// taking the larger of the value and 56 would keep it.
TEST(FileSettings, WidthsNeverGoBelowTheMinimum) {
    const struct {
        float given;
        float stored;
    } cases[] = {{10.0f, 56.0f},
                 {56.5f, 56.5f},
                 {-3.0f, 56.0f},
                 {std::numeric_limits<float>::infinity(), 56.0f},
                 {-std::numeric_limits<float>::infinity(), 56.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 56.0f},
                 {900.0f, 900.0f}};
    for (const auto& c : cases) {
        ColumnWidths widths;
        widths.set(FileColumn::Permissions, c.given);
        EXPECT_EQ(widths.permissions, c.stored) << c.given;
        // Setting one column must leave the others at their own widths; 300 is the default for the
        // name.
        EXPECT_EQ(widths.name, 300.0f);
        EXPECT_EQ(widths.of(FileColumn::Permissions), c.stored);
    }
}

// 1280 bytes are exactly 1.25 KiB and show as 1.2, because a tie goes to the even digit. 1048575
// bytes are 1023.999 KiB: the unit is chosen before rounding, so the text is "1024.0 KiB" and not
// "1.0 MiB". TiB is the last unit, so 2^50 bytes stay at 1024.0 TiB.
TEST(CellText, SizesMatchTheTableAndPythonsRounding) {
    const struct {
        std::optional<std::uint64_t> size;
        bool exact;
        const char* text;
    } cases[] = {{std::nullopt, false, "\u2014"},
                 {0, false, "0 B"},
                 {1023, false, "1023 B"},
                 {1024, false, "1.0 KiB"},
                 {1280, false, "1.2 KiB"},
                 {1536, false, "1.5 KiB"},
                 {1048575, false, "1024.0 KiB"},
                 {1048576, false, "1.0 MiB"},
                 {1099511627776ull, false, "1.0 TiB"},
                 {1125899906842624ull, false, "1024.0 TiB"},
                 {1048576, true, "1048576 B"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_size(c.size, c.exact), c.text);
    }

    // Python's own "{:.1f}" over the same division steps, for sizes around every rounding edge.
    std::vector<std::uint64_t> sizes;
    // For each unit the three formulas give sizes near tenths of it, sizes in steps of a
    // twentieth, where one decimal tips up or down, and sizes just below the next unit. With unit
    // 1024 and k = 1 they are 103, 1075 and 1048575. The largest product, 2^50 * 1024, still fits
    // in 64 bits.
    for (std::uint64_t unit = 1024; unit <= (1ull << 50); unit *= 1024) {
        for (std::uint64_t k = 1; k < 40; ++k) {
            sizes.push_back(unit * k / 20 * 2 + k);
            sizes.push_back(unit + unit / 20 * k);
            sizes.push_back(unit * 1024 - k);
        }
    }
    sizes.push_back(std::numeric_limits<std::uint64_t>::max());
    testing::TempFolder folder;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(folder / "sizes.txt") << [&] {
        std::string all;
        for (auto s : sizes) {
            all += std::to_string(s) + "\n";
        }
        return all;
    }();
    const std::string script = "import sys\n"
                               "for line in open(sys.argv[1]):\n"
                               "    n = int(line)\n"
                               "    if n < 1024:\n"
                               "        print(f'{n} B'); continue\n"
                               "    v = n / 1024; units = ['KiB', 'MiB', 'GiB', 'TiB']; i = 0\n"
                               "    while v >= 1024 and i < 3:\n"
                               "        v /= 1024; i += 1\n"
                               "    print(f'{v:.1f} {units[i]}')\n";
    auto python = testing::run_tool({"python3", "-c", script, (folder / "sizes.txt").string()}, folder.path());
    ASSERT_EQ(python.exit_code, 0) << python.output;
    const auto expected = lines_of(python.output);
    // The loop indexes both lists with the same i, so a missing line has to stop the test here.
    ASSERT_EQ(expected.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(format_size(sizes[i], false), expected[i]) << sizes[i];
    }
}

// 4096 modes are all the values of twelve bits: nine for read, write and execute, and three for
// setuid, setgid and sticky.
TEST(CellText, PermissionsOfEveryModeMatchStat) {
    testing::TempFolder folder;
    std::vector<std::string> argv{"stat", "-c", "%a %A"};
    for (std::uint32_t mode = 0; mode < 4096; ++mode) {
        const fs::path file = folder / std::to_string(mode);
        // The file is written before its mode is set, since modes such as 0 would keep an ordinary
        // user from opening it. Using chmod also keeps the umask from clearing bits.
        std::ofstream(file).put('x');
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        argv.push_back(file.string());
    }
    auto stat = testing::run_tool(argv, folder.path());
    ASSERT_EQ(stat.exit_code, 0) << stat.output;
    const auto lines = lines_of(stat.output);
    ASSERT_EQ(lines.size(), 4096u);
    // Each line carries its own mode, so the order of the files does not matter. For "644
    // -rw-r--r--" the space is at 3, the mode is read as octal 644, and the text from position 5
    // is "rw-r--r--".
    for (const std::string& line : lines) {
        const auto space = line.find(' ');
        const auto mode = static_cast<std::uint32_t>(std::stoul(line.substr(0, space), nullptr, 8));
        // stat's first letter is the file type, which the column leaves out.
        EXPECT_EQ(format_permissions(mode | S_IFREG), line.substr(space + 2)) << line;
        EXPECT_EQ(format_permissions(mode), line.substr(space + 2)) << line;
    }
    EXPECT_EQ(format_permissions(0100755), "rwxr-xr-x");
    // A capital S means setgid without the group's execute bit.
    EXPECT_EQ(format_permissions(02640), "rw-r-S---");
    EXPECT_EQ(format_permissions(std::nullopt), "\u2014");
}

// Saves TZ before a test and restores it afterwards. The restore sits in TearDown because that
// also runs when an ASSERT leaves the test body early.
class LocalTime : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            // The text is copied, because a later setenv may invalidate the pointer that getenv
            // returned.
            saved = tz;
        }
    }
    void TearDown() override {
        if (saved) {
            ::setenv("TZ", saved->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // Empty means TZ was not set at all, which differs from being set to an empty string, so
    // TearDown then removes the variable.
    std::optional<std::string> saved;
};

TEST_F(LocalTime, TimesMatchDateInSeveralZonesAcrossDaylightSavingAndBefore1970) {
    // 1711846799 and 1711846800 lie on either side of Berlin's change to summer time in 2024,
    // where the clock goes from 01:59 to 03:00. 2147483647 and 2147483648 straddle the end of
    // signed 32-bit seconds.
    const std::vector<std::int64_t> times{0,           30,          -1,         -2,         -86400 * 365,
                                          -2208988800, 1710000000,  1711846799, 1711846800, 1711850400,
                                          1729990800,  1729994400,  1730000000, 2147483647, 2147483648,
                                          4102444800,  -1000000000, 1709802420, 951782400,  253402300799};
    testing::TempFolder folder;
    {
        // The inner scope closes the list before date reads it.
        std::ofstream list(folder / "times.txt");
        for (auto t : times) {
            list << "@" << t << "\n";
        }
    }
    // Several of these zones are not whole hours from UTC, such as Kolkata at 5:30, and Lord Howe
    // moves its clock by only half an hour.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                             "America/St_Johns", "Pacific/Chatham"}) {
        SCOPED_TRACE(zone);
        auto date = testing::run_tool({"env", std::string("TZ=") + zone, "LC_ALL=C", "date", "-f",
                                       (folder / "times.txt").string(), "+%Y-%m-%d %H:%M"},
                                      folder.path());
        ASSERT_EQ(date.exit_code, 0) << date.output;
        const auto expected = lines_of(date.output);
        ASSERT_EQ(expected.size(), times.size());
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (std::size_t i = 0; i < times.size(); ++i) {
            EXPECT_EQ(format_modified(Timestamp{times[i], 0}), expected[i]) << times[i];
        }
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Seconds are cut off, not rounded to the nearest minute.
    EXPECT_EQ(format_modified(Timestamp{30, 0}), "1970-01-01 00:00");
    // 1.5 seconds before the epoch is kept as -2 s and 500,000,000 ns.
    EXPECT_EQ(format_modified(Timestamp{-2, 500000000}), "1969-12-31 23:59");
    EXPECT_EQ(format_modified(std::nullopt), "\u2014");
    // A time too far ahead for a calendar date gets the same dash as a missing one.
    EXPECT_EQ(format_modified(Timestamp{std::numeric_limits<std::int64_t>::max(), 0}), "\u2014");
}

TEST(CellText, ElisionCountsCharactersNotBytes) {
    // The ellipsis counts towards the budget. For a budget of 8, seven characters remain: the tail
    // form keeps the first seven, the middle form four in front and three behind. At 2 the middle
    // form is the ellipsis alone, and at 0 both are empty. The six non-ASCII characters take 15
    // bytes yet fit a budget of 6.
    const struct {
        const char* text;
        std::size_t budget;
        const char* tail;
        const char* middle;
    } cases[] = {
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdef", 4, "abc\u2026", "ab\u2026f"},
        {"abcdef", 3, "ab\u2026", "a\u2026f"},
        {"abcdef", 2, "a\u2026", "\u2026"},
        {"abcdef", 1, "\u2026", "\u2026"},
        {"abcdef", 0, "", ""},
        {"abcdefghijkl", 8, "abcdefg\u2026", "abcd\u2026jkl"},
        {"\u00e4\u00f6\u00fc\u00df\u20ac\U0001F600", 4, "\u00e4\u00f6\u00fc\u2026", "\u00e4\u00f6\u2026\U0001F600"},
        {"\u00e4\u00f6\u00fc\u00df\u20ac\U0001F600", 6, "\u00e4\u00f6\u00fc\u00df\u20ac\U0001F600",
         "\u00e4\u00f6\u00fc\u00df\u20ac\U0001F600"},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elide_tail(c.text, c.budget), c.tail) << c.text << " " << c.budget;
        EXPECT_EQ(elide_middle(c.text, c.budget), c.middle) << c.text << " " << c.budget;
    }
}

} // namespace
} // namespace file_manager
