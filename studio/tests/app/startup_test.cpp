// The one executable's modes, chosen from the command line, as the real program runs them.

#include <studio/app/startup.hpp>
#include <studio/manifest/hosted.hpp>

#include "app/program_run.hpp"
#include "project/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace studio::app::testing {
namespace {

using startup::Mode;

// Checks the choice of mode and of window size as plain functions, then runs the built executable
// and compares its exit status and both output streams. Each run gets a home folder made for its
// test and a short environment written out in full, so the user's own settings play no part. Where
// a test runs the program more than once, the runs share that home, and what one leaves there is
// seen by the next.
TEST(StartupModes, ChosenFromTheArguments) {
    struct Case {
        std::vector<std::string_view> arguments;
        Mode mode;
    };
    // The helper flag counts only directly after the program's name, and there it wins over
    // --discover. Discovery is found at whatever position it stands, even the first, and wins over
    // the manifest flag. Flags must match whole, so --discover=1 opens the studio.
    const std::vector<Case> cases{
        {{"tamlore-corvana"}, Mode::Studio},
        {{"tamlore-corvana", "--qvl-fs-helper"}, Mode::Helper},
        {{"tamlore-corvana", "project", "--qvl-fs-helper"}, Mode::Studio},
        {{"tamlore-corvana", "--qvl-fs-helper", "--discover"}, Mode::Helper},
        {{"tamlore-corvana", "project", "--discover"}, Mode::Discover},
        {{"tamlore-corvana", "--embedded-manifest", "--discover"}, Mode::Discover},
        {{"tamlore-corvana", "--embedded-manifest"}, Mode::EmbeddedManifest},
        {{"--discover"}, Mode::Discover},
        {{"tamlore-corvana", "--discover=1"}, Mode::Studio},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup::choose_mode(c.arguments), c.mode) << c.arguments.back();
}

// The two values are judged together: if one is missing or unusable, the default replaces both. A
// saved 1200 without a height gives 1024 x 768, not 1200 x 768.
TEST(StartupModes, SavedWindowSizeIsUsedOnlyWhenSane) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> width;
        std::optional<double> height;
        QSize size;
    };
    // Sizes up to 32767 are taken as they are, and 40000, zero and negative values are refused.
    // NaN has a row of its own because it compares false with every number, so a check for too
    // small or too large would let it through.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {1024, 768}},
        {1200, std::nullopt, {1024, 768}},
        {5000, 4000, {5000, 4000}},
        {nan, 700, {1024, 768}},
        {800, inf, {1024, 768}},
        {0, 700, {1024, 768}},
        {-5, 700, {1024, 768}},
        {40000, 700, {1024, 768}},
        {32767, 32767, {32767, 32767}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup::window_size(c.width, c.height), c.size)
            << c.width.value_or(-1) << " x " << c.height.value_or(-1);
}

TEST(StartupModes, TheRealProgramGivesEachModesStreamsAndStatus) {
    project::testing::TempFolder home;
    // A broken shared set-up tells the discovery mode (which reads it) from the manifest mode (which does not).
    home.write(".config/tamlore-labs/config.json", "{ not json");
    std::filesystem::create_directories(home / "project");
    // No display is named here, which is what makes the studio cases stop at the window.
    const std::vector<std::string> env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin"};
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool out_empty;
        std::string err_has; // empty: nothing on standard error
    };
    const std::string project = (home / "project").string();
    // A set-up that cannot be read does not fail discovery: it reports the file on standard error,
    // prints nothing on standard output and still ends with 0. Given both flags the program
    // complains about the file too, which shows that discovery won.
    const std::vector<Case> cases{
        {{"--discover"}, 0, true, "config.json"},
        {{project, "--discover"}, 0, true, "config.json"},
        {{"--embedded-manifest", "--discover"}, 0, true, "config.json"},
        {{"--embedded-manifest"}, 0, false, ""},
        // Without a display the window cannot open: the studio mode says so and ends with status 1.
        {{project, "--qvl-fs-helper"}, 1, true, "cannot open the window"},
        {{}, 1, true, "cannot open the window"},
    };
    for (const auto& c : cases) {
        // The program's path takes the first place, so the first argument of a case lands right
        // behind it, where the helper flag would count.
        std::vector<std::string> argv{TAMLORE_CORVANA_EXE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        auto ran = run_with_env(argv, env);
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(ran.status, c.status) << name << ": " << ran.err;
        EXPECT_EQ(ran.out.empty(), c.out_empty) << name << ": " << ran.out;
        // An empty expectation needs its own comparison, because searching for an empty text
        // succeeds in whatever was printed.
        if (c.err_has.empty())
            EXPECT_EQ(ran.err, "") << name;
        else
            EXPECT_NE(ran.err.find(c.err_has), std::string::npos) << name << ": " << ran.err;
    }
    // The read helper first: it serves its input, which ends at once, and starts nothing of the studio.
    auto helper = run_with_env({TAMLORE_CORVANA_EXE, "--qvl-fs-helper"}, env);
    EXPECT_NE(helper.status, -1);
    EXPECT_EQ(helper.err.find("cannot open the window"), std::string::npos) << helper.err;
    // The home is shared with the runs above, so this also shows that none of them left a settings
    // folder behind.
    EXPECT_FALSE(std::filesystem::exists(home / ".config/tamlore-corvana"));
}

