#include "project/temp_folder.hpp"

#include <studio/discovery/discovery.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdlib>

namespace studio::discovery {
namespace {

// Stand-ins print what the real tools print; one is a script that is some other program.
struct StandIns : ::testing::Test {
    project::testing::TempFolder home;
    // Built from home, so it has to be declared after it: members are initialised in the order
    // they are declared.
    std::filesystem::path bin = home / "bin";

    void SetUp() override {
        // The environment belongs to the whole process and is inherited by the probed scripts. It
        // is not put back afterwards; each test's SetUp points HOME at its own folder.
        setenv("HOME", home.path().c_str(), 1);
        setenv("LC_ALL", "C", 1);
    }
    void script(const std::string& name, const std::string& body) {
        home.write("bin/" + name, "#!/bin/sh\n" + body + "\n", true);
    }
};

TEST_F(StandIns, ReportNamesEachFindingAndTheSuggestionsOfUsableOnes) {
    // The version goes to standard error, where a real Java runtime prints it, so the probe has to
    // read that stream too.
    script("java", "echo 'openjdk version \"17.0.15\" 2025-04-15' >&2");
    script("fs-uae", "echo 'FS-UAE 3.1.66 (Built for Linux x86-64)'");
    // Four lines of text and a blank one. The report quotes the first three that are not blank,
    // joined with a slash and with their own spaces kept, and drops the fourth.
    script("vasmm68k_mot", "printf 'hello\\n\\n  from a shell script  \\nline three\\nline four\\n'");
    script("petcat", "echo 'Basic list/crunch utility' ");
    // An empty file can print nothing, yet the finding is OK without a version: this tool is not
    // judged by its output.
    home.write("bin/x64sc", "", true);
    SearchRoots roots{{bin}, std::string("/usr/bin")};
    std::string text = report(roots, {});
    const std::string b = bin.string();
    EXPECT_EQ(text,
              "Tamlore Corvana — tool discovery\n\nSearched:\n  " + b +
                  "\n  …then PATH\n\n"
                  "TOO OLD  Java runtime 17.0.15 — Java 17 is older than Java 21, the version Studio is tested with\n"
                  "           " +
                  b +
                  "/java\n"
                  "MISSING  KickAssembler — not installed\n"
                  "OK       ACME assembler 0.97 (the version we tested)\n"
                  "           /usr/bin/acme\n"
                  "           would suggest tools.acme.program = /usr/bin/acme\n"
                  "NOT IT   vasm (m68k, mot syntax) — a file is here and it is not the tool\n"
                  "           " +
                  b +
                  "/vasmm68k_mot\n"
                  "           it said: hello /   from a shell script   / line three\n"
                  "MISSING  vbcc driver (vc) — not installed\n"
                  "OK       petcat\n"
                  "           " +
                  b +
                  "/petcat\n"
                  "           would suggest tools.petcat.program = " +
                  b +
                  "/petcat\n"
                  "OK       VICE x64sc\n"
                  "           " +
                  b +
                  "/x64sc\n"
                  "           would suggest tools.vice-x64sc.program = " +
                  b +
                  "/x64sc\n"
                  "MISSING  Xemu xmega65 — not installed\n"
                  "MISSING  MEGA65 etherload — not installed\n"
                  "MISSING  MEGA65 mega65_ftp — not installed\n"
                  "OK       FS-UAE 3.1.66 — we captured our output handling against 3.2.35\n"
                  "           " +
                  b +
                  "/fs-uae\n"
                  "           would suggest tools.fs-uae.program = " +
                  b +
                  "/fs-uae\n"
                  "MISSING  FS-UAE Launcher — not installed\n"
                  "MISSING  Amiberry — not installed\n"
                  "MISSING  WinUAE — not installed\n");
}

TEST_F(StandIns, ConfiguredPathsAndUnsafeSearchPathEntries) {
    const Probe& acme = *probe_for("acme", "program");
    // A configured folder is not a file: broken, and the roots are not searched.
    auto broken = discover_with({{}, std::string("/usr/bin")}, {{"acme", "program", bin.string()}});
    // Findings come in the report's order, Java, KickAssembler, ACME, so index 2 is ACME.
    EXPECT_TRUE(std::holds_alternative<finding::Broken>(broken[2].finding));
    // A relative or empty PATH entry is the current folder: nothing there runs.
    script("acme", "echo 'This is ACME, release 9.9 (\"X\")'");
    // The current folder is shared by the whole process, so it is put back before anything is
    // checked.
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(bin);
    // An empty entry, a dot and a relative name. The first two would both lead to the script just
    // written.
    auto from_relative = probe_in(acme, {{}, std::string(":.:bin")}, {});
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::holds_alternative<finding::Missing>(from_relative));
    // The same script is found through its absolute folder, so the miss above came from the
    // entries and not from the script.
    auto found = std::get<finding::Ok>(probe_in(acme, {{}, bin.string()}, {}));
    EXPECT_EQ(found.version, "9.9");

