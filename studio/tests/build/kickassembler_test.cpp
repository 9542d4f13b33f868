/*
 * Tests the kickassembler toolchain without the real assembler. A small Java program is compiled
 * into a jar, and BuildService runs it twice with real Java, once to a warning and a PRG and once
 * to an error. A second test asks only for the plan and checks what is said when the jar is unset
 * or is a folder, and the exact command when it is a file. KICKASS_JAR is set or cleared in each
 * case, so the tests do not depend on the user's environment. The first test needs java, javac and
 * jar installed.
 */
#include "support.hpp"

#include <studio/build/toolchain.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

namespace studio::build {
namespace {

using testing::finish;
using testing::make_context;
using testing::read_file;
using testing::ScopedEnv;
using testing::settings_from;
using testing::TempFolder;

// A stand-in for KickAss.jar: prints the assembler's message and location lines for ".warn" and ".error"
// source lines, echoes its defines, and writes a PRG of the load address and the source bytes.
constexpr std::string_view stand_in_source = R"(import java.nio.file.*;
public class KickAss {
    public static void main(String[] args) throws Exception {
        String entry = args[0];
        String out = null;
        StringBuilder defines = new StringBuilder();
        for (int i = 1; i < args.length; i++) {
            if (args[i].equals("-o")) out = args[++i];
            else if (args[i].equals("-define")) defines.append(args[++i]).append(';');
        }
        String source = new String(Files.readAllBytes(Paths.get(entry)), "UTF-8");
        String[] lines = source.split("\n", -1);
        boolean failed = false;
        for (int i = 0; i < lines.length; i++) {
            if (lines[i].startsWith(".warn ")) {
                System.out.println("Warning: " + lines[i].substring(6));
                System.out.println("at line " + (i + 1) + ", column 3 in " + entry);
            }
            if (lines[i].startsWith(".error ")) {
                System.out.println("Error: " + lines[i].substring(7));
                System.out.println("at line " + (i + 1) + ", column 5 in " + entry);
                failed = true;
            }
        }
        System.out.println("defines: " + defines);
        if (failed) System.exit(1);
        byte[] body = source.getBytes("UTF-8");
        byte[] prg = new byte[body.length + 2];
        prg[0] = 0x01;
        prg[1] = 0x08;
        System.arraycopy(body, 0, prg, 2, body.length);
        Files.write(Paths.get(out), prg);
    }
}
)";

// Compiles the stand-in once per test run with the real javac and jar.
const std::filesystem::path& stand_in_jar() {
    // The folder is static because the returned path points into it; it is made before the jar and
    // removed only when the program ends.
    static TempFolder folder;
    static const std::filesystem::path jar = [] {
        folder.write("KickAss.java", std::string(stand_in_source));
        // The order matters: javac writes KickAss.class, which jar then packs. The e in cfe
        // records KickAss as the main class, without which java -jar could not start it.
        for (const std::vector<std::string>& argv :
             {std::vector<std::string>{"javac", "KickAss.java"},
              std::vector<std::string>{"jar", "cfe", "KickAss.jar", "KickAss", "KickAss.class"}}) {
            core::process::Command command{.program = argv[0], .args = {argv.begin() + 1, argv.end()}};
            command.cwd = folder.path();
            command.env["LC_ALL"] = "C";
            command.timeout = std::chrono::seconds(120);
            auto ran = core::process::run(command);
            // A failed step is recorded, but the path is returned all the same, so the build that
            // uses the jar fails after it.
            EXPECT_TRUE(ran && ran->success()) << (ran ? ran->out + ran->err : ran.error().message);
        }
        return folder / "KickAss.jar";
    }();
    return jar;
}

// Takes the settings as JSON text; "{}" leaves both the jar and the defines unset. The entry
// src/game.asm is what makes the output build/game.prg.
project::Target kick_target(std::string_view settings) {
    auto target = testing::acme_target("src/game.asm");
    target.toolchain = "kickassembler";
    target.settings = settings_from(settings);
    return target;
}

TEST(KickAssembler, RealJavaRunsTheJarAndTheServiceReadsItsLines) {
    TempFolder folder;
    // The variable must stay set for both builds below, so this object lives to the end of the
    // test.
    const ScopedEnv no_jar("KICKASS_JAR", stand_in_jar().c_str());
    folder.write("src/game.asm", "lda #1\n.warn mind the gap\nrts\n");
    BuildService service;
    // The raw string keeps \t as a JSON escape, so the setting holds a real tab followed by
    // blanks. The whole run separates two defines, and the jar echoes them as DEBUG;LEVEL=2;.
    service.start(make_context(folder.path(), kick_target(R"({"kickassembler": {"define": "DEBUG\t  LEVEL=2"}})")));
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    EXPECT_NE(service.output().find("defines: DEBUG;LEVEL=2;"), std::string::npos) << service.output();
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0],
              (Diagnostic{2, 3, "mind the gap", folder / "src/game.asm", "kickassembler", Severity::Warning}));
    ASSERT_EQ(service.artifacts().size(), 1u);
    EXPECT_EQ(service.artifacts()[0], (Artifact{folder / "build/game.prg", "c64-prg"}));
    // The jar writes the load address bytes 01 08 and then the source itself, so this shows that
    // the right entry was read and the right output written.
    EXPECT_EQ(read_file(folder / "build/game.prg"), std::string("\x01\x08") + read_file(folder / "src/game.asm"));

    folder.write("src/game.asm", "lda #1\n.error no such label\n");
    // The same service is used again. Exactly one diagnostic afterwards means that the warning of
    // the first build is gone.
    service.start(make_context(folder.path(), kick_target("{}")));
    finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0],
              (Diagnostic{2, 5, "no such label", folder / "src/game.asm", "kickassembler", Severity::Error}));
    // The first build left this file, and the jar exits before writing when it finds an error. Its
    // absence therefore shows that the old output is removed and cannot pass for a new one.
    EXPECT_FALSE(std::filesystem::exists(folder / "build/game.prg"));
}

