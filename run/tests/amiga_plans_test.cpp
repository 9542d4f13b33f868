/*
 * Checks how a run request for an Amiga program or floppy image turns into something to launch.
 * plan takes the request and the settings held by the context, checks the emulator's set-up,
 * builds the Amiga command line and returns a deploy plan with the emulator's process inside. The
 * later tests take the parts on their own: the command and its length limit, the marker text,
 * reading one config value, and the floppy plans. Nothing is launched, so each result is a value
 * or an error message to compare.
 */
#include "run/deploy_command.hpp"
#include "run/emulators/amiga.hpp"
#include "run/plan.hpp"
#include "run/program.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

namespace run {
namespace {

using context::RunRequest;
using testing::process_of;
using testing::ScopedEnv;
using testing::TableContext;
using testing::TempDir;

// dir has to stay the first member: config and deploy are built from it, and members are
// initialised in the order of their declaration.
struct AmigaFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path config = dir.write("amiga.uae", "x=1\n");
    std::filesystem::path deploy = dir / "deploy";
    ScopedEnv no_fsuae{"FSUAE", nullptr}, no_winuae{"WINUAE", nullptr}, no_amiberry{"AMIBERRY", nullptr};
    TableContext context;

    AmigaFixture() { std::filesystem::create_directories(deploy); }
    void configure(const std::string& id) {
        // The path is stored with spaces around it, and the plans below expect it without them.
        context.set_tool(id, "config", " " + config.string() + " ");
        context.set_tool(id, "deploy_dir", deploy.string());
    }
    // The arguments carry spaces on both sides, so a plan that reads "prog -v" also proves that
    // they were trimmed.
    RunRequest request(std::string destination, std::string kind = "amiga-exe") const {
        return RunRequest{"/build/prog", std::move(kind), std::move(destination), "/proj", "  -v  ", std::nullopt};
    }
};

TEST_F(AmigaFixture, DeployPlansPerEmulator) {
    struct Case {
        std::string id;
        std::string program;
        std::vector<std::string> args;
    };
    // The first emulator takes its config as a bare argument; the other two need -f before it and
    // a setting that turns their window off. The program can differ from the destination's id, as
    // winuae64 does.
    for (const Case& c : {Case{"fs-uae", "fs-uae", {config.string()}},
                          Case{"winuae", "winuae64", {"-f", config.string(), "-s", "use_gui=no"}},
                          Case{"amiberry", "amiberry", {"-f", config.string(), "-s", "use_gui=no"}}}) {
        configure(c.id);
        auto planned = plan(context, request(c.id));
        ASSERT_TRUE(planned) << planned.error().message();
        const auto& deploy_plan = std::get<RunPlan::EmulatorDeploy>(planned->value);
        EXPECT_EQ(deploy_plan, (RunPlan::EmulatorDeploy{"/build/prog", deploy.string(), "prog -v",
                                                        ProcessPlan{c.program, c.args, "/proj", {}}}))
            << c.id;
    }
}

// Each step repairs the setting that the step before complained about, so the next refusal comes
// to light: config not set, config is a folder, deploy directory not set, deploy directory is a
// file. The settings carry over, so the steps cannot be reordered.
TEST_F(AmigaFixture, SetUpRefusalsInOrder) {
    EXPECT_EQ(plan(context, request("winuae")).error().message(),
              "the WinUAE config (.uae) is not configured — set it in Settings ▸ Machine");
    EXPECT_EQ(plan(context, request("fs-uae")).error().message(),
              "the FS-UAE config (.fs-uae) is not configured — set it in Settings ▸ Machine");
    context.set_tool("amiberry", "config", dir.path().string());
    EXPECT_EQ(plan(context, request("amiberry")).error().message(),
              "the Amiberry config does not point at a file: " + dir.path().string() +
                  " — fix it in Settings ▸ Machine");
    context.set_tool("amiberry", "config", config.string());
    EXPECT_EQ(plan(context, request("amiberry")).error().message(),
              "the Amiberry deploy directory is not configured — set it in Settings ▸ Machine");
    context.set_tool("amiberry", "deploy_dir", config.string());
    EXPECT_EQ(plan(context, request("amiberry")).error().message(),
              "the Amiberry deploy directory does not exist: " + config.string() + " — fix it in Settings ▸ Machine");
    // fs-uae still has no config here, yet the artifact kind is what gets refused: the kind is
    // checked before the set-up.
    EXPECT_EQ(plan(context, request("fs-uae", "c64-prg")).error().message(),
              "fs-uae runs amiga-exe artifacts, not c64-prg");
    context.set_tool("fs-uae", "program", "/missing/fs-uae");
    EXPECT_EQ(emulator_setup(context, "fs-uae").error().message(),
              "the FS-UAE path does not point at a file: /missing/fs-uae — fix it in Settings ▸ Machine");
}

// The set-up is complete, so this refusal can come from the command step alone, and its message
// has to reach the caller unchanged.
TEST_F(AmigaFixture, DeployCommandRefusalsReachThePlan) {
    configure("amiberry");
    auto with_space = request("amiberry");
    with_space.artifact = "/build/my prog";
    EXPECT_EQ(plan(context, with_space).error().message(), "the Amiga cannot run `my prog`: its name contains a space, "
                                                           "which the Amiga shell splits or interprets — "
                                                           "rename the entry file");
}

TEST(DeployCommand, NamesArgumentsAndLimits) {
    // Blank arguments add nothing, not even a space after the name.
    EXPECT_EQ(deploy_command("/a/prog", "   ").value(), "prog");
    EXPECT_EQ(deploy_command("/a/prog;x", "").error().message(),
              "the Amiga cannot run `prog;x`: its name contains `;`, which the Amiga shell splits or "
              "interprets — rename "
              "the entry file");
    EXPECT_EQ(deploy_command("/a/p*", "").error().message().find("contains `*`") != std::string::npos, true);
    // C2 A0 is the UTF-8 form of the no-break space U+00A0, which is refused as a space although
    // it is not the ASCII one.
    EXPECT_EQ(deploy_command("/a/p\xC2\xA0q", "").error().message().find("contains a space") != std::string::npos,
              true);
    EXPECT_EQ(deploy_command("/", "").error().message(), "artifact has no usable file name: /");
    // The byte FF cannot occur in UTF-8, so there is no usable name, and the message shows the
    // replacement character U+FFFD (EF BF BD) in its place.
    EXPECT_EQ(deploy_command("/a/\xFF", "").error().message(), "artifact has no usable file name: /a/\xEF\xBF\xBD");

    // The limit counts the joining space: 100 + 1 + 17 = 118 bytes just fits, and one more
    // argument byte makes 119.
    const std::string name(100, 'n');
    EXPECT_EQ(deploy_command("/a/" + name, std::string(17, 'r')).value().size(), 118u);
    EXPECT_EQ(deploy_command("/a/" + name, std::string(18, 'r')).error().message(),
              "the deploy command is 119 bytes; deployd accepts at most 118: " + name + " " + std::string(18, 'r'));
}

// Trailing slashes and "." parts are skipped, so "a//b/" and "a/./b/." both give b, where
// std::filesystem's filename() would give an empty name and ".". A path that ends in ".." has no
// name at all.
TEST(DeployCommand, FileNameIsThePathsLastComponent) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/prog", "prog"}, {"prog", "prog"},    {"./prog", "prog"},    {"a//b/", "b"},      {"a/./b/.", "b"},
        {"", std::nullopt},  {"/", std::nullopt}, {"///", std::nullopt}, {".", std::nullopt}, {"a/..", std::nullopt},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(file_name_of(path), name) << path;
}

