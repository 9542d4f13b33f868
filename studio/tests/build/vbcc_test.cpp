#include "support.hpp"

#include <studio/build/toolchain.hpp>
#include <studio/build/vbcc.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>
#include <random>

namespace studio::build {
namespace {

using testing::finish;
using testing::make_context;
using testing::read_file;
using testing::ScopedEnv;
using testing::settings_from;
using testing::setup_from;
using testing::TempFolder;

// A stand-in driver: records its arguments (one per line) and the VBCC and PATH it got, then writes the
// output file named after -o, as the real driver leaves an executable.
constexpr std::string_view recording_driver = R"(#!/bin/sh
out=""
prev=""
for a in "$@"; do printf '%s\n' "$a" >> "$VBCC/argv"; [ "$prev" = "-o" ] && out="$a"; prev="$a"; done
printf 'VBCC=%s\nPATH=%s\n' "$VBCC" "$PATH" > "$VBCC/env"
echo 'warning 153 in line 5 of "main.c": statement has no effect'
out=${out#\"}; out=${out%\"}
printf 'exe' > "$out"
)";

// A vbcc folder with its driver, config and stage programs.
std::filesystem::path vbcc_folder(const TempFolder& folder, bool with_stages = true) {
    folder.write("vbcc/bin/vc", std::string(recording_driver), true);
    folder.write("vbcc/config/aos68k", "-cc=vbccm68k\n");
    if (with_stages) {
        for (const auto stage : vbcc::stages)
            folder.write("vbcc/bin/" + std::string(stage), "#!/bin/sh\n", true);
    }
    return folder / "vbcc";
}

project::Target vbcc_target(std::string_view settings, std::string entry = "main.c") {
    auto target = testing::acme_target(entry);
    target.machine = "amiga";
    target.toolchain = "vbcc";
    target.settings = settings_from(settings);
    return target;
}

std::string driver_setting(const std::filesystem::path& root, std::string extra = "") {
    return R"({"vbcc": {"program": ")" + (root / "bin/vc").string() + "\"" + extra + "}}";
}

TEST(Vbcc, TheStandInDriverGetsTheQuotedWordsAndTheComposedEnvironment) {
    TempFolder folder;
    const ScopedEnv path("PATH", "/usr/bin:/bin");
    const auto root = vbcc_folder(folder);
    folder.write("NDK3.2/Include_H/exec/types.h", "");
    folder.write("main.c", "int main(void) { return 0; }\n");
    auto target = vbcc_target(driver_setting(root, R"(, "define": "DEBUG LEVEL=2", "libs": "amiga")"));
    target.source_roots = {"inc dir", "/abs/inc"};
    BuildService service;
    service.start(make_context(folder.path(), target));
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    EXPECT_EQ(read_file(root / "argv"),
              "+" + (root / "config/aos68k").string() + "\n-o\n\"build/main\"\n-I\"inc dir\"\n-I\"/abs/inc\"\n-I\"" +
                  (folder / "NDK3.2/Include_H").string() + "\"\n-DDEBUG\n-DLEVEL=2\nmain.c\n-lamiga\n");
    EXPECT_EQ(read_file(root / "env"),
              "VBCC=" + root.string() + "\nPATH=" + (root / "bin").string() + ":/usr/bin:/bin\n");
    EXPECT_EQ(read_file(folder / "build/main"), "exe");
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0],
              (Diagnostic{5, std::nullopt, "statement has no effect", folder / "main.c", "vbcc", Severity::Warning}));
    EXPECT_EQ(service.artifacts(), (std::vector<Artifact>{{folder / "build/main", "amiga-exe"}}));
    EXPECT_EQ(toolchain("vbcc")->include_dirs(make_context(folder.path(), target)),
              (std::vector<std::filesystem::path>{folder / "NDK3.2/Include_H"}));
    EXPECT_EQ(vbcc::autodocs_dir(make_context(folder.path(), target)), std::nullopt);
    std::filesystem::create_directories(folder / "NDK3.2/Autodocs");
    EXPECT_EQ(vbcc::autodocs_dir(make_context(folder.path(), target)), folder / "NDK3.2/Autodocs");
}

TEST(Vbcc, CheckNamesEveryStageMissingFromTheComposedPath) {
    TempFolder folder;
    const ScopedEnv path("PATH", nullptr);
    const auto root = vbcc_folder(folder, false);
    folder.write("elsewhere/vasmm68k_mot", "", true);
    const auto context = make_context(
        folder.path(), vbcc_target(driver_setting(root)),
        setup_from(R"({"tools": {"vasm": {"program": ")" + (folder / "elsewhere/vasmm68k_mot").string() + "\"}}}"));
    const auto search =
        (root / "bin").string() + ":" + (folder / "elsewhere").string() + ":/usr/bin:/bin:/usr/sbin:/sbin";
    EXPECT_EQ(vbcc::host_search_path(context, root, (root / "bin/vc").string()), search);
    std::vector<std::string> messages;
    for (const auto& diagnostic : toolchain("vbcc")->check(context))
        messages.push_back(diagnostic.message);
    const auto sentence = [&](std::string_view stage) {
        return std::string(stage) + " is not on the PATH Studio composes for vc (" + search +
               "): the aos68k config runs it by name — put it in " + root.string() +
               "/bin, or configure vasm in Preferences so its directory is searched";
    };
    EXPECT_EQ(messages, (std::vector<std::string>{sentence("vbccm68k"), sentence("vlink")}));
}

