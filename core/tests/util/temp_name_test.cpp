/*
 * Checks how temporary names are built and that creating a file steps past names already in use.
 * Sibling names are put together from a lead, the target, a tag, the process id, a number and a
 * tail, and the number rises from call to call. The tests rely on that rise to predict coming
 * names. Random names are checked for shape and variation only.
 */
#include <core/atomic_file.hpp>
#include <core/temp_folder.hpp>
#include <core/temp_name.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The number at the end of a name "<start><n><tail>", or -1 when the name does not have that shape.
long long number_in(const std::string& name, const std::string& start, const std::string& tail) {
    // Equal sizes mean nothing stands between start and tail. That must be refused here, since
    // all_of accepts an empty string and stoll throws on one.
    if (!name.starts_with(start) || !name.ends_with(tail) || name.size() == start.size() + tail.size()) {
        return -1;
    }
    const std::string digits = name.substr(start.size(), name.size() - start.size() - tail.size());
    // stoll stops at the first character that is no digit, so without this check "12x" would count
    // as 12.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::stoll(digits);
}

TEST(SiblingName, EachShapeNamesTheTargetWithThisProcessAndAFreshNumber) {
    const std::string pid = std::to_string(::getpid());
    struct Case {
        core::temp::Sibling shape;
        std::string target;
        std::string start; // up to the number
        std::string tail;
    };
    // The first row leaves the shape at its defaults, which give the ".tmp-" tag. The last has an
    // empty target, so the name begins with the lead alone.
    const Case cases[] = {
        {{}, "config.json", "config.json.tmp-" + pid + "-", ""},
        {{.lead = ".", .tag = ".tamlore-text-", .tail = ".tmp"},
         "doc.txt",
         ".doc.txt.tamlore-text-" + pid + "-",
         ".tmp"},
        {{.lead = ".", .tag = ".part-"}, "vice.tar.gz", ".vice.tar.gz.part-" + pid + "-", ""},
        {{.lead = ".tamlore-get-", .tag = ""}, "", ".tamlore-get-" + pid + "-", ""},
    };
    for (const Case& c : cases) {
        const std::string first = core::temp::sibling_name(c.target, c.shape);
        const std::string second = core::temp::sibling_name(c.target, c.shape);
        EXPECT_GE(number_in(first, c.start, c.tail), 0) << first;
        // Only a rise is required, not a step of one. A malformed second name gives -1 and fails
        // as well, because the first number is at least 0.
        EXPECT_GT(number_in(second, c.start, c.tail), number_in(first, c.start, c.tail)) << second;
    }
}

TEST(SiblingName, AStampedNameCarriesTheClockToo) {
    const core::temp::Sibling shape{.lead = ".qvl-fm-", .tag = "", .tail = ".part", .stamped = true};
    const std::string name = core::temp::sibling_name("", shape);
    const std::string start = ".qvl-fm-" + std::to_string(::getpid()) + "-";
    ASSERT_TRUE(name.starts_with(start) && name.ends_with(".part")) << name;
    // The 5 is the length of ".part"; what remains is a hexadecimal stamp, a dash and the number.
    const std::string middle = name.substr(start.size(), name.size() - start.size() - 5);
    const auto dash = middle.find('-');
    ASSERT_NE(dash, std::string::npos) << name;
    EXPECT_GT(std::stoull(middle.substr(0, dash), nullptr, 16), 0u);
    EXPECT_NE(core::temp::sibling_name("", shape), name);
}

TEST(SiblingName, ATemporaryFileSkipsANamePlantedBeforeIt) {
    auto folder = core::temp::Folder::make("tamlore-core-test-");
    ASSERT_TRUE(folder);
    // The namer's next names are taken: a planted file under one, a link under the other.
    const core::temp::Sibling shape{.lead = ".", .tag = ".part-"};
    // The probe spends number n, so the names to occupy are n + 1 and n + 2. This holds as long as
    // nothing else in the process asks for such a name in between.
    const std::string probe = core::temp::sibling_name("a.bin", shape);
    const std::string start = ".a.bin.part-" + std::to_string(::getpid()) + "-";
    const long long n = number_in(probe, start, "");
    ASSERT_GE(n, 0);
    std::ofstream(folder->file(start + std::to_string(n + 1))) << "planted";
    // The link points at an existing file, so a creation that followed links would open that file
    // instead of moving on to the next name.
    fs::create_symlink("/etc/passwd", folder->file(start + std::to_string(n + 2)));

    auto file = core::TemporaryFile::create(folder->path(), core::temp::sibling_namer("a.bin", shape));
    ASSERT_TRUE(file) << file.error().message;
    EXPECT_EQ(file->path().filename().native(), start + std::to_string(n + 3));
    // Reading the text back shows that the occupied file was neither truncated nor overwritten.
    std::ifstream planted(folder->file(start + std::to_string(n + 1)));
    std::string kept;
    std::getline(planted, kept);
    EXPECT_EQ(kept, "planted");
}

TEST(RandomName, SixLettersOrDigitsBetweenPrefixAndSuffix) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string name = core::temp::random_name("stage-", ".d64");
        // Six for "stage-", six random characters and four for ".d64". Stopping here on a wrong
        // size keeps the iterator offsets below within the name.
        ASSERT_EQ(name.size(), 6u + 6u + 4u) << name;
        EXPECT_TRUE(name.starts_with("stage-") && name.ends_with(".d64")) << name;
        EXPECT_TRUE(std::all_of(name.begin() + 6, name.end() - 4, [](char c) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char may hold.
            return std::isalnum(static_cast<unsigned char>(c));
        })) << name;
        seen.insert(name);
    }
    // Asks only that the 20 names are not all alike, so a chance repeat does not fail the test.
    EXPECT_GT(seen.size(), 1u);
}

} // namespace