// The newline is added by marker_contents, so the command must not bring its own line break; a
// lone carriage return counts as one.
TEST(DeployCommand, MarkerIsOneLine) {
    EXPECT_EQ(marker_contents("prog -v").value(), "prog -v\n");
    EXPECT_EQ(marker_contents("").error().message(), "the deploy command must be one non-empty line");
    EXPECT_EQ(marker_contents("a\rb").error().message(), "the deploy command must be one non-empty line");
}

TEST(ConfigValue, FirstMatchingLineTrimmed) {
    // The first match wins, so key=3 is not reached. White space around key and value goes,
    // including the \r, but the space inside the value stays.
    EXPECT_EQ(config_value("a=1\r\n key = two words \r\nkey=3\n", "key"), "two words");
    EXPECT_EQ(config_value("KEY=1\n", "key"), std::nullopt);
    EXPECT_EQ(config_value("KEY=1\n", "key", KeyCase::IgnoreAscii), "1");
    // A line without an equals sign is no setting, even when its whole text equals the key.
    EXPECT_EQ(config_value("no equals\n", "no equals"), std::nullopt);
}

struct FloppyFixture : ::testing::Test {
    TempDir dir;
    TableContext context;
    ScopedEnv no_fsuae{"FSUAE", nullptr}, no_amiberry{"AMIBERRY", nullptr};
    // The image is not created on disk, so these plans must not depend on it being there.
    std::string image = (dir / "disks/game.adf").string();
    std::string folder = (dir / "disks").string();
};