TEST(Vbcc, RefusesValuesTheShellStepWouldChange) {
    TempFolder folder;
    const auto root = vbcc_folder(folder);
    const auto plan_error = [&](project::Target target) {
        auto plan = toolchain("vbcc")->plan(make_context(folder.path(), std::move(target)));
        return plan ? std::string("planned") : plan.error().text;
    };
    // Only a driver or directory that is not set up is the set-up entry's to mend.
    const auto remedy = [&](project::Target target) {
        auto plan = toolchain("vbcc")->plan(make_context(folder.path(), std::move(target)));
        return plan ? Remedy::None : plan.error().remedy;
    };
    auto quoted_root = vbcc_target(driver_setting(root));
    quoted_root.source_roots = {"a\"b"};
    EXPECT_EQ(plan_error(quoted_root), "a source root \"a\\\"b\" contains a character vbcc's shell step cannot carry "
                                       "(one of \" $ ` \\ or a line break)");
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(root, R"(, "define": "A;B")"))),
              "a define \"A;B\" contains whitespace or shell metacharacters, which vbcc's config expands unquoted "
              "through its shell — use a plain value");
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(root, R"(, "libs": "m$x")"))),
              "a link library \"m$x\" contains a character vbcc's shell step cannot carry (one of \" $ ` \\ or a line "
              "break)");
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(root), "we$ird.c")),
              "the entry file name \"we$ird.c\" contains a character vbcc's shell step cannot carry (one of \" $ ` \\ "
              "or a line break)");
    EXPECT_EQ(plan_error(vbcc_target(R"({"vbcc": {"program": "/nowhere/bin/vc"}})")),
              "the vc path does not point at a file: /nowhere/bin/vc — fix it in Preferences");
    EXPECT_EQ(remedy(vbcc_target(R"({"vbcc": {"program": "/nowhere/bin/vc"}})")), Remedy::SetUpTool);
    EXPECT_EQ(remedy(vbcc_target(driver_setting(root), "we$ird.c")), Remedy::None);
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(root, R"(, "ndk": ")" + (root / "config/aos68k").string() + "\""))),
              "the NDK path does not point at a directory: " + (root / "config/aos68k").string() +
                  " — fix it in Preferences");
    std::filesystem::remove(root / "config/aos68k");
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(root))),
              "vbcc config aos68k not found at " + (root / "config/aos68k").string() +
                  " — is tools.vbcc.root the vbcc directory (the one holding bin/, config/ and targets/)?");

    TempFolder spaced;
    spaced.write("my vbcc/bin/vc", "", true);
    EXPECT_EQ(plan_error(vbcc_target(driver_setting(spaced / "my vbcc"))),
              "the vbcc directory \"" + (spaced / "my vbcc").string() +
                  "\" contains whitespace or shell metacharacters, which vbcc's config expands unquoted through its "
                  "shell — use a plain value");
    const ScopedEnv no_variable("VBCC", nullptr);
    EXPECT_EQ(plan_error(vbcc_target("{}")),
              "vbcc directory not configured: set tools.vbcc.root in Preferences to the directory holding bin/, "
              "config/ and targets/, or point tools.vbcc.program at <that directory>/bin/vc");
    EXPECT_EQ(remedy(vbcc_target("{}")), Remedy::SetUpTool);
}

// What dash makes of a script line: the words printf receives, one per NUL.
std::vector<std::string> dash_printf(const std::string& words) {
    core::process::Command command{.program = "dash", .args = {"-c", "printf '%s\\0' " + words}};
    command.env["LC_ALL"] = "C";
    command.timeout = std::chrono::seconds(10);
    auto ran = core::process::run(command);
    std::vector<std::string> got;
    if (!ran || !ran->success())
        return got;
    std::size_t at = 0;
    while (at < ran->out.size()) {
        const auto end = ran->out.find('\0', at);
        got.push_back(ran->out.substr(at, end - at));
        at = end + 1;
    }
    return got;
}

TEST(Vbcc, QuotedAndBareValuesSurviveTheShellUnchanged) {
    std::mt19937 random(11);
    constexpr std::string_view alphabet = "aZ09 \t-_=./,+%@!~^]\"$`\\#&'()*:;<>?[{|}\n";
    int quoted_accepted = 0;
    int bare_accepted = 0;
    for (int round = 0; round < 200; ++round) {
        std::string value;
        const auto length = 1 + random() % 6;
        for (std::size_t i = 0; i < length; ++i)
            value += alphabet[random() % alphabet.size()];
        if (auto wrapped = vbcc::quoted(value, "a value")) {
            ++quoted_accepted;
            EXPECT_EQ(dash_printf(*wrapped), std::vector<std::string>{value}) << *wrapped;
        }
        if (vbcc::bare(value, "a value")) {
            ++bare_accepted;
            EXPECT_EQ(dash_printf("-D" + value), std::vector<std::string>{"-D" + value}) << value;
        }
    }
    EXPECT_GT(quoted_accepted, 20);
    EXPECT_GT(bare_accepted, 5);
}

} // namespace
} // namespace studio::build