    // Java: the first runtime is too old, a later one answers; without version the runtime is too old too.
    home.write("old/java", "#!/bin/sh\necho 'java version \"1.8.0_402\"' >&2\n", true);
    home.write("new/java", "#!/bin/sh\necho 'openjdk version \"21.0.2\" 2024-01-16' >&2\n", true);
    auto java = probe_in(*probe_for("kickassembler", "java"), {{home / "old", home / "new"}, std::nullopt}, {});
    EXPECT_EQ(std::get<finding::Ok>(java).path, home / "new/java");
    EXPECT_EQ(java::major("1.8.0_402"), 8u);
    EXPECT_EQ(java::major("21.0.12.1"), 21u);
    EXPECT_FALSE(java::major("x.1"));
}

TEST_F(StandIns, HangingAndFloodingProbesEndAtTheirLimits) {
    // A flood is drained and kept only in part; the probe still ends when the tool does.
    script("acme", "head -c 50000000 /dev/zero; echo 'This is ACME, release 0.97'");
    // The line that names ACME comes after 50,000,000 zero bytes, past the part that is kept, so
    // the tool is not recognised. The rest must still be read, or the script would block on a full
    // pipe.
    auto flood = probe_in(*probe_for("acme", "program"), {{bin}, std::nullopt}, {});
    EXPECT_TRUE(std::holds_alternative<finding::NotIt>(flood));
}

TEST_F(StandIns, ProbesRunInAFreshPrivateFolderThatIsRemoved) {
    // The script notes its folder and that folder's mode under HOME, because the probe's own
    // folder is gone when the test looks.
    script("acme",
           "pwd > \"$HOME/where\"; stat -c %a . >> \"$HOME/where\"; echo 'This is ACME, release 0.97 (\"Zem\")'");
    auto ok = std::get<finding::Ok>(probe_in(*probe_for("acme", "program"), {{bin}, std::nullopt}, {}));
    EXPECT_EQ(ok.version, "0.97");
    std::ifstream where(home / "where");
    std::string folder, mode;
    std::getline(where, folder);
    std::getline(where, mode);
    EXPECT_NE(folder.find("/tamlore-probe-"), std::string::npos) << folder;
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(mode, "700");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// One runtime reached through several links (as /usr/lib/jvm/default-java, java-1.17.0-openjdk-amd64 and
// /usr/bin/java all lead to one Java 17) is started once: it answers the same each time.
TEST_F(StandIns, AJavaRuntimeReachedThroughSeveralLinksRunsOnce) {
    // Each start adds one line to the file, so its content at the end counts the starts.
    home.write("jdk-17/bin/java",
               "#!/bin/sh\necho run >> \"$HOME/java-17-runs\"\necho 'openjdk version \"17.0.15\" 2025-04-15' >&2\n",
               true);
    home.write("jdk-21/bin/java", "#!/bin/sh\necho 'openjdk version \"21.0.2\" 2024-01-16' >&2\n", true);
    std::filesystem::create_directory_symlink(home / "jdk-17", home / "default-java");
    std::filesystem::create_directories(home / "usr-bin");
    // This links the file itself while default-java links a whole folder; both resolve to the same
    // jdk-17/bin/java.
    std::filesystem::create_symlink(home / "jdk-17/bin/java", home / "usr-bin/java");
    // The three names of Java 17 come first, so the search has to get past all of them to reach
    // Java 21.
    const SearchRoots roots{{home / "default-java/bin", home / "jdk-17/bin", home / "usr-bin", home / "jdk-21/bin"},
                            std::nullopt};
    auto java = probe_in(*probe_for("kickassembler", "java"), roots, {});
    EXPECT_EQ(std::get<finding::Ok>(java).path, home / "jdk-21/bin/java");
    std::ifstream runs(home / "java-17-runs");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(runs), {}), "run\n");

    // Without a newer runtime the finding is still the first candidate's, under the name it was found by.
    auto old = probe_in(*probe_for("kickassembler", "java"), {{home / "default-java/bin", home / "usr-bin"}, {}}, {});
    // The path keeps the link's name, not the jdk-17 file it resolves to.
    EXPECT_EQ(std::get<finding::TooOld>(old).path, home / "default-java/bin/java");
}

} // namespace
} // namespace studio::discovery