TEST_F(FloppyFixture, FsUaeDriveCount) {
    struct Case {
        const char* config;
        std::uint8_t drive;
        const char* count;
    };
    // Drives count from 0, so drive 2 needs at least 3 drives: a count of 1 is raised to 3 and 4
    // is kept. A count that is absent, not a number or too large for an integer becomes auto.
    for (const Case& c : {Case{"floppy_drive_count = 1\n", 2, "3"}, Case{"FLOPPY_DRIVE_COUNT=4\n", 2, "4"},
                          Case{"floppy_drive_count=two\n", 2, "auto"}, Case{"other=1\n", 0, "auto"},
                          Case{"floppy_drive_count=+2\n", 0, "2"}, Case{"floppy_drive_count=+\n", 0, "auto"},
                          Case{"floppy_drive_count=99999999999999999999999\n", 0, "auto"}}) {
        const auto config = dir.write("f.fs-uae", c.config);
        EXPECT_EQ(process_of(fsuae::floppy_plan(context, image, config, c.drive)),
                  (ProcessPlan{"fs-uae",
                               {config.string(), "--floppy-drive-" + std::to_string(c.drive) + "=" + image,
                                std::string("--floppy-drive-count=") + c.count, "--floppy-drive-speed=0"},
                               folder,
                               {}}))
            << c.config;
    }
    EXPECT_EQ(fsuae::floppy_plan(context, image, dir / "missing.fs-uae", 0).error().message(),
              "the FS-UAE config " + (dir / "missing.fs-uae").string() + ": No such file or directory (os error 2)");
}

TEST_F(FloppyFixture, AmiberryDrivesAndCounts) {
    // Builds a plan for a config with the given text and returns the arguments that depend on text
    // and drive.
    auto args_for = [&](const char* text, std::uint8_t drive) {
        const auto config = dir.write("a.uae", text);
        auto args = process_of(amiberry::floppy_plan(context, image, config, drive)).args;
        args.erase(args.begin(), args.begin() + 2); // "-f", config
        return args;
    };
    using Args = std::vector<std::string>;
    EXPECT_EQ(args_for("", 0), (Args{"-0", image, "-s", "floppy_speed=0", "-G"}));
    // Drive 2 lifts the count from 1 to 3, and its own type of -1 is overridden with 0.
    // floppy1type belongs to another drive and causes no argument.
    EXPECT_EQ(args_for("nr_floppies=1\nfloppy1type=0\nfloppy2type=-1\n", 2),
              (Args{"-s", "nr_floppies=3", "-s", "floppy2type=0", "-2", image, "-s", "floppy_speed=0", "-G"}));
    // Keys are matched by exact case here, unlike the count in the test above: NR_FLOPPIES=4 is
    // not seen, so the count is set to 2 for drive 1.
    EXPECT_EQ(args_for("NR_FLOPPIES=4\nfloppy1type=0\n", 1),
              (Args{"-s", "nr_floppies=2", "-1", image, "-s", "floppy_speed=0", "-G"}));
    // A count of 4 already covers drive 1, but its type is absent and has to be given.
    EXPECT_EQ(args_for("nr_floppies=4\n", 1), (Args{"-s", "floppy1type=0", "-1", image, "-s", "floppy_speed=0", "-G"}));
}

} // namespace
} // namespace run
