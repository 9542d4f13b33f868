#include "support.hpp"

#include <studio/build/toolchain.hpp>

#include <gtest/gtest.h>

namespace studio::build {
namespace {

using testing::finish;
using testing::make_context;
using testing::read_file;
using testing::ScopedEnv;
using testing::settings_from;
using testing::TempFolder;

// A stand-in that records its arguments beside itself, prints what the real tool prints for a warning and
// writes the file after -o.
std::filesystem::path recording_tool(const TempFolder& folder, const std::string& name, const std::string& says) {
    return folder.write(
        "tools/" + name,
        "#!/bin/sh\nout=\"\"; prev=\"\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.argv\"; [ \"$prev\" = \"-o\" ] && out=\"$a\"; "
        "prev=\"$a\"; done\n"
        "printf '%s\\n' '" +
            says + "'\nprintf 'built' > \"$out\"\n",
        true);
}

TEST(Vasm, TheStandInGetsTheFactoryLineAndItsWarningIsPlaced) {
    TempFolder folder;
    const auto vasm = recording_tool(folder, "vasmm68k_mot", "warning 62 in line 4 of \"src/demo.s\": odd");
    const ScopedEnv variable("VASM", vasm.c_str());
    auto target = testing::acme_target("src/demo.s");
    target.machine = "amiga";
    target.toolchain = "vasm";
    target.source_roots = {"include", "/abs"};
    target.settings = settings_from(R"({"vasm": {"define": "A B=2  C"}})");
    BuildService service;
    service.start(make_context(folder.path(), target));
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    EXPECT_EQ(read_file(folder / "tools/vasmm68k_mot.argv"),
              "-quiet\n-Fhunkexe\n-o\n" + (folder / "build/demo").string() + "\n-I" + (folder / "include").string() +
                  "\n-I/abs\n-DA\n-DB=2\n-DC\n" + (folder / "src/demo.s").string() + "\n");
    EXPECT_EQ(service.artifacts(), (std::vector<Artifact>{{folder / "build/demo", "amiga-exe"}}));
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0],
              (Diagnostic{4, std::nullopt, "odd", folder / "src/demo.s", "vasm", Severity::Warning}));
}

project::Target basic_target(std::string machine = "c64", std::string dialect = "basic-v2") {
    auto target = testing::acme_target("prog.bas");
    target.machine = std::move(machine);
    target.dialect = std::move(dialect);
    target.toolchain = "petcat";
    return target;
}

TEST(Petcat, TheStandInTokenisesAfterTheListingIsChecked) {
    TempFolder folder;
    const auto petcat = recording_tool(folder, "petcat", "");
    const ScopedEnv variable("PETCAT", petcat.c_str());
    folder.write("prog.bas", "10 print \"hi\"\n20 goto 10\n");
    BuildService service;
    service.start(make_context(folder.path(), basic_target("c64", "basic-65")));
    finish(service);
    ASSERT_EQ(service.status(), BuildStatus::Succeeded) << service.output();
    EXPECT_EQ(read_file(folder / "tools/petcat.argv"),
              "-w65\n-o\n" + (folder / "build/prog.prg").string() + "\n--\n" + (folder / "prog.bas").string() + "\n");
    EXPECT_EQ(service.artifacts(), (std::vector<Artifact>{{folder / "build/prog.prg", "c64-prg"}}));
    EXPECT_EQ(toolchain("petcat")->artifacts(make_context(folder.path(), basic_target("mega65")))[0].kind,
              "mega65-prg");
    const auto plan = toolchain("petcat")->plan(make_context(folder.path(), basic_target("c64", "")));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->args.front(), "-w2");
}

struct Listing {
    std::string text;
    std::vector<std::tuple<std::optional<std::uint64_t>, std::optional<std::uint64_t>, std::string>> expected;
    friend void PrintTo(const Listing& l, std::ostream* os) { *os << l.text; }
};

class PetcatListings : public ::testing::TestWithParam<Listing> {};

TEST_P(PetcatListings, AreRefusedBeforePetcatRuns) {
    TempFolder folder;
    folder.write("prog.bas", GetParam().text);
    const auto found = toolchain("petcat")->check(make_context(folder.path(), basic_target()));
    ASSERT_EQ(found.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& [line, column, message] = GetParam().expected[i];
        EXPECT_EQ(found[i].line, line);
        EXPECT_EQ(found[i].column, column);
        EXPECT_EQ(found[i].message, message);
        EXPECT_EQ(found[i].file, std::filesystem::path("prog.bas"));
        EXPECT_EQ(found[i].severity, Severity::Error);
        EXPECT_EQ(found[i].source, "petcat");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, PetcatListings,
    ::testing::Values(
        Listing{"10 a\n20 b\n20 c\n", {{3, 1, "BASIC line number 20 does not increase past 20 (row 2)"}}},
        Listing{"10 a\n5 b\n7 c\n",
                {{2, 1, "BASIC line number 5 does not increase past 10 (row 1)"},
                 {3, 1, "BASIC line number 7 does not increase past 10 (row 1)"}}},
        Listing{"70000 a\n63999 b\n",
                {{1, 1, "BASIC line number 70000 is out of range 0–63999 (petcat would silently wrap it to 4464)"}}},
        Listing{"99999999999999999999999 x\n",
                {{1, 1, "BASIC line number 99999999999999999999999 is out of range 0–63999"}}},
        Listing{"10 a\n\n  print\n", {{3, 3, "missing BASIC line number (petcat would silently invent one)"}}},
        Listing{"10print\r\n20goto10\r\n", {}},
        Listing{"\n  \n",
                {{std::nullopt, std::nullopt, "prog.bas has no BASIC lines (petcat would emit an empty 4-byte PRG)"}}},
        Listing{
            "",
            {{std::nullopt, std::nullopt, "prog.bas has no BASIC lines (petcat would emit an empty 4-byte PRG)"}}}));

TEST(Petcat, AnUnreadableListingGivesOneDiagnostic) {
    TempFolder folder;
    folder.write("prog.bas", "10 a\xff\n5 b\n");
    const auto found = toolchain("petcat")->check(make_context(folder.path(), basic_target()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "cannot read entry prog.bas: stream did not contain valid UTF-8");
    std::filesystem::remove(folder / "prog.bas");
    const auto missing = toolchain("petcat")->check(make_context(folder.path(), basic_target()));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].message, "cannot read entry prog.bas: No such file or directory (os error 2)");
    BuildService service;
    service.start(make_context(folder.path(), basic_target()));
    testing::finish(service);
    EXPECT_EQ(service.status(), BuildStatus::Failed);
    ASSERT_EQ(service.diagnostics().size(), 1u);
    EXPECT_EQ(service.diagnostics()[0].file, folder / "prog.bas");
}

} // namespace
} // namespace studio::build
