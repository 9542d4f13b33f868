/*
 * Checks the plans for the C64 and MEGA65 emulators and the rules for finding their programs. A
 * request goes through plan, which picks the emulator by destination id, refuses artifact kinds it
 * cannot run and returns the process with its arguments and working folder. The program comes from
 * the setting, then the environment, then a default name. The tests replace the environment
 * variables and use a context held in memory, so they do not depend on what is installed.
 */
#include "run/emulators/vice.hpp"
#include "run/emulators/xmega65.hpp"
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

// The path is the same for each kind, so the switches in the plans come from the kind and not from
// the file's extension.
RunRequest request(std::string kind, std::string destination) {
    return RunRequest{"/p/game.prg", std::move(kind), std::move(destination), "/p", "", std::nullopt};
}

TEST(VicePlan, ArgumentsPerKind) {
    const ScopedEnv env("X64SC", nullptr);
    TableContext context;
    struct Case {
        const char* kind;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"c64-image", {"-autostart", "/p/game.prg"}}, Case{"c64-prg", {"/p/game.prg"}},
                          Case{"c64-crt", {"-cartcrt", "/p/game.prg"}}}) {
        EXPECT_EQ(process_of(plan(context, request(c.kind, "vice-x64sc"))), (ProcessPlan{"x64sc", c.args, "/p", {}}))
            << c.kind;
    }
}

TEST(VicePlan, RefusesOtherKindsAndUnknownDestinations) {
    TableContext context;
    EXPECT_EQ(plan(context, request("c64-sid", "vice-x64sc")).error().message(),
              "vice-x64sc runs c64-prg, c64-image and c64-crt artifacts, not c64-sid");
    // Destination ids are compared with case, so a capital V makes the id unknown.
    EXPECT_EQ(plan(context, request("c64-prg", "Vice-x64sc")).error().message(), "unknown run destination: Vice-x64sc");
}

TEST(VicePlan, ProgramFromSettingThenEnvironmentThenDefault) {
    TempDir dir;
    const auto real = dir.write("bin/x64sc", "");
    TableContext context;
    {
        // An empty variable counts as not set and leads to the default name.
        const ScopedEnv env("X64SC", "");
        EXPECT_EQ(vice::setup(context).value(), "x64sc");
    }
    {
        const ScopedEnv env("X64SC", real.c_str());
        EXPECT_EQ(vice::setup(context).value(), real.string());
    }
    {
        // A path to a missing file is an error. Falling back to the default here would hide a
        // wrong setting from the user.
        const ScopedEnv env("X64SC", "/nowhere/x64sc");
        EXPECT_EQ(vice::setup(context).error().message(),
                  "the VICE x64sc path does not point at a file: /nowhere/x64sc — fix it in Settings ▸ Machine");
    }
    // A configured value is used exactly as the context gives it.
    context.set_tool("vice-x64sc", "program", "my-vice ");
    EXPECT_EQ(vice::setup(context).value(), "my-vice ");
    // An error from the context is passed on as it stands and is not taken for a missing setting.
    context.tools[{"vice-x64sc", "program"}] = std::unexpected(std::string("context broke"));
    EXPECT_EQ(vice::setup(context).error().message(), "context broke");
}

TEST(Xmega65Plan, BlankSettingFallsBackAndPrgArguments) {
    const ScopedEnv env("XMEGA65", nullptr);
    TableContext context;
    // A setting of nothing but spaces counts as not set, so the default name is used.
    context.set_tool("xemu-xmega65", "program", "   ");
    EXPECT_EQ(process_of(plan(context, request("mega65-prg", "xemu-xmega65"))),
              (ProcessPlan{"xmega65", {"-prg", "/p/game.prg"}, "/p", {}}));
    EXPECT_EQ(plan(context, request("c64-prg", "xemu-xmega65")).error().message(),
              "xemu-xmega65 runs mega65-prg artifacts, not c64-prg");
}

TEST(Xmega65Plan, D81IsAbsoluteAndStartsInItsFolder) {
    const ScopedEnv env("XMEGA65", nullptr);
    TempDir dir;
    TableContext context;
    // The working folder belongs to the whole process. It is changed just while the relative path
    // is resolved and put back before the checks, so that later tests are not affected.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto planned = xmega65::d81_plan(context, "disks/demo.d81", xmega65::Autoload::Yes);
    std::filesystem::current_path(cwd);
    const auto absolute = (dir.path() / "disks/demo.d81").string();
    EXPECT_EQ(process_of(planned),
              (ProcessPlan{"xmega65", {"-8", absolute, "-autoload"}, (dir.path() / "disks").string(), {}}));
    EXPECT_EQ(process_of(xmega65::d81_plan(context, "/x/y.d81", xmega65::Autoload::No)).args,
              (std::vector<std::string>{"-8", "/x/y.d81"}));
    // The empty path shows up in the message as nothing between "image" and the colon.
    EXPECT_EQ(xmega65::d81_plan(context, "", xmega65::Autoload::No).error().message(),
              "the D81 image : cannot make an empty path absolute");
}

TEST(EmulatorSetup, KnowsOnlyEmulators) {
    const ScopedEnv env("X64SC", nullptr);
    TableContext context;
    EXPECT_EQ(emulator_setup(context, "vice-x64sc").value(), "x64sc");
    // apollo is a valid run destination, but it stands for a real machine and has no emulator
    // set-up.
    EXPECT_EQ(emulator_setup(context, "apollo").error().message(), "apollo is not an emulator");
}

TEST(ExistingProgram, BareNamesPassPathsMustBeFiles) {
    TempDir dir;
    TableContext context;
    context.page = "Emulators";
    // A bare name is left for the system to look up at launch, so it passes although no such
    // program exists. A value with a slash has to be a file, and a folder is refused.
    EXPECT_EQ(existing_program(context, "x", "X", "no-such-program-anywhere").value(), "no-such-program-anywhere");
    EXPECT_EQ(existing_program(context, "x", "Thing", dir.path().string()).error().message(),
              "the Thing path does not point at a file: " + dir.path().string() + " — fix it in Settings ▸ Emulators");
}

TEST(PickTool, ConfiguredThenInstalledThenNone) {
    TempDir dir;
    const auto installed = dir.write("tool", "").string();
    // The configured value wins and keeps its spaces; one that is blank gives way to the installed
    // path. With neither, the result is a success that holds no value, which callers must tell
    // apart from an error.
    EXPECT_EQ(context::pick_tool("acme", std::string(" a b "), installed, "Machine").value(), " a b ");
    EXPECT_EQ(context::pick_tool("acme", std::string("  "), installed, "Machine").value(), installed);
    EXPECT_EQ(context::pick_tool("acme", std::nullopt, std::nullopt, "Machine").value(), std::nullopt);
    // Once the file is gone, the recorded install path is stale, and that is reported as an error
    // and not as "no tool".
    std::filesystem::remove(installed);
    EXPECT_EQ(context::pick_tool("acme", std::nullopt, installed, "Target").error(),
              "acme: Studio installed it at " + installed +
                  ", which no longer exists — reinstall it in Studio or set its path in Settings ▸ Target");
}

} // namespace
} // namespace run