TEST(KickAssembler, TheJarMustBeConfiguredAndAFile) {
    TempFolder folder;
    {
        // A null value clears the variable, so a jar set up on the developer's machine cannot turn
        // this refusal into a plan.
        const ScopedEnv unset("KICKASS_JAR", nullptr);
        const auto plan = toolchain("kickassembler")->plan(make_context(folder.path(), kick_target("{}")));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().text, "KickAss.jar not configured: set tools.kickassembler.jar in "
                                     "~/.config/tamlore-labs/config.json (once per machine), or target settings "
                                     "kickassembler.jar in the project manifest");
        EXPECT_EQ(plan.error().remedy, Remedy::SetUpTool);
    }
    {
        // The path exists but is a folder, which must give a different sentence from a jar that
        // was not configured.
        const ScopedEnv folder_jar("KICKASS_JAR", folder.path().c_str());
        const auto plan = toolchain("kickassembler")->plan(make_context(folder.path(), kick_target("{}")));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().text, "KickAss.jar does not point at a file: " + folder.path().string());
        EXPECT_EQ(plan.error().remedy, Remedy::SetUpTool);
    }
    const ScopedEnv unset("KICKASS_JAR", nullptr);
    // An empty file is enough, because planning checks the path and puts the command together
    // without starting Java.
    const auto jar = folder.write("tools/KickAss.jar", "");
    const auto plan = toolchain("kickassembler")
                          ->plan(make_context(folder.path(), kick_target(R"({"kickassembler": {"jar": ")" +
                                                                         jar.string() + R"(", "define": ""}})")));
    ASSERT_TRUE(plan) << plan.error().text;
    EXPECT_EQ(plan->program, "java");
    // Java takes what follows the jar as the program's own arguments, so the entry comes first
    // there. The empty define setting adds no -define at all.
    EXPECT_EQ(plan->args, (std::vector<std::string>{"-jar", jar.string(), (folder / "src/game.asm").string(), "-o",
                                                    (folder / "build/game.prg").string()}));
}

} // namespace
} // namespace studio::build