// The executable alone, without the studio's module beside it: the read helper still serves (it needs nothing of
// the module), and every other mode says in one sentence that the studio cannot load and ends with a failure.
TEST(StartupModes, WithoutItsModuleTheHelperServesAndTheStudioSaysWhyItCannotStart) {
    project::testing::TempFolder home;
    const auto alone = home / "bin" / "tamlore-corvana";
    std::filesystem::create_directories(alone.parent_path());
    // Just the executable is copied. The module is looked for in the executable's own folder, so
    // the built one is out of reach from here.
    std::filesystem::copy_file(TAMLORE_CORVANA_EXE, alone);
    const std::vector<std::string> env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin"};

    const auto helper = run_with_env({alone.string(), "--qvl-fs-helper"}, env);
    EXPECT_EQ(helper.status, 0) << helper.err;
    EXPECT_EQ(helper.err, "");

    // The first list spells out its type because the element type of the braced range is deduced
    // from it; the bare braces after it supply none.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--discover"}, {"--embedded-manifest"}, {"project", "--qvl-fs-helper"}}) {
        std::vector<std::string> argv{alone.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto ran = run_with_env(argv, env);
        const std::string name = arguments.empty() ? "(none)" : arguments.front();
        EXPECT_NE(ran.status, 0) << name;
        // A program's exit status lies between 0 and 255, so -1 is ruled out along with 0.
        EXPECT_NE(ran.status, -1) << name;
        EXPECT_EQ(ran.out, "") << name;
        // The message must name the full path that was tried, which lies in the temporary folder
        // and so cannot be a fixed text.
        EXPECT_TRUE(ran.err.starts_with("The studio could not load " +
                                        (alone.parent_path() / "tamlore-corvana-studio.so").string()))
            << name << ": " << ran.err;
        EXPECT_TRUE(ran.err.ends_with(".\n")) << name << ": " << ran.err;
        // Together with the ending checked above, a single newline means the whole message is one
        // line.
        EXPECT_EQ(std::ranges::count(ran.err, '\n'), 1) << name << ": " << ran.err;
    }
}

TEST(StartupModes, DiscoveryFirstMovesLegacyToolsIntoTheSharedSetup) {
    project::testing::TempFolder home;
    // The path is stored with a space on either side to show that the move trims it.
    home.write(".config/tamlore-corvana/config.json", R"({"tools": {"acme": {"program": " /opt/acme/bin/acme "}}})");
    const std::vector<std::string> env{"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin"};
    auto ran = run_with_env({TAMLORE_CORVANA_EXE, "--discover"}, env);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "tool locations and machines moved to the shared setup; passwords are in the system keychain\n");
    EXPECT_FALSE(ran.out.empty());
    // Python's json reads both files: the shared set-up holds the trimmed path, the studio's settings no tools.
    const std::string script = "import json,sys\n"
                               "s=json.load(open(sys.argv[1]))\n"
                               "c=json.load(open(sys.argv[2]))\n"
                               "print(s['tools']['acme']['program'])\n"
                               "print('tools' in c)\n";
    // With -c, Python puts "-c" itself in argv[0], so the shared set-up is argv[1] and the
    // studio's settings are argv[2].
    auto read = run_with_env({"/usr/bin/python3", "-c", script, (home / ".config/tamlore-labs/config.json").string(),
                              (home / ".config/tamlore-corvana/config.json").string()},
                             env);
    EXPECT_EQ(read.status, 0) << read.err;
    // False means the tools key is gone from the studio's settings, not merely emptied.
    EXPECT_EQ(read.out, "/opt/acme/bin/acme\nFalse\n");
    // A second run finds nothing left to move and says nothing.
    auto again = run_with_env({TAMLORE_CORVANA_EXE, "--discover"}, env);
    EXPECT_EQ(again.err, "");
}

TEST(StartupModes, TheEmbeddedManifestIsPrintedWithNothingAdded) {
    project::testing::TempFolder home;
    auto ran = run_with_env({TAMLORE_CORVANA_EXE, "--embedded-manifest"},
                            {"HOME=" + home.path().string(), "LC_ALL=C", "PATH=/usr/bin:/bin"});
    EXPECT_EQ(ran.status, 0);
    // Compared as a whole, so an added newline or a line of log output would fail the test.
    EXPECT_EQ(ran.out, manifest::hosted::embedded_json());
}

} // namespace
} // namespace studio::app::testing
